#include "platform/fat/fat_fs.h"

#include <ctime>

namespace trv::platform::dos {

namespace {

constexpr std::uint32_t kFsInfoLead = 0x41615252, kFsInfoStruct = 0x61417272,
                        kFsInfoTrail = 0xAA550000;
constexpr std::uint8_t kUnwritable = dosattr::kReadOnly | dosattr::kHidden | dosattr::kSystem;

DosStamp Now() { return StampFromTime(std::time(nullptr)); }

// Whether a boot sector has the extended parameter block whose state byte
// Linux uses for its dirty bit (older ones have boot code there).
bool HasStateByte(const std::uint8_t* boot, const FatGeometry& g) {
  const std::size_t signature = g.type == FatType::kFat32 ? 0x42 : 0x26;
  return boot[signature] == 0x28 || boot[signature] == 0x29;
}

}  // namespace

FatFs::FatFs(std::shared_ptr<ImageSource> image, const VolumeSpan& span, bool write_protected)
    : image_(std::move(image)),
      g_(span.geometry),
      io_(*image_, span.offset, span.limit),
      fat_(io_, g_),
      dirs_(io_, fat_, g_),
      write_protected_(write_protected || !image_->Writable()) {
  if (g_.type != FatType::kFat32 || g_.fsinfo_sector == 0) return;
  std::uint8_t info[512];
  const std::uint64_t at = std::uint64_t{g_.fsinfo_sector} * g_.bytes_per_sector;
  if (g_.bytes_per_sector < sizeof info || !image_->ReadAt(span.offset + at, info, sizeof info))
    return;
  if (Le32(info) != kFsInfoLead || Le32(info + 484) != kFsInfoStruct ||
      Le32(info + 508) != kFsInfoTrail)
    return;
  // FSInfo's free count and next-free cluster are hints: the count is
  // taken from the FAT itself when it is wanted (one pass, nothing kept),
  // and written back exact at the end, whatever FSInfo said (0, or more
  // clusters than there are).
  fsinfo_valid_ = true;
  fsinfo_next_ = Le32(info + 492);
  fat_.SetNextFree(fsinfo_next_);
}

FatFs::~FatFs() {
  try {
    Unmount();
  } catch (...) {
    // The image could not be written at the end: it stays marked dirty.
  }
}

void FatFs::CheckWritable() {
  if (write_protected_) ThrowCritical(kWriteProtected);
}

void FatFs::BeginWriting() {
  CheckWritable();
  if (writing_) return;
  HoldEndingSignals();  // until the volume is clean again
  holding_signals_ = true;
  writing_ = true;
  std::uint8_t boot[512];
  io_.Read(0, boot, sizeof boot);
  if (HasStateByte(boot, g_) && (boot[g_.state_offset] & 1) == 0) {
    const std::uint8_t state = boot[g_.state_offset] | 1;
    io_.Write(g_.state_offset, &state, 1);
    set_dirty_ = true;
  }
  if (g_.type != FatType::kFat12) {
    const std::uint32_t clean_bit = g_.type == FatType::kFat16 ? 0x8000 : 0x08000000;
    const std::uint32_t value = fat_.Get(1);
    if (value & clean_bit) {
      fat_.Set(1, value & ~clean_bit);
      fat_.Flush();
      cleared_clean_bit_ = true;
    }
  }
}

void FatFs::Unmount() {
  if (!writing_) return;
  // A signal held while the volume was dirty comes once it is clean (or,
  // when the image cannot be written, once that has been found out).
  struct Release {
    bool& holding;
    ~Release() {
      if (holding) ReleaseEndingSignals();
      holding = false;
    }
  } release{holding_signals_};
  const VolumeChange change;
  writing_ = false;
  fat_.Flush();
  if (fsinfo_valid_) {
    std::uint8_t info[512];
    const std::uint64_t at = std::uint64_t{g_.fsinfo_sector} * g_.bytes_per_sector;
    io_.Read(at, info, sizeof info);
    // A count that was unknown stays unknown; a known one is kept exact.
    PutLe32(info + 488, fat_.FreeCount());
    if (fsinfo_next_ != 0xFFFFFFFF) PutLe32(info + 492, fat_.NextFree());
    io_.Write(at, info, sizeof info);
  }
  if (cleared_clean_bit_) {
    const std::uint32_t clean_bit = g_.type == FatType::kFat16 ? 0x8000 : 0x08000000;
    fat_.Set(1, fat_.Get(1) | clean_bit);
    fat_.Flush();
    cleared_clean_bit_ = false;
  }
  if (set_dirty_) {
    std::uint8_t state = 0;
    io_.Read(g_.state_offset, &state, 1);
    state = static_cast<std::uint8_t>(state & ~1u);
    io_.Write(g_.state_offset, &state, 1);
    set_dirty_ = false;
  }
}

void FatFs::Settle() {
  if (!writing_) return;
  for (const auto& [at, open] : nodes_) {
    std::shared_ptr<Node> node = open.lock();
    if (node && (node->changed || !node->fresh.empty())) return;
  }
  Unmount();
}

int FatFs::Lookup(const DosParts& path, FatEntry& entry) {
  FatEntry current;
  current.info.attributes = dosattr::kDirectory;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!(current.info.attributes & dosattr::kDirectory)) return doserr::kPathNotFound;
    // A subdirectory entry without a cluster is no directory one can enter.
    if (i > 0 && current.first_cluster == 0) ThrowCritical(kIoError);
    std::optional<FatEntry> child = dirs_.Find(current.first_cluster, path[i]);
    if (!child) return i + 1 == path.size() ? doserr::kFileNotFound : doserr::kPathNotFound;
    current = std::move(*child);
  }
  entry = std::move(current);
  return doserr::kNone;
}

