// The files of a FAT volume: open and create, reads and writes at any
// position, the data held back while it is contiguous, and the commit at
// close (data, then FAT, then the directory entry).
#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/fat/fat_fs.h"

namespace trv::platform::dos {

namespace {

// Contiguous data gathered before it goes to the image in one write.
constexpr std::uint8_t kUnwritable = dosattr::kReadOnly | dosattr::kHidden | dosattr::kSystem;
constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFF;

class FatFile : public VolumeFile {
 public:
  FatFile(std::shared_ptr<FatFs> fs, std::shared_ptr<FatFs::Node> node, bool writable,
          DosStamp stamp)
      : fs_(std::move(fs)), node_(std::move(node)), writable_(writable), stamp_(stamp) {}
  ~FatFile() override {
    try {
      Close();
    } catch (...) {
      // An ending that cannot write: what was written before stays.
    }
  }

  DosResult ReadAt(std::uint64_t position, void* data, std::size_t size) override {
    DosResult result;
    result.count = fs_->ReadNode(*node_, position, data, size);
    return result;
  }

  DosResult WriteAt(std::uint64_t position, const void* data, std::size_t size) override {
    DosResult result;
    if (!writable_) {
      // A file opened for reading only: DOS refuses the write.
      result.error = doserr::kAccessDenied;
      return result;
    }
    result.count = fs_->WriteNode(*node_, position, data, size);
    return result;
  }

  bool WriteProtected() const override { return !writable_ || fs_->WriteProtected(); }

  DosStamp GetStamp() override { return node_->stamp.value_or(stamp_); }

  int SetStamp(DosStamp stamp) override {
    fs_->CheckWritable();
    node_->stamp = stamp;
    return doserr::kNone;
  }

  int Close() override {
    if (closed_) return doserr::kNone;
    closed_ = true;
    if (node_->changed || node_->stamp) fs_->CommitNode(*node_);
    return doserr::kNone;
  }

 private:
  std::shared_ptr<FatFs> fs_;
  std::shared_ptr<FatFs::Node> node_;
  bool writable_;
  DosStamp stamp_;
  bool closed_ = false;
};

}  // namespace

int FatFs::Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file) {
  FatEntry parent;
  if (int error = ParentOf(path, parent); error != 0) return error;
  std::optional<FatEntry> found = dirs_.Find(parent.first_cluster, path.back());
  if (found && (found->info.attributes & dosattr::kDirectory)) return doserr::kAccessDenied;
  const bool create =
      mode == DosOpenMode::kCreate || (!found && mode == DosOpenMode::kReadWriteCreate);
  if (!found && !create) return doserr::kFileNotFound;
  const bool writes = mode != DosOpenMode::kRead;
  if (found && writes && (found->info.attributes & kUnwritable)) return doserr::kAccessDenied;
  if (create) CheckWritable();
  std::shared_ptr<Node> node;
  DosStamp stamp;
  if (found) {
    node = NodeOf(*found, parent.first_cluster);
    stamp = found->info.stamp;
    // A file longer than its chain is broken; writing to it would spread that.
    if (writes && !write_protected_ &&
        std::uint64_t{node->size} > node->chain.size() * std::uint64_t{g_.cluster_bytes}) {
      ThrowCritical(kIoError);
    }
    if (mode == DosOpenMode::kCreate) Truncate(*node);
  } else {
    const VolumeChange change;
    BeginWriting();
    bool disk_full = false;
    std::optional<std::uint64_t> slot = dirs_.FreeSlot(parent.first_cluster, disk_full);
    if (!slot) return doserr::kAccessDenied;  // a full root directory (or no cluster to grow one)
    stamp = StampFromTime(std::time(nullptr));
    dirs_.WriteEntry(parent.first_cluster, *slot,
                     MakeRawEntry(path.back(), dosattr::kArchive, 0, 0, stamp));
    FatEntry entry;
    entry.at = *slot;
    node = NodeOf(entry, parent.first_cluster);
  }
  // On a write-protected disk a file opens for writing; its first write fails.
  file = std::make_unique<FatFile>(shared_from_this(), node, writes, stamp);
  return doserr::kNone;
}

std::size_t FatFs::ReadNode(Node& node, std::uint64_t position, void* data, std::size_t size) {
  if (position >= node.size) return 0;
  const std::size_t count =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, node.size - position));
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t at = position + done;
    const std::uint64_t index = at / g_.cluster_bytes;
    // A file longer than its chain reads an unreadable sector.
    if (index >= node.chain.size()) ThrowCritical(kIoError);
    // Clusters that follow one another on the disk are read in one go (as
    // many as this read needs).
    const std::uint64_t within = at % g_.cluster_bytes;
    std::uint64_t run = 1;
    while (run * g_.cluster_bytes - within < count - done && index + run < node.chain.size() &&
           node.chain[index + run] == node.chain[index] + run) {
      ++run;
    }
    const std::size_t piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(count - done, run * g_.cluster_bytes - within));
    io_.Read(ClusterAt(node.chain[index]) + within, bytes + done, piece);
    done += piece;
  }
  return count;
}

