#include "platform/image/image_layout.h"

#include <cstring>
#include <set>
#include <vector>

namespace trv::platform::dos {

namespace {

constexpr std::uint32_t kMbrSector = 512;
constexpr std::size_t kTableOffset = 0x1BE;
constexpr int kMaxLogical = 128;  // far more than any real chain; a loop ends here

struct Partition {
  int number = 0;
  std::uint8_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};

[[noreturn]] void Refuse(const std::string& reason) { throw UnknownMedium(reason); }

std::string Hex2(std::uint8_t v) {
  const char* digits = "0123456789ABCDEF";
  return std::string{digits[v >> 4], digits[v & 15]};
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

bool Read(ImageSource& image, std::uint64_t offset, std::uint8_t* data, std::size_t size) {
  return image.ReadAt(offset, data, size);
}

std::string Convert(const std::string& what) {
  return "is " + what + ", not a raw disk image (convert it with qemu-img convert -O raw)";
}

// Container formats and whole-disk tables recognised by their first bytes.
void RefuseContainers(ImageSource& image, const std::uint8_t* first) {
  if (std::memcmp(first, "QFI\xfb", 4) == 0) Refuse(Convert("a qcow2 image"));
  if (std::memcmp(first, "KDMV", 4) == 0 || std::memcmp(first, "# Disk DescriptorFile", 21) == 0) {
    Refuse(Convert("a VMDK image"));
  }
  if (Le32(first + 0x40) == 0xBEDA107F) Refuse(Convert("a VDI image"));
  if (std::memcmp(first, "vhdxfile", 8) == 0) Refuse(Convert("a VHDX image"));
  if (std::memcmp(first, "conectix", 8) == 0) Refuse(Convert("a dynamic VHD image"));
  std::uint8_t gpt[8];
  if (Read(image, kMbrSector, gpt, sizeof gpt) && std::memcmp(gpt, "EFI PART", 8) == 0) {
    Refuse("has a GPT partition table (only MBR partitions are taken)");
  }
}

// The bytes of the image that a volume may use: all, or all but the
// footer of a fixed VHD.
std::uint64_t RawBytes(ImageSource& image) {
  const std::uint64_t size = image.Size();
  std::uint8_t footer[512];
  if (size < sizeof footer || !Read(image, size - sizeof footer, footer, sizeof footer) ||
      std::memcmp(footer, "conectix", 8) != 0) {
    return size;
  }
  const std::uint32_t disk_type = Be32(footer + 60);
  if (disk_type != 2)
    Refuse(Convert(disk_type == 4 ? "a differencing VHD image" : "a dynamic VHD image"));
  return size - sizeof footer;
}

// What lies at `offset` when it is no FAT volume: a name for it.
std::string Describe(ImageSource& image, std::uint64_t offset, const std::string& fat_reason) {
  std::uint8_t super[2];
  if (Read(image, offset + 1024 + 0x38, super, sizeof super) && Le16(super) == 0xEF53) {
    return "an ext2/ext3/ext4 file system";
  }
  return fat_reason;
}

std::vector<Partition> ReadPartitions(ImageSource& image, const std::uint8_t* mbr) {
  std::vector<Partition> partitions;
  std::uint64_t extended = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* e = mbr + kTableOffset + 16 * i;
    Partition p{i + 1, e[4], std::uint64_t{Le32(e + 8)} * kMbrSector,
                std::uint64_t{Le32(e + 12)} * kMbrSector};
    if (p.type == 0xEE) Refuse("has a GPT partition table (only MBR partitions are taken)");
    if (p.type == 0 || p.bytes == 0) continue;
    partitions.push_back(p);
    if ((p.type == 0x05 || p.type == 0x0F || p.type == 0x85) && extended == 0) extended = p.offset;
  }
  // The logical partitions: a chain of extended boot records, each giving
  // one partition (relative to itself) and the next record (relative to
  // the extended partition's start).
  std::uint64_t record = extended;
  std::set<std::uint64_t> seen;
  for (int number = 5; record != 0 && number < 5 + kMaxLogical && seen.insert(record).second;
       ++number) {
    std::uint8_t ebr[512];
    if (!Read(image, record, ebr, sizeof ebr) || ebr[510] != 0x55 || ebr[511] != 0xAA) break;
    const std::uint8_t* e = ebr + kTableOffset;
    if (e[4] != 0 && Le32(e + 12) != 0) {
      partitions.push_back({number, e[4], record + std::uint64_t{Le32(e + 8)} * kMbrSector,
                            std::uint64_t{Le32(e + 12)} * kMbrSector});
    }
    const std::uint8_t* next = e + 16;
    record = (next[4] != 0 && Le32(next + 8) != 0)
                 ? extended + std::uint64_t{Le32(next + 8)} * kMbrSector
                 : 0;
  }
  return partitions;
}

std::string TypeName(std::uint8_t type) {
  switch (type) {
    case 0x05:
    case 0x0F:
    case 0x85: return " (extended)";
    case 0x07: return " (NTFS or exFAT)";
    case 0x82: return " (Linux swap)";
    case 0x83: return " (Linux)";
    case 0x8E: return " (Linux LVM)";
    default: return "";
  }
}

}  // namespace

bool IsFatPartitionType(std::uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x0B ||
         type == 0x0C;
}

namespace {

// The partition of `partitions` that `partition` picks (0: the first of a
// FAT type). Refuses when there is none.
const Partition& ChoosePartition(const std::vector<Partition>& partitions, int partition) {
  for (const Partition& p : partitions) {
    if (partition == 0 ? IsFatPartitionType(p.type) : p.number == partition) return p;
  }
  if (partition != 0) Refuse("has no partition " + std::to_string(partition));
  const Partition& p = partitions.front();
  Refuse("has no FAT partition (partition " + std::to_string(p.number) + " is of type " +
         Hex2(p.type) + "h" + TypeName(p.type) + ")");
}

// The FAT volume of a partition of the MBR disk whose first sector is
// `first` (`reason`: why that sector is no FAT boot sector itself).
VolumeSpan LocatePartition(ImageSource& image, const std::uint8_t* first, int partition, bool whole,
                           std::string reason) {
  const bool table = first[510] == 0x55 && first[511] == 0xAA;
  if (!table)
    Refuse("holds " + Describe(image, 0, reason) + ", no FAT volume and no partition table");
  std::vector<Partition> partitions = ReadPartitions(image, first);
  if (partitions.empty()) {
    // A boot sector that starts as a FAT one says more than its empty table.
    const bool boot_sector = first[0] == 0xEB || first[0] == 0xE9;
    Refuse(boot_sector ? "holds " + reason : std::string("has an empty partition table"));
  }
  const Partition& chosen = ChoosePartition(partitions, partition);
  VolumeSpan span;
  span.where = "partition " + std::to_string(chosen.number);
  if (!IsFatPartitionType(chosen.type)) {
    Refuse(span.where + " is of type " + Hex2(chosen.type) + "h" + TypeName(chosen.type) +
           ", not FAT");
  }
  std::uint8_t boot[512];
  if (!Read(image, chosen.offset, boot, sizeof boot))
    Refuse(span.where + " lies past the end of the image");
  std::optional<FatGeometry> geometry = ProbeBootSector(boot, reason);
  if (!geometry) Refuse(span.where + " holds " + Describe(image, chosen.offset, reason));
  span.offset = chosen.offset;
  span.limit = chosen.bytes;
  if (whole && geometry->volume_bytes > chosen.bytes) {
    Refuse(span.where + " is smaller than its file system says (" + std::to_string(chosen.bytes) +
           " bytes, the boot sector claims " + std::to_string(geometry->volume_bytes) + ")");
  }
  span.geometry = *geometry;
  return span;
}

}  // namespace

VolumeSpan LocateVolume(ImageSource& image, int partition, bool whole) {
  std::uint8_t first[512] = {};
  if (!Read(image, 0, first, sizeof first)) {
    // Shorter than a boot sector, it may still be a container's own file (a
    // VMDK descriptor beside its extents, a VHD footer alone): named so.
    const std::uint64_t size = image.Size();
    if (size > 0 && size < sizeof first && Read(image, 0, first, static_cast<std::size_t>(size))) {
      RefuseContainers(image, first);
    }
    throw std::invalid_argument("is not a FAT disk image (shorter than a boot sector)");
  }
  RefuseContainers(image, first);
  const std::uint64_t raw_bytes = RawBytes(image);
  std::string reason;
  VolumeSpan span;
  if (std::optional<FatGeometry> geometry = ProbeBootSector(first, reason)) {
    if (partition > 1) {
      Refuse("is a superfloppy (a FAT volume without partitions), it has no partition " +
             std::to_string(partition));
    }
    span.geometry = *geometry;
    span.limit = raw_bytes;
  } else {
    span = LocatePartition(image, first, partition, whole, reason);
  }
  const std::uint64_t available = raw_bytes > span.offset ? raw_bytes - span.offset : 0;
  if (span.limit > available) span.limit = available;
  if (whole && span.geometry.volume_bytes > span.limit) {
    Refuse("is shorter than its file system says (truncated? " + std::to_string(span.limit) +
           " bytes for a volume of " + std::to_string(span.geometry.volume_bytes) + ")");
  }
  return span;
}

}  // namespace trv::platform::dos
