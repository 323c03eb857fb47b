// A FAT file system as a DOS disk (fat_volume.cpp).
#pragma once

#include <filesystem>
#include <memory>

#include "platform/volume.h"

namespace trv::platform::dos {

class FatFs;
// The FAT volume `fs` of image file `file`.
std::shared_ptr<Volume> MakeImageVolume(std::shared_ptr<FatFs> fs,
                                        const std::filesystem::path& file);

}  // namespace trv::platform::dos