std::vector<FatEntry> FatFs::List(std::uint32_t first_cluster) { return dirs_.List(first_cluster); }

int FatFs::ParentOf(const DosParts& path, FatEntry& parent) {
  DosParts dir(path.begin(), path.end() - 1);
  if (Lookup(dir, parent) != 0 || !(parent.info.attributes & dosattr::kDirectory)) {
    return doserr::kPathNotFound;
  }
  if (!dir.empty() && parent.first_cluster == 0) ThrowCritical(kIoError);
  return doserr::kNone;
}

int FatFs::MakeDir(const DosParts& path) {
  FatEntry parent;
  if (int error = ParentOf(path, parent); error != 0) return error;
  if (dirs_.Find(parent.first_cluster, path.back())) return doserr::kAccessDenied;
  const VolumeChange change;
  BeginWriting();
  bool disk_full = false;
  std::optional<std::uint64_t> slot = dirs_.FreeSlot(parent.first_cluster, disk_full);
  if (!slot) return doserr::kAccessDenied;  // a full root directory, or a full disk
  std::optional<std::uint32_t> cluster = fat_.Allocate();
  if (!cluster) return doserr::kAccessDenied;
  const DosStamp now = Now();
  std::vector<std::uint8_t> bytes(g_.cluster_bytes, 0);
  const RawEntry dot = MakeRawEntry("A", dosattr::kDirectory, *cluster, 0, now);
  // ".." names the root as cluster 0, on FAT32 too.
  const RawEntry dotdot =
      MakeRawEntry("A", dosattr::kDirectory, path.size() == 1 ? 0 : parent.first_cluster, 0, now);
  std::copy(dot.begin(), dot.end(), bytes.begin());
  std::copy(dotdot.begin(), dotdot.end(), bytes.begin() + 32);
  std::fill(bytes.begin(), bytes.begin() + 11, ' ');
  std::fill(bytes.begin() + 32, bytes.begin() + 43, ' ');
  bytes[0] = bytes[32] = bytes[33] = '.';
  io_.Write(ClusterAt(*cluster), bytes.data(), bytes.size());
  fat_.Flush();
  dirs_.WriteEntry(parent.first_cluster, *slot,
                   MakeRawEntry(path.back(), dosattr::kDirectory, *cluster, 0, now));
  return doserr::kNone;
}

std::shared_ptr<FatFs::Node> FatFs::NodeOf(const FatEntry& entry, std::uint32_t dir_cluster) {
  if (auto it = nodes_.find(entry.at); it != nodes_.end()) {
    if (std::shared_ptr<Node> node = it->second.lock()) return node;
  }
  auto node = std::make_shared<Node>();
  node->dir_cluster = dir_cluster;
  node->entry_at = entry.at;
  node->size = entry.info.size;
  node->chain = fat_.Chain(entry.first_cluster);
  nodes_[entry.at] = node;
  return node;
}

int FatFs::Truncate(Node& node) {
  const VolumeChange change;
  BeginWriting();
  RawEntry raw = dirs_.ReadEntry(node.dir_cluster, node.entry_at);
  SetEntryCluster(raw, 0);
  PutLe32(raw.data() + 28, 0);
  dirs_.WriteEntry(node.dir_cluster, node.entry_at, raw);
  fat_.Free(node.chain);
  fat_.Flush();
  node.chain.clear();
  node.fresh.clear();
  node.size = 0;
  node.changed = true;
  return doserr::kNone;
}

int FatFs::Delete(const DosParts& path) {
  FatEntry parent;
  if (int error = ParentOf(path, parent); error != 0) return error;
  std::optional<FatEntry> found = dirs_.Find(parent.first_cluster, path.back());
  if (!found) return doserr::kFileNotFound;
  if (found->info.attributes & (dosattr::kDirectory | kUnwritable)) return doserr::kAccessDenied;
  const VolumeChange change;
  BeginWriting();
  const std::vector<std::uint32_t> chain = fat_.Chain(found->first_cluster);
  // Its long name goes first: an entry without its long name is a sound
  // 8.3 entry, a long name without its entry an orphan.
  for (std::uint64_t piece : dirs_.LongNameOf(parent.first_cluster, found->at)) {
    RawEntry raw = dirs_.ReadEntry(parent.first_cluster, piece);
    raw[0] = 0xE5;
    dirs_.WriteEntry(parent.first_cluster, piece, raw);
  }
  RawEntry raw = dirs_.ReadEntry(parent.first_cluster, found->at);
  raw[0] = 0xE5;
  dirs_.WriteEntry(parent.first_cluster, found->at, raw);
  fat_.Free(chain);
  fat_.Flush();
  nodes_.erase(found->at);
  return doserr::kNone;
}

std::uint64_t FatFs::FreeBytes() { return std::uint64_t{fat_.FreeCount()} * g_.cluster_bytes; }

}  // namespace trv::platform::dos
