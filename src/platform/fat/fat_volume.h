// A FAT file system as a DOS disk (fat_volume.cpp).
#pragma once

#include <memory>

#include "platform/volume.h"

namespace trv::platform::dos {

class FatFs;
// The FAT volume `fs` as a disk; an image gone from the host is "Disk not
// ready".
std::shared_ptr<Volume> MakeImageVolume(std::shared_ptr<FatFs> fs);

}  // namespace trv::platform::dos
