#include "platform/fat/fat_boot.h"

#include <cstring>

namespace trv::platform::dos {

namespace {

bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

constexpr std::uint32_t kEntryBytes = 32;
// The bounds between the types, in data clusters, as DOS and Windows draw
// them (Microsoft's FAT32 File System documentation, fatgen103).
constexpr std::uint32_t kFat16MinClusters = 4085;
constexpr std::uint32_t kFat32MinClusters = 65525;
// The largest cluster number a FAT32 entry's 28 bits can hold, less the
// reserved values.
constexpr std::uint32_t kFat32MaxClusters = 0x0FFFFFF5;

}  // namespace

std::optional<FatGeometry> ProbeBootSector(const std::uint8_t* boot, std::string& reason) {
  if (std::memcmp(boot + 3, "EXFAT   ", 8) == 0) {
    reason = "an exFAT file system";
    return std::nullopt;
  }
  if (std::memcmp(boot + 3, "NTFS    ", 8) == 0) {
    reason = "an NTFS file system";
    return std::nullopt;
  }
  if (boot[0] != 0xEB && boot[0] != 0xE9) {
    reason = "no FAT boot sector (no jump instruction at its start)";
    return std::nullopt;
  }
  const std::uint32_t bytes_per_sector = Le16(boot + 0x0B);
  const std::uint32_t sectors_per_cluster = boot[0x0D];
  const std::uint32_t reserved = Le16(boot + 0x0E);
  const std::uint32_t fats = boot[0x10];
  const std::uint32_t root_entries = Le16(boot + 0x11);
  const std::uint8_t media = boot[0x15];
  const std::uint32_t fat16_sectors = Le16(boot + 0x16);
  std::uint32_t total = Le16(boot + 0x13);
  if (total == 0) total = Le32(boot + 0x20);
  const std::uint32_t fat_sectors = fat16_sectors != 0 ? fat16_sectors : Le32(boot + 0x24);
  if (!PowerOfTwo(bytes_per_sector) || bytes_per_sector < 128 || bytes_per_sector > 4096 ||
      !PowerOfTwo(sectors_per_cluster) || reserved == 0 || fats == 0 || fat_sectors == 0 ||
      (media != 0xF0 && media < 0xF8)) {
    reason = "no FAT boot sector (its parameter block is not a FAT one)";
    return std::nullopt;
  }
  FatGeometry g;
  g.bytes_per_sector = bytes_per_sector;
  g.sectors_per_cluster = sectors_per_cluster;
  g.cluster_bytes = bytes_per_sector * sectors_per_cluster;
  g.fat_count = fats;
  g.fat_start = std::uint64_t{reserved} * bytes_per_sector;
  g.fat_bytes = std::uint64_t{fat_sectors} * bytes_per_sector;
  g.root_start = g.fat_start + fats * g.fat_bytes;
  g.root_entries = root_entries;
  const std::uint64_t root_sectors =
      (std::uint64_t{root_entries} * kEntryBytes + bytes_per_sector - 1) / bytes_per_sector;
  const std::uint64_t data_sector = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
  if (data_sector >= total) {
    reason = "no FAT boot sector (its parameter block leaves no data area)";
    return std::nullopt;
  }
  g.data_start = data_sector * bytes_per_sector;
  g.volume_bytes = std::uint64_t{total} * bytes_per_sector;
  const std::uint64_t clusters = (total - data_sector) / sectors_per_cluster;
  if (clusters == 0 || clusters > kFat32MaxClusters) {
    reason = "no FAT boot sector (its parameter block gives no usable cluster count)";
    return std::nullopt;
  }
  g.cluster_count = static_cast<std::uint32_t>(clusters);
  g.type = g.cluster_count < kFat16MinClusters   ? FatType::kFat12
           : g.cluster_count < kFat32MinClusters ? FatType::kFat16
                                                 : FatType::kFat32;
  const bool fat32_block = fat16_sectors == 0;
  if ((g.type == FatType::kFat32) != fat32_block ||
      (g.type == FatType::kFat32) != (root_entries == 0)) {
    reason = "a FAT parameter block whose cluster count (" + std::to_string(g.cluster_count) +
             ") does not fit its FAT type";
    return std::nullopt;
  }
  if (g.type == FatType::kFat32) {
    g.root_cluster = Le32(boot + 0x2C);
    const std::uint32_t fsinfo = Le16(boot + 0x30);
    g.fsinfo_sector = (fsinfo != 0 && fsinfo != 0xFFFF && fsinfo < reserved) ? fsinfo : 0;
    g.state_offset = 0x41;
    if (g.root_cluster < 2 || g.root_cluster >= g.cluster_count + 2) {
      reason = "a FAT32 parameter block whose root directory cluster is out of range";
      return std::nullopt;
    }
  } else {
    g.state_offset = 0x25;
  }
  // Room in one FAT for the entry of the highest cluster.
  const std::uint64_t entries = std::uint64_t{g.cluster_count} + 2;
  const std::uint64_t fat_needed = FatBytesUsed(g.type, entries);
  if (fat_needed > g.fat_bytes) {
    reason = "a FAT parameter block whose FAT is too small for its clusters";
    return std::nullopt;
  }
  return g;
}

}  // namespace trv::platform::dos
