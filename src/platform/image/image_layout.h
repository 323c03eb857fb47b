// Where the FAT volume of a disk image lies: a superfloppy (a FAT boot
// sector at byte 0), or a partition of an MBR hard disk (primary partitions
// 1 to 4, logical partitions of an extended partition numbered from 5 in
// the order of their chain, as Linux numbers them); raw images and
// fixed-size VHDs (raw bytes and a 512-byte footer that is never written).
// Anything else is refused with a reason that names what the image is.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fat/fat_boot.h"
#include "platform/image/image_file.h"

namespace trv::platform::dos {

// The MBR partition types of FAT volumes: FAT12, FAT16 below 32 MB, FAT16,
// FAT16 LBA, FAT32 CHS, FAT32 LBA.
bool IsFatPartitionType(std::uint8_t type);

struct VolumeSpan {
  std::uint64_t offset = 0;  // the volume's boot sector
  std::uint64_t limit = 0;   // the bytes from `offset` that belong to it
  FatGeometry geometry;
  std::string where;  // "partition 2", or empty for a superfloppy
};

// The volume of `image`: `partition` 0 picks the superfloppy or the first
// FAT partition, N >= 1 partition N. With `whole` the file system must lie
// inside its partition and the image (a drive that is written to must
// never write past either). Throws UnknownMedium with a one-line reason
// ("a qcow2 image: convert it with qemu-img convert -O raw", "a GPT
// partition table", "partition 2 is of type 83h (Linux), not FAT") or
// std::invalid_argument when the image is too short to tell.
VolumeSpan LocateVolume(ImageSource& image, int partition, bool whole);

}  // namespace trv::platform::dos
