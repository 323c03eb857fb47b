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

namespace {

// File systems that share a boot sector's shape but are no FAT: their OEM
// name (bytes 3 to 10) tells them.
struct Signature {
  const char* oem_name;
  const char* reason;
};
constexpr Signature kOtherFileSystems[] = {
    {"EXFAT   ", "an exFAT file system"},
    {"NTFS    ", "an NTFS file system"},
};

// The BIOS parameter block as the probe reads it: each field's offset and
// width in the boot sector (the FAT32 ones are read only for a FAT32 block).
struct ParameterBlock {
  std::uint32_t bytes_per_sector, sectors_per_cluster, reserved, fats, root_entries, media, total16,
      fat16_sectors, total32, fat32_sectors, root_cluster, fsinfo;
};
struct Field {
  std::uint32_t ParameterBlock::*field;
  std::size_t offset;
  int width;  // bytes, little-endian
};
constexpr Field kFields[] = {
    {&ParameterBlock::bytes_per_sector, 0x0B, 2},
    {&ParameterBlock::sectors_per_cluster, 0x0D, 1},
    {&ParameterBlock::reserved, 0x0E, 2},
    {&ParameterBlock::fats, 0x10, 1},
    {&ParameterBlock::root_entries, 0x11, 2},
    {&ParameterBlock::total16, 0x13, 2},
    {&ParameterBlock::media, 0x15, 1},
    {&ParameterBlock::fat16_sectors, 0x16, 2},
    {&ParameterBlock::total32, 0x20, 4},
    {&ParameterBlock::fat32_sectors, 0x24, 4},
    {&ParameterBlock::root_cluster, 0x2C, 4},
    {&ParameterBlock::fsinfo, 0x30, 2},
};

ParameterBlock ReadParameterBlock(const std::uint8_t* boot) {
  ParameterBlock block{};
  for (const Field& f : kFields) {
    block.*f.field = f.width == 1   ? boot[f.offset]
                     : f.width == 2 ? Le16(boot + f.offset)
                                    : Le32(boot + f.offset);
  }
  return block;
}

// Whether the block's fields are those of a FAT volume at all.
bool Plausible(const ParameterBlock& b, std::uint32_t fat_sectors) {
  return PowerOfTwo(b.bytes_per_sector) && b.bytes_per_sector >= 128 &&
         b.bytes_per_sector <= 4096 && PowerOfTwo(b.sectors_per_cluster) && b.reserved != 0 &&
         b.fats != 0 && fat_sectors != 0 && (b.media == 0xF0 || b.media >= 0xF8);
}

// The layout from a plausible block: where the FATs, the root directory and
// the data area are, and how many clusters there are. Empty `reason` when
// it leaves a data area of usable clusters.
FatGeometry Layout(const ParameterBlock& b, std::uint32_t fat_sectors, std::uint32_t total,
                   std::string& reason) {
  FatGeometry g;
  g.bytes_per_sector = b.bytes_per_sector;
  g.sectors_per_cluster = b.sectors_per_cluster;
  g.cluster_bytes = b.bytes_per_sector * b.sectors_per_cluster;
  g.fat_count = b.fats;
  g.fat_start = std::uint64_t{b.reserved} * b.bytes_per_sector;
  g.fat_bytes = std::uint64_t{fat_sectors} * b.bytes_per_sector;
  g.root_start = g.fat_start + b.fats * g.fat_bytes;
  g.root_entries = b.root_entries;
  const std::uint64_t root_sectors =
      (std::uint64_t{b.root_entries} * kEntryBytes + b.bytes_per_sector - 1) / b.bytes_per_sector;
  const std::uint64_t data_sector = b.reserved + std::uint64_t{b.fats} * fat_sectors + root_sectors;
  if (data_sector >= total) {
    reason = "no FAT boot sector (its parameter block leaves no data area)";
    return g;
  }
  g.data_start = data_sector * b.bytes_per_sector;
  g.volume_bytes = std::uint64_t{total} * b.bytes_per_sector;
  const std::uint64_t clusters = (total - data_sector) / b.sectors_per_cluster;
  if (clusters == 0 || clusters > kFat32MaxClusters) {
    reason = "no FAT boot sector (its parameter block gives no usable cluster count)";
    return g;
  }
  g.cluster_count = static_cast<std::uint32_t>(clusters);
  g.type = g.cluster_count < kFat16MinClusters   ? FatType::kFat12
           : g.cluster_count < kFat32MinClusters ? FatType::kFat16
                                                 : FatType::kFat32;
  return g;
}

// The type's own fields, and that the block is of the type its cluster
// count makes it; empty `reason` when it is.
void TypeFields(const ParameterBlock& b, FatGeometry& g, std::string& reason) {
  const bool fat32_block = b.fat16_sectors == 0;
  if ((g.type == FatType::kFat32) != fat32_block ||
      (g.type == FatType::kFat32) != (b.root_entries == 0)) {
    reason = "a FAT parameter block whose cluster count (" + std::to_string(g.cluster_count) +
             ") does not fit its FAT type";
    return;
  }
  if (g.type != FatType::kFat32) {
    g.state_offset = 0x25;
    return;
  }
  g.root_cluster = b.root_cluster;
  g.fsinfo_sector = (b.fsinfo != 0 && b.fsinfo != 0xFFFF && b.fsinfo < b.reserved) ? b.fsinfo : 0;
  g.state_offset = 0x41;
  if (g.root_cluster < 2 || g.root_cluster >= g.cluster_count + 2) {
    reason = "a FAT32 parameter block whose root directory cluster is out of range";
  }
}

}  // namespace

std::optional<FatGeometry> ProbeBootSector(const std::uint8_t* boot, std::string& reason) {
  for (const Signature& other : kOtherFileSystems) {
    if (std::memcmp(boot + 3, other.oem_name, 8) == 0) {
      reason = other.reason;
      return std::nullopt;
    }
  }
  if (boot[0] != 0xEB && boot[0] != 0xE9) {
    reason = "no FAT boot sector (no jump instruction at its start)";
    return std::nullopt;
  }
  const ParameterBlock block = ReadParameterBlock(boot);
  const std::uint32_t total = block.total16 != 0 ? block.total16 : block.total32;
  const std::uint32_t fat_sectors =
      block.fat16_sectors != 0 ? block.fat16_sectors : block.fat32_sectors;
  if (!Plausible(block, fat_sectors)) {
    reason = "no FAT boot sector (its parameter block is not a FAT one)";
    return std::nullopt;
  }
  std::string why;
  FatGeometry g = Layout(block, fat_sectors, total, why);
  if (why.empty()) TypeFields(block, g, why);
  if (!why.empty()) {
    reason = why;
    return std::nullopt;
  }
  // Room in one FAT for the entry of the highest cluster.
  const std::uint64_t entries = std::uint64_t{g.cluster_count} + 2;
  if (FatBytesUsed(g.type, entries) > g.fat_bytes) {
    reason = "a FAT parameter block whose FAT is too small for its clusters";
    return std::nullopt;
  }
  return g;
}

}  // namespace trv::platform::dos
