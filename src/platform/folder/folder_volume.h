// A host folder as a DOS disk (folder_volume.cpp).
#pragma once

#include <filesystem>
#include <memory>

#include "platform/volume.h"

namespace trv::platform::dos {

// A host folder; `write_protected` makes it a write-protected disk.
// `removable` (a floppy medium): the folder is held from now on, and once
// it is removed every access is "Disk not ready", the disk being out of the
// drive.
std::shared_ptr<Volume> MakeHostVolume(const std::filesystem::path& root, bool write_protected,
                                       bool removable = false);

}  // namespace trv::platform::dos
