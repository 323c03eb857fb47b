// The directories of a FAT volume: the fixed root directory of FAT12 and
// FAT16, and directories that are cluster chains (subdirectories, the FAT32
// root). Their clusters are cached; an entry written goes to the image at
// once (the order of metadata writes is what keeps the volume sound).
//
// Entries that DOS does not show (volume labels, long-name pieces, deleted
// entries, "." and "..") are passed over on lookup and never changed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/dos_name.h"
#include "platform/fat/fat_table.h"

namespace trv::platform::dos {

using RawEntry = std::array<std::uint8_t, 32>;

// A directory entry DOS shows, and where it lies.
struct FatEntry {
  DosDirEntry info;
  std::uint32_t first_cluster = 0;
  std::uint64_t at = 0;  // the entry's byte in the volume; 0 for the root itself
};

// The entry's stamps: the time of the last write (bytes 22 to 25), and the
// creation time and last access date (bytes 13 to 19, which Windows, Linux
// and mtools fill and DOS emulators show) from the same stamp.
void PutEntryStamp(RawEntry& raw, DosStamp stamp);

// A new entry: `name` is an upper-case 8.3 name.
RawEntry MakeRawEntry(const std::string& name, std::uint8_t attributes, std::uint32_t first_cluster,
                      std::uint32_t size, DosStamp stamp);
void SetEntryCluster(RawEntry& raw, std::uint32_t cluster);

class FatDirs {
 public:
  FatDirs(VolumeIo& io, FatTable& fat, const FatGeometry& geometry);

  // The directory that `first_cluster` starts (0: the root, on every type).
  std::vector<FatEntry> List(std::uint32_t first_cluster);
  std::optional<FatEntry> Find(std::uint32_t first_cluster, const std::string& name);
  // The raw bytes of the entry at `at`. Pre: `at` came from this object.
  RawEntry ReadEntry(std::uint32_t dir_cluster, std::uint64_t at);
  // Writes one entry to the image and the cache.
  void WriteEntry(std::uint32_t dir_cluster, std::uint64_t at, const RawEntry& raw);
  // The long-name pieces that belong to the entry at `at` (those right
  // before it whose checksum is its name's), nearest first.
  std::vector<std::uint64_t> LongNameOf(std::uint32_t dir_cluster, std::uint64_t at);
  // Where a new entry can go: a deleted or never-used slot, or the first
  // slot of a zeroed cluster added to the directory (its FAT entries
  // flushed first). Nothing when the fixed root is full (`disk_full` false)
  // or no cluster is free (`disk_full` true).
  std::optional<std::uint64_t> FreeSlot(std::uint32_t first_cluster, bool& disk_full);
  // Forgets the cached clusters of a directory that is gone.
  void Forget(std::uint32_t first_cluster) { cache_.erase(Key(first_cluster)); }

 private:
  struct Cached {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> piece_at;  // where each cluster (or the fixed root) lies
    std::uint64_t piece_bytes = 0;
  };
  std::uint32_t Key(std::uint32_t first_cluster) const;
  Cached& Load(std::uint32_t first_cluster);
  std::uint64_t SlotAt(const Cached& dir, std::size_t slot) const;
  // The slot that lies at `at`, or none.
  std::optional<std::size_t> SlotOf(const Cached& dir, std::uint64_t at) const;

  VolumeIo& io_;
  FatTable& fat_;
  FatGeometry g_;
  std::map<std::uint32_t, Cached> cache_;
  std::uint64_t cached_bytes_ = 0;
};

}  // namespace trv::platform::dos
