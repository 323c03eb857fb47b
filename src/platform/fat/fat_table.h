// The file allocation table of a FAT12, FAT16 or FAT32 volume, cached in
// memory in pieces loaded when first needed. Changes stay in the cache
// until Flush, which writes the changed sectors to every FAT copy, the
// first copy first.
//
// A FAT that cannot be read, a chain that loops or leaves the data
// clusters is the critical error "Device I/O error".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/fat/fat_boot.h"
#include "platform/image/image_file.h"

namespace trv::platform::dos {

// Reads and writes the bytes of one volume: `offset` is its first byte in
// the image; nothing outside [offset, offset + limit) is ever touched.
class VolumeIo {
 public:
  VolumeIo(ImageSource& image, std::uint64_t offset, std::uint64_t limit)
      : image_(image), offset_(offset), limit_(limit) {}
  // Both throw "Device I/O error" when the bytes lie outside the volume or
  // the host cannot read them; a write the host refuses (a sparse image on a
  // full host disk) is "Device fault", DOS's write fault.
  void Read(std::uint64_t at, void* data, std::size_t size);
  void Write(std::uint64_t at, const void* data, std::size_t size);
  std::uint64_t limit() const { return limit_; }
  bool Writable() const { return image_.Writable(); }
  // The bytes the image holds now past `offset` (at most `limit`).
  std::uint64_t Available();

 private:
  ImageSource& image_;
  std::uint64_t offset_;
  std::uint64_t limit_;
};

class FatTable {
 public:
  FatTable(VolumeIo& io, const FatGeometry& geometry);

  // The entry of `cluster` (FAT32: its low 28 bits). Pre: cluster < count + 2.
  std::uint32_t Get(std::uint32_t cluster);
  // Pre: cluster < count + 2. FAT32 keeps the entry's top 4 bits.
  void Set(std::uint32_t cluster, std::uint32_t value);
  bool IsEnd(std::uint32_t value) const { return value >= end_min_; }
  std::uint32_t EndMark() const { return end_mark_; }

  // The clusters of the chain from `first` (none for 0), checked: each a
  // data cluster, met once, and the last one ends the chain.
  std::vector<std::uint32_t> Chain(std::uint32_t first);
  // A free cluster, marked as the end of a chain; none when the disk is full.
  std::optional<std::uint32_t> Allocate();
  // Marks every cluster of `chain` free.
  void Free(const std::vector<std::uint32_t>& chain);
  // Free clusters, counted from the FAT once (in one pass that keeps
  // nothing) and kept up to date.
  std::uint32_t FreeCount();
  void SetNextFree(std::uint32_t cluster);
  std::uint32_t NextFree() const { return next_free_; }

  // Writes every changed sector of the cache to each FAT copy, piece by
  // piece in ascending order, the first copy first.
  void Flush();
  bool Changed() const;

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;
    std::size_t dirty_begin = 0, dirty_end = 0;  // changed bytes, empty when begin == end
  };
  Piece& PieceAt(std::uint64_t index);
  std::uint8_t* BytesAt(std::uint64_t at, std::size_t size, bool write);
  std::uint64_t EntryOffset(std::uint32_t cluster) const;

  VolumeIo& io_;
  FatGeometry g_;
  std::uint64_t used_bytes_;   // the bytes of one FAT that hold entries
  std::uint64_t piece_bytes_;  // FAT12: all of them in one piece
  std::uint32_t end_min_, end_mark_, mask_;
  std::map<std::uint64_t, Piece> pieces_;
  std::optional<std::uint32_t> free_count_;  // counted from the FAT
  std::uint32_t next_free_ = 2;
};

}  // namespace trv::platform::dos