std::size_t FatFs::WriteNode(Node& node, std::uint64_t position, const void* data,
                             std::size_t size) {
  const VolumeChange change;
  BeginWriting();
  if (size == 0 || position >= kMaxFileBytes) return 0;
  std::uint64_t end = std::min<std::uint64_t>(position + size, kMaxFileBytes);
  const std::uint64_t cluster_bytes = g_.cluster_bytes;
  // A gap inside the clusters the file has is zeroed: no old data shows.
  const std::uint64_t allocated = node.chain.size() * cluster_bytes;
  if (position > node.size && node.size < allocated) {
    const std::vector<std::uint8_t> zeros(
        static_cast<std::size_t>(std::min(position, allocated) - node.size), 0);
    WriteData(node, node.size, zeros.data(), zeros.size());
  }
  // New clusters: those wholly inside a gap are zeroed now; the others are
  // zeroed around their data when it is written.
  std::vector<std::uint32_t> gap_clusters;
  const std::uint64_t needed = (end + cluster_bytes - 1) / cluster_bytes;
  while (node.chain.size() < needed) {
    std::optional<std::uint32_t> cluster = fat_.Allocate();
    if (!cluster) break;
    if (!node.chain.empty()) fat_.Set(node.chain.back(), *cluster);
    if ((node.chain.size() + 1) * cluster_bytes <= position) {
      gap_clusters.push_back(*cluster);
    } else {
      node.fresh.insert(*cluster);
    }
    node.chain.push_back(*cluster);
  }
  ZeroClusters(gap_clusters);
  end = std::min<std::uint64_t>(end,
                                node.chain.size() * cluster_bytes);  // a full disk writes what fits
  if (end <= position) {
    // Nothing stored: the file stays as it was, and the clusters taken for
    // a gap before the data go back.
    const std::size_t keep =
        static_cast<std::size_t>((node.size + cluster_bytes - 1) / cluster_bytes);
    if (node.chain.size() > keep) {
      const std::vector<std::uint32_t> extra(node.chain.begin() + static_cast<long>(keep),
                                             node.chain.end());
      fat_.Free(extra);
      for (std::uint32_t cluster : extra) node.fresh.erase(cluster);
      node.chain.resize(keep);
      if (!node.chain.empty()) fat_.Set(node.chain.back(), fat_.EndMark());
    }
    return 0;
  }
  const std::size_t count = static_cast<std::size_t>(end - position);
  WriteData(node, position, static_cast<const std::uint8_t*>(data), count);
  node.size = std::max<std::uint32_t>(node.size, static_cast<std::uint32_t>(end));
  node.changed = true;
  return count;
}

void FatFs::ZeroClusters(const std::vector<std::uint32_t>& clusters) {
  const std::vector<std::uint8_t> zeros(g_.cluster_bytes, 0);
  for (std::uint32_t cluster : clusters) io_.Write(ClusterAt(cluster), zeros.data(), zeros.size());
}

// Writes `size` bytes of `data` at `begin` of the file, at once (the drive
// table gathers a file's writes before they come here): each cluster's part
// of it, a fresh cluster whole (zeros around the data), clusters that follow
// one another on the disk in one write.
void FatFs::WriteData(Node& node, std::uint64_t begin, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::uint64_t cluster_bytes = g_.cluster_bytes;
  const std::uint64_t end = begin + size;
  std::vector<std::uint8_t> run;
  std::uint64_t run_at = 0;
  auto send = [&] {
    if (!run.empty()) io_.Write(run_at, run.data(), run.size());
    run.clear();
  };
  for (std::uint64_t index = begin / cluster_bytes; index * cluster_bytes < end; ++index) {
    const std::uint32_t cluster = node.chain[static_cast<std::size_t>(index)];
    const std::uint64_t first = std::max(begin, index * cluster_bytes);
    const std::uint64_t last = std::min(end, (index + 1) * cluster_bytes);
    const bool fresh = node.fresh.erase(cluster) != 0;
    const std::uint64_t from = fresh ? index * cluster_bytes : first;
    const std::uint64_t to = fresh ? (index + 1) * cluster_bytes : last;
    const std::uint64_t at = ClusterAt(cluster) + (from - index * cluster_bytes);
    if (run.empty() || run_at + run.size() != at) {
      send();
      run_at = at;
    }
    const std::size_t base = run.size();
    run.resize(base + static_cast<std::size_t>(to - from), 0);
    std::memcpy(run.data() + base + (first - from), data + (first - begin),
                static_cast<std::size_t>(last - first));
  }
  send();
}

void FatFs::CommitNode(Node& node) {
  const VolumeChange change;
  // Clusters allocated and never written (a write cut short) are zeroed.
  ZeroClusters(std::vector<std::uint32_t>(node.fresh.begin(), node.fresh.end()));
  node.fresh.clear();
  if (fat_.Changed()) fat_.Flush();
  RawEntry raw = dirs_.ReadEntry(node.dir_cluster, node.entry_at);
  SetEntryCluster(raw, node.chain.empty() ? 0 : node.chain.front());
  PutLe32(raw.data() + 28, node.size);
  const DosStamp stamp = node.stamp.value_or(StampFromTime(std::time(nullptr)));
  PutEntryStamp(raw, stamp);
  raw[11] |= dosattr::kArchive;
  dirs_.WriteEntry(node.dir_cluster, node.entry_at, raw);
  node.changed = false;
  node.stamp.reset();
}

}  // namespace trv::platform::dos
