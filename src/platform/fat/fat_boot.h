// The FAT boot sector: its BIOS parameter block read into the geometry of
// a FAT12, FAT16 or FAT32 volume, the type decided by the count of data
// clusters as DOS and Windows decide it (fewer than 4085 FAT12,
// fewer than 65525 FAT16, else FAT32). The one check of a boot sector that
// the option check, the floppy drives and the image drives all use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace trv::platform::dos {

enum class FatType { kFat12, kFat16, kFat32 };

// Where a volume's parts lie, in bytes from the volume's first byte.
struct FatGeometry {
  FatType type = FatType::kFat12;
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t cluster_bytes = 0;
  std::uint32_t fat_count = 0;
  std::uint64_t fat_start = 0;  // the first FAT
  std::uint64_t fat_bytes = 0;  // one FAT
  // FAT12/FAT16: the fixed root directory; FAT32: none (root_entries 0).
  std::uint64_t root_start = 0;
  std::uint32_t root_entries = 0;
  std::uint32_t root_cluster = 0;   // FAT32: first cluster of the root directory
  std::uint32_t fsinfo_sector = 0;  // FAT32: the FSInfo sector, 0 none
  std::uint64_t data_start = 0;     // cluster 2
  std::uint32_t cluster_count = 0;  // data clusters, numbered 2 onward
  std::uint64_t volume_bytes = 0;   // total sectors times the sector size
  // Offset of the boot sector's state byte whose bit 0 Linux sets while a
  // volume is mounted for writing (0x25 on FAT12/16, 0x41 on FAT32).
  std::size_t state_offset = 0;
};

// Pre: `sector` holds at least 512 bytes. The geometry, or in `reason` why
// the sector holds no FAT parameter block, naming what it holds when it can
// tell ("an exFAT file system", "an NTFS file system").
std::optional<FatGeometry> ProbeBootSector(const std::uint8_t* sector, std::string& reason);

// The bytes of a FAT that hold `entries` entries (a FAT12 entry spans two
// bytes, so the last one needs the byte after it).
inline std::uint64_t FatBytesUsed(FatType type, std::uint64_t entries) {
  return type == FatType::kFat12 ? entries * 3 / 2 + 1
                                 : entries * (type == FatType::kFat16 ? 2 : 4);
}

// Little-endian fields.
inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

}  // namespace trv::platform::dos
