/*
 * Reads and changes FAT directories through a cache that holds each directory as one run of bytes,
 * plus the volume position of each piece. Load fills the cache, and the lookups and updates start
 * from it; SlotAt and SlotOf translate between a slot in those bytes and a place on the volume.
 * Entries are therefore addressed by volume position, together with the first cluster of their
 * directory. Changes go to the image before the cached bytes follow.
 */
#include "platform/fat/fat_dir.h"

#include <algorithm>
#include <cstring>

#include "platform/volume.h"

namespace trv::platform::dos {

namespace {

constexpr std::size_t kEntryBytes = 32;
// Directories kept in the cache before it is emptied: the directories an
// installation works in, and never more than this much memory.
constexpr std::uint64_t kMaxCachedBytes = 1 << 20;

}  // namespace

// Bytes not set here stay zero. The name fills bytes 0 to 10, and a leading E5h has to be swapped
// because that value marks a deleted entry.
RawEntry MakeRawEntry(const std::string& name, std::uint8_t attributes, std::uint32_t first_cluster,
                      std::uint32_t size, DosStamp stamp) {
  RawEntry raw{};
  const std::array<char, 11> fcb = FcbForm(name);
  std::memcpy(raw.data(), fcb.data(), fcb.size());
  if (raw[0] == 0xE5) raw[0] = 0x05;  // DOS's stand-in for a leading E5h
  raw[11] = attributes;
  PutEntryStamp(raw, stamp);
  SetEntryCluster(raw, first_cluster);
  PutLe32(raw.data() + 28, size);
  return raw;
}

void PutEntryStamp(RawEntry& raw, DosStamp stamp) {
  raw[13] = 0;  // the creation time's hundredths
  PutLe16(raw.data() + 14, stamp.time);
  PutLe16(raw.data() + 16, stamp.date);
  PutLe16(raw.data() + 18, stamp.date);  // last access
  PutLe16(raw.data() + 22, stamp.time);
  PutLe16(raw.data() + 24, stamp.date);
}

// The number is stored in two halves: 0x00012345 puts 0x2345 at byte 26 and 0x0001 at byte 20.
void SetEntryCluster(RawEntry& raw, std::uint32_t cluster) {
  PutLe16(raw.data() + 26, cluster & 0xFFFF);
  PutLe16(raw.data() + 20, cluster >> 16);
}

FatDirs::FatDirs(VolumeIo& io, FatTable& fat, const FatGeometry& geometry)
    : io_(io), fat_(fat), g_(geometry) {}

// On FAT32 the root can be asked for as 0 or by its real cluster. Both give one key, so there is a
// single cached copy and a write through one is seen through the other. On FAT12 and FAT16 key 0
// remains and means the fixed root.
std::uint32_t FatDirs::Key(std::uint32_t first_cluster) const {
  return first_cluster == 0 && g_.type == FatType::kFat32 ? g_.root_cluster : first_cluster;
}

// The reference points into cache_, and a later Load that misses may empty the cache, so finish
// with one directory before loading another.
FatDirs::Cached& FatDirs::Load(std::uint32_t first_cluster) {
  const std::uint32_t key = Key(first_cluster);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  Cached dir;
  if (key == 0) {
    // The fixed root is a single piece: 512 entries make 16384 bytes.
    dir.piece_bytes = std::uint64_t{g_.root_entries} * kEntryBytes;
    dir.piece_at.push_back(g_.root_start);
  } else {
    dir.piece_bytes = g_.cluster_bytes;
    // Distinct clusters lie at distinct places of the data area: a chain
    // that holds more bytes than the image's data area has a cluster past
    // the image's end, an unreadable sector. Said before the buffer is made,
    // so that a crafted chain never costs more memory than the image's size.
    const std::uint64_t available = io_.Available();
    // The min keeps the subtraction from wrapping when the image ends before the data area; the
    // result is then 0 and the first cluster of the chain already fails.
    const std::uint64_t data_bytes = available - std::min(available, g_.data_start);
    std::uint64_t total = 0;
    for (std::uint32_t cluster : fat_.Chain(key)) {
      total += g_.cluster_bytes;
      if (total > data_bytes) ThrowCritical(kIoError);
      dir.piece_at.push_back(g_.data_start + std::uint64_t{cluster - 2} * g_.cluster_bytes);
    }
  }
  dir.bytes.resize(static_cast<std::size_t>(dir.piece_bytes * dir.piece_at.size()));
  for (std::size_t i = 0; i < dir.piece_at.size(); ++i) {
    io_.Read(dir.piece_at[i], dir.bytes.data() + i * dir.piece_bytes,
             static_cast<std::size_t>(dir.piece_bytes));
  }
  // Done only after all reads succeeded, so a failed read leaves the cache as it was, and before
  // the insertion, so the new directory survives the clearing.
  if (cached_bytes_ + dir.bytes.size() > kMaxCachedBytes) {
    cache_.clear();
    cached_bytes_ = 0;
  }
  cached_bytes_ += dir.bytes.size();
  return cache_.emplace(key, std::move(dir)).first->second;
}

// With 2048-byte pieces, slot 70 is byte 2240, which lies 192 bytes into the second piece. The
// pieces need not be neighbours on the volume.
std::uint64_t FatDirs::SlotAt(const Cached& dir, std::size_t slot) const {
  const std::uint64_t byte = std::uint64_t{slot} * kEntryBytes;
  return dir.piece_at[static_cast<std::size_t>(byte / dir.piece_bytes)] + byte % dir.piece_bytes;
}

std::vector<FatEntry> FatDirs::List(std::uint32_t first_cluster) {
  const Cached& dir = Load(first_cluster);
  std::vector<FatEntry> entries;
  for (std::size_t slot = 0; (slot + 1) * kEntryBytes <= dir.bytes.size(); ++slot) {
    const std::uint8_t* e = dir.bytes.data() + slot * kEntryBytes;
    if (e[0] == 0x00) break;     // no entries follow
    if (e[0] == 0xE5) continue;  // deleted
    const std::uint8_t attributes = e[11];
    if ((attributes & 0x0F) == 0x0F || (attributes & dosattr::kVolumeLabel)) continue;
    std::string base(reinterpret_cast<const char*>(e), 8);
    std::string ext(reinterpret_cast<const char*>(e + 8), 3);
    // Undoes the swap made by MakeRawEntry. It must follow the deleted test above, which looks at
    // the stored byte.
    if (base[0] == 0x05) base[0] = static_cast<char>(0xE5);
    // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    if (base == "." || base == "..") continue;
    // Names that no DOS path of ours can spell are passed over, as on a host folder.
    std::optional<std::string> name = NormalName(ext.empty() ? base : base + "." + ext);
    if (!name) continue;
    FatEntry entry;
    entry.info.name = *name;
    entry.info.attributes = attributes;
    entry.info.stamp = {Le16(e + 24), Le16(e + 22)};
    entry.first_cluster = Le16(e + 26);
    // Bytes 20 and 21 count as the high half of the cluster number only on FAT32; on the other
    // types their content is ignored.
    if (g_.type == FatType::kFat32) entry.first_cluster |= std::uint32_t{Le16(e + 20)} << 16;
    entry.info.size = (attributes & dosattr::kDirectory) ? 0 : Le32(e + 28);
    entry.at = SlotAt(dir, slot);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The comparison is exact against names that went through NormalName, so `name` must be in that
// form too. The first match wins.
std::optional<FatEntry> FatDirs::Find(std::uint32_t first_cluster, const std::string& name) {
  for (FatEntry& entry : List(first_cluster)) {
    if (entry.info.name == name) return std::move(entry);
  }
  return std::nullopt;
}

// The inverse of SlotAt: 192 bytes into the second 2048-byte piece gives (2048 + 192) / 32 = slot
// 70. A position outside every piece gives none.
std::optional<std::size_t> FatDirs::SlotOf(const Cached& dir, std::uint64_t at) const {
  for (std::size_t i = 0; i < dir.piece_at.size(); ++i) {
    if (at >= dir.piece_at[i] && at < dir.piece_at[i] + dir.piece_bytes) {
      return static_cast<std::size_t>((i * dir.piece_bytes + (at - dir.piece_at[i])) / kEntryBytes);
    }
  }
  return std::nullopt;
}

RawEntry FatDirs::ReadEntry(std::uint32_t dir_cluster, std::uint64_t at) {
  const Cached& dir = Load(dir_cluster);
  std::optional<std::size_t> slot = SlotOf(dir, at);
  if (!slot) ThrowCritical(kIoError);
  RawEntry raw{};
  std::memcpy(raw.data(), dir.bytes.data() + *slot * kEntryBytes, raw.size());
  return raw;
}

void FatDirs::WriteEntry(std::uint32_t dir_cluster, std::uint64_t at, const RawEntry& raw) {
  Cached& dir = Load(dir_cluster);
  std::optional<std::size_t> slot = SlotOf(dir, at);
  if (!slot) ThrowCritical(kIoError);
  // Image first: if this write throws, the cached bytes still hold the old entry.
  io_.Write(at, raw.data(), raw.size());
  std::memcpy(dir.bytes.data() + *slot * kEntryBytes, raw.data(), raw.size());
}

std::vector<std::uint64_t> FatDirs::LongNameOf(std::uint32_t dir_cluster, std::uint64_t at) {
  const Cached& dir = Load(dir_cluster);
  std::vector<std::uint64_t> pieces;
  std::optional<std::size_t> slot = SlotOf(dir, at);
  if (!slot) return pieces;
  // The checksum of the 11-byte short name that long-name pieces carry.
  std::uint8_t sum = 0;
  // Each step rotates the sum right by one bit and adds the next name byte, keeping 8 bits; a sum
  // of 0x01 rotates to 0x80. The bytes are taken as stored, without undoing the E5h swap.
  for (std::size_t i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) +
                                    dir.bytes[*slot * kEntryBytes + i]);
  }
  // Goes backward because the pieces lie in front of their short entry, and the one flagged 0x40
  // lies farthest away. A deleted entry, another kind of entry or a foreign checksum ends the
  // name.
  for (std::size_t before = *slot; before-- > 0;) {
    const std::uint8_t* e = dir.bytes.data() + before * kEntryBytes;
    if (e[0] == 0xE5 || (e[11] & 0x3F) != 0x0F || e[13] != sum) break;
    pieces.push_back(SlotAt(dir, before));
    if (e[0] & 0x40) break;  // the first piece of the name
  }
  return pieces;
}

std::optional<std::uint64_t> FatDirs::FreeSlot(std::uint32_t first_cluster, bool& disk_full) {
  disk_full = false;
  Cached& dir = Load(first_cluster);
  for (std::size_t slot = 0; (slot + 1) * kEntryBytes <= dir.bytes.size(); ++slot) {
    const std::uint8_t first = dir.bytes[slot * kEntryBytes];
    if (first == 0x00 || first == 0xE5) return SlotAt(dir, slot);
  }
  const std::uint32_t key = Key(first_cluster);
  if (key == 0) return std::nullopt;  // the fixed root directory is full
  // A zeroed cluster on disk before the FAT links it to the directory.
  std::optional<std::uint32_t> cluster = fat_.Allocate();
  if (!cluster) {
    disk_full = true;
    return std::nullopt;
  }
  const std::uint64_t at = g_.data_start + std::uint64_t{*cluster - 2} * g_.cluster_bytes;
  std::vector<std::uint8_t> zeros(g_.cluster_bytes, 0);
  io_.Write(at, zeros.data(), zeros.size());
  // The new cluster is hooked onto the current tail, and the FAT is flushed before returning, so
  // the caller never writes an entry into a cluster that the directory does not yet reach.
  const std::vector<std::uint32_t> chain = fat_.Chain(key);
  fat_.Set(chain.back(), *cluster);
  fat_.Flush();
  // Positions and bytes must grow together, since SlotAt and SlotOf rely on one position for each
  // piece_bytes of data.
  dir.piece_at.push_back(at);
  dir.bytes.resize(dir.bytes.size() + zeros.size(), 0);
  cached_bytes_ += zeros.size();
  return at;
}

}  // namespace trv::platform::dos
