// The project's own consistency check of a FAT volume, as fsck.fat would
// judge it after every file is closed: each chain of data clusters met
// once and ending where it should, no cluster in two chains (no cross
// link), each file's chain as long as its size needs, no allocated cluster
// outside every chain (no lost cluster), the FAT copies alike, and the free
// count kept (FreeBytes) equal to the free clusters.
#pragma once

#include <string>

#include "platform/fat/fat_fs.h"

namespace trv::platform::dos {

// Empty when the volume is sound, else one line per fault found.
std::string CheckVolume(FatFs& fs);

}  // namespace trv::platform::dos
