/*
 * Maps positions within a volume onto its image, and reads, changes and writes back the cluster
 * table through that mapping. Get and Set turn a cluster number into a byte offset and reach the
 * cached piece through BytesAt; Chain, Allocate, Free and the free count build on them. Set
 * changes only the cache, so a caller that needs the table on the image before its next write must
 * call Flush first. Once the free count is known, Set adjusts it, so entries must not be changed
 * by another route.
 */
#include "platform/fat/fat_table.h"

#include <algorithm>

#include "platform/volume.h"

namespace trv::platform::dos {

namespace {

// FAT16 and FAT32 pieces: 4 KiB, a whole number of sectors of every size.
constexpr std::uint64_t kPieceBytes = 4096;

}  // namespace

void VolumeIo::Read(std::uint64_t at, void* data, std::size_t size) {
  // Testing `at` first keeps limit_ - at from wrapping; at + size could overflow for a huge
  // position and pass.
  if (at > limit_ || size > limit_ - at || !image_.ReadAt(offset_ + at, data, size)) {
    ThrowCritical(kIoError);
  }
}

void VolumeIo::Write(std::uint64_t at, const void* data, std::size_t size) {
  // Tested before the range, so a read-only image reports write protection even for a position
  // outside the volume.
  if (!image_.Writable()) ThrowCritical(kWriteProtected);
  if (at > limit_ || size > limit_ - at) ThrowCritical(kIoError);
  if (!image_.WriteAt(offset_ + at, data, size)) ThrowCritical(kWriteFault);
}

std::uint64_t VolumeIo::Available() {
  const std::uint64_t size = image_.Size();
  // An image that ends before the volume starts gives 0, not a wrapped difference.
  return std::min(limit_, size > offset_ ? size - offset_ : 0);
}

FatTable::FatTable(VolumeIo& io, const FatGeometry& geometry) : io_(io), g_(geometry) {
  used_bytes_ = FatBytesUsed(g_.type, std::uint64_t{g_.cluster_count} + 2);
  // Capped at one FAT's size, so that no piece reaches into the copy that follows it.
  used_bytes_ = std::min(used_bytes_, g_.fat_bytes);
  // A FAT12 entry can straddle 4 KiB: cluster 2730 starts at byte 2730 + 1365 = 4095 and ends in
  // byte 4096. A single piece keeps both bytes adjacent in memory.
  piece_bytes_ = g_.type == FatType::kFat12 ? used_bytes_ : kPieceBytes;
  switch (g_.type) {
    case FatType::kFat12: end_min_ = 0x0FF8, end_mark_ = 0x0FFF, mask_ = 0x0FFF; break;
    case FatType::kFat16: end_min_ = 0xFFF8, end_mark_ = 0xFFFF, mask_ = 0xFFFF; break;
    case FatType::kFat32: end_min_ = 0x0FFFFFF8, end_mark_ = 0x0FFFFFFF, mask_ = 0x0FFFFFFF; break;
  }
}

FatTable::Piece& FatTable::PieceAt(std::uint64_t index) {
  auto it = pieces_.find(index);
  if (it != pieces_.end()) return it->second;
  Piece piece;
  const std::uint64_t start = index * piece_bytes_;
  piece.bytes.resize(static_cast<std::size_t>(std::min(piece_bytes_, used_bytes_ - start)));
  // Read before the piece enters the map: if this throws, nothing half-filled is cached and the
  // next access tries again.
  io_.Read(g_.fat_start + start, piece.bytes.data(), piece.bytes.size());
  return pieces_.emplace(index, std::move(piece)).first->second;
}

// Pre: [at, at + size) lies in one piece (FAT12 is one piece; FAT16 and
// FAT32 entries never straddle a 4 KiB boundary).
std::uint8_t* FatTable::BytesAt(std::uint64_t at, std::size_t size, bool write) {
  Piece& piece = PieceAt(at / piece_bytes_);
  const std::size_t within = static_cast<std::size_t>(at % piece_bytes_);
  if (write) {
    // A piece has one dirty range, widened to span its changes. Two-byte changes at 10 and 3000
    // make 10 to 3002 dirty; the bytes between are rewritten as they are.
    if (piece.dirty_begin == piece.dirty_end) {
      piece.dirty_begin = within;
      piece.dirty_end = within + size;
    } else {
      piece.dirty_begin = std::min(piece.dirty_begin, within);
      piece.dirty_end = std::max(piece.dirty_end, within + size);
    }
  }
  return piece.bytes.data() + within;
}

std::uint64_t FatTable::EntryOffset(std::uint32_t cluster) const {
  switch (g_.type) {
    case FatType::kFat12: return cluster + cluster / 2;
    case FatType::kFat16: return std::uint64_t{cluster} * 2;
    case FatType::kFat32: break;
  }
  return std::uint64_t{cluster} * 4;
}

std::uint32_t FatTable::Get(std::uint32_t cluster) {
  const std::uint64_t at = EntryOffset(cluster);
  switch (g_.type) {
    case FatType::kFat12: {
      // Clusters 4 and 5 share bytes 6 to 8: cluster 4 takes the low 12 bits of bytes 6 and 7,
      // cluster 5 the high 12 bits of bytes 7 and 8.
      const std::uint32_t pair = Le16(BytesAt(at, 2, false));
      return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
    }
    case FatType::kFat16: return Le16(BytesAt(at, 2, false));
    case FatType::kFat32: break;
  }
  return Le32(BytesAt(at, 4, false)) & mask_;
}

void FatTable::Set(std::uint32_t cluster, std::uint32_t value) {
  const std::uint64_t at = EntryOffset(cluster);
  // Taken before the entry is overwritten: the count below moves only when an entry changes
  // between free and used.
  const bool was_free = Get(cluster) == 0;
  value &= mask_;
  switch (g_.type) {
    case FatType::kFat12: {
      std::uint8_t* p = BytesAt(at, 2, true);
      const std::uint32_t pair = Le16(p);
      // The four bits that belong to the neighbouring cluster are kept. With pair 0xABCD and value
      // 0x123, an odd cluster gives 0x123D and an even one 0xA123.
      PutLe16(p, (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value);
      break;
    }
    case FatType::kFat16: PutLe16(BytesAt(at, 2, true), value); break;
    case FatType::kFat32: {
      std::uint8_t* p = BytesAt(at, 4, true);
      PutLe32(p, (Le32(p) & ~mask_) | value);
      break;
    }
  }
  // Entries 0 and 1 stand for no cluster; FatFs changes entry 1 for its clean bit, which must not
  // move the count.
  if (free_count_ && cluster >= 2) {
    if (was_free && value != 0) --*free_count_;
    if (!was_free && value == 0) ++*free_count_;
  }
}

std::vector<std::uint32_t> FatTable::Chain(std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  std::uint32_t cluster = first;
  if (cluster == 0) return chain;
  while (true) {
    // Invariant: every cluster of a chain is a data cluster, met once (a
    // chain longer than the count of clusters has met one twice).
    if (cluster < 2 || cluster >= g_.cluster_count + 2 || chain.size() >= g_.cluster_count) {
      ThrowCritical(kIoError);
    }
    chain.push_back(cluster);
    // A link of 0 or 1 is not an end: it fails the range test on the next turn, so a chain that
    // runs into a free entry throws instead of coming back short.
    const std::uint32_t next = Get(cluster);
    if (IsEnd(next)) break;
    cluster = next;
  }
  return chain;
}

void FatTable::SetNextFree(std::uint32_t cluster) {
  // A hint out of range, such as 0xFFFFFFFF, is dropped and the old start stays. Allocate reads
  // the entry at next_free_ without checking it.
  if (cluster >= 2 && cluster < g_.cluster_count + 2) next_free_ = cluster;
}

std::optional<std::uint32_t> FatTable::Allocate() {
  // A count of none free saves the search.
  if (free_count_ && *free_count_ == 0) return std::nullopt;
  const std::uint32_t end = g_.cluster_count + 2;
  // The search goes round once from the last position. With 100 clusters the numbers are 2 to 101,
  // and 101 is followed by 2.
  std::uint32_t cluster = next_free_;
  for (std::uint32_t tried = 0; tried < g_.cluster_count; ++tried) {
    if (Get(cluster) == 0) {
      Set(cluster, end_mark_);
      next_free_ = cluster + 1 < end ? cluster + 1 : 2;
      return cluster;
    }
    cluster = cluster + 1 < end ? cluster + 1 : 2;
  }
  // A whole round found nothing, so 0 is exact; Set counts up from it when clusters are freed.
  free_count_ = 0;
  return std::nullopt;
}

void FatTable::Free(const std::vector<std::uint32_t>& chain) {
  // The chain must be collected beforehand, since zeroing an entry destroys the link to the next.
  // The search start then drops to the lowest freed cluster, if that is lower.
  for (std::uint32_t cluster : chain) Set(cluster, 0);
  if (!chain.empty())
    next_free_ = std::min(next_free_, *std::min_element(chain.begin(), chain.end()));
}

std::uint32_t FatTable::FreeCount() {
  if (free_count_) return *free_count_;
  // Counted piece by piece; pieces not in the cache are read into one
  // buffer and not kept, so that counting a large FAT costs no memory.
  std::uint32_t count = 0;
  std::vector<std::uint8_t> buffer;
  const std::uint32_t end = g_.cluster_count + 2;
  for (std::uint64_t index = 0; index * piece_bytes_ < used_bytes_; ++index) {
    const std::uint8_t* bytes = nullptr;
    const std::uint64_t start = index * piece_bytes_;
    // A cached piece must be preferred, as it may hold changes that Flush has not yet written.
    if (auto it = pieces_.find(index); it != pieces_.end()) {
      bytes = it->second.bytes.data();
    } else {
      buffer.resize(static_cast<std::size_t>(std::min(piece_bytes_, used_bytes_ - start)));
      io_.Read(g_.fat_start + start, buffer.data(), buffer.size());
      bytes = buffer.data();
    }
    if (g_.type == FatType::kFat12) {
      for (std::uint32_t c = 2; c < end; ++c) {
        const std::uint32_t pair = Le16(bytes + c + c / 2);
        if (((c & 1) ? pair >> 4 : pair & 0x0FFF) == 0) ++count;
      }
      continue;
    }
    const std::uint32_t width = g_.type == FatType::kFat16 ? 2 : 4;
    const std::uint64_t first = std::max<std::uint64_t>(2, start / width);
    // The clusters whose entries lie in this piece: on FAT16, piece 1 holds 2048 to 4095, and the
    // last piece stops at `end`.
    const std::uint64_t last = std::min<std::uint64_t>(end, (start + piece_bytes_) / width);
    for (std::uint64_t c = first; c < last; ++c) {
      const std::uint8_t* p = bytes + (c * width - start);
      if ((width == 2 ? Le16(p) : (Le32(p) & mask_)) == 0) ++count;
    }
  }
  free_count_ = count;
  return count;
}

bool FatTable::Changed() const {
  return std::any_of(pieces_.begin(), pieces_.end(), [](const auto& entry) {
    return entry.second.dirty_begin != entry.second.dirty_end;
  });
}

void FatTable::Flush() {
  const std::uint64_t sector = g_.bytes_per_sector;
  for (auto& [index, piece] : pieces_) {
    if (piece.dirty_begin == piece.dirty_end) continue;
    // Whole sectors, as a disk would take them; each copy right after the
    // first, so that the copies differ for as short a time as can be.
    const std::size_t begin = static_cast<std::size_t>(piece.dirty_begin / sector * sector);
    // With 512-byte sectors, a dirty range of 700 to 702 is written as 512 to 1024. The last piece
    // may end inside a sector, hence the cap at its size.
    const std::size_t end =
        std::min(piece.bytes.size(),
                 static_cast<std::size_t>((piece.dirty_end + sector - 1) / sector * sector));
    for (std::uint32_t copy = 0; copy < g_.fat_count; ++copy) {
      io_.Write(g_.fat_start + copy * g_.fat_bytes + index * piece_bytes_ + begin,
                piece.bytes.data() + begin, end - begin);
    }
    // Reset only after all copies are written: if a write throws, the piece stays dirty and the
    // next Flush writes each copy again.
    piece.dirty_begin = piece.dirty_end = 0;
  }
}

}  // namespace trv::platform::dos
