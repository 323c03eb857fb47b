// A disk in a floppy drive that cannot be read at all.
#pragma once

#include <memory>

#include "platform/volume.h"

namespace trv::platform::dos {

// Every access is the critical error `message` ("Device I/O error", "Disk
// not ready" for an image gone, or "Disk-media error" for a disk of a kind
// the drive cannot read).
std::shared_ptr<Volume> MakeUnreadableVolume(const char* message = kIoError);

}  // namespace trv::platform::dos
