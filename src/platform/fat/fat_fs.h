// A FAT12, FAT16 or FAT32 volume as a DOS disk: lookups, directory
// searches, make directory, create, open, truncate, extend and delete
// files, free space. One implementation for floppy images (read-only) and
// for image drives written in place.
//
// Order of writes, so that a kill at any moment leaves at worst lost
// clusters, a stale free count and the dirty bit:
// - file data and zeroed clusters reach the image before the FAT entries
//   that chain them, and those (every FAT copy) before the directory entry
//   that points at them;
// - a new file's entry is written empty first; its first cluster and size
//   are written together when it is closed;
// - a file that is cut or deleted loses its directory entry first, its
//   clusters after;
// - a directory's new cluster is zeroed (with "." and "..") before it is
//   linked and before the entry naming it is written.
// The boot sector's dirty bit (and the FAT's clean-shutdown bit on FAT16
// and FAT32) is set before the first change and cleared at a clean end,
// after everything else; the FSInfo free count is written at that end too.
// The program settles a volume so whenever it waits with no file being
// written, so the bits mark exactly the spans of its changes. A volume
// that was dirty before is left dirty. Signals that end the process wait
// (HoldEndingSignals) while the volume is dirty: in a terminal run they
// end it at the next settled moment.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/fat/fat_dir.h"
#include "platform/fat/fat_table.h"
#include "platform/image/image_layout.h"
#include "platform/signal_hold.h"
#include "platform/volume.h"

namespace trv::platform::dos {

// Held across each change of a volume: a signal that ends the process (a
// terminal run's) waits until the change is whole, so that it never falls
// between two writes of one change. The volume is then as a kill between
// changes leaves it.
class VolumeChange {
 public:
  VolumeChange() noexcept { HoldEndingSignals(); }
  ~VolumeChange() { ReleaseEndingSignals(); }
  VolumeChange(const VolumeChange&) = delete;
  VolumeChange& operator=(const VolumeChange&) = delete;
};

class FatFs : public std::enable_shared_from_this<FatFs> {
 public:
  // `write_protected`: every change is the critical error of a
  // write-protected disk (raised where DOS raises it). A read-only image is
  // always write-protected.
  FatFs(std::shared_ptr<ImageSource> image, const VolumeSpan& span, bool write_protected);
  // Ends cleanly (Unmount); never throws.
  ~FatFs();
  FatFs(const FatFs&) = delete;
  FatFs& operator=(const FatFs&) = delete;

  const FatGeometry& geometry() const { return g_; }
  ImageSource& image() const { return *image_; }

  // The entry `path` names (the root: a directory, first cluster 0): 0, 2
  // when the last name is missing, 3 when a directory on the way is.
  int Lookup(const DosParts& path, FatEntry& entry);
  // The entries of a directory (first cluster 0: the root).
  std::vector<FatEntry> List(std::uint32_t first_cluster);
  // The clusters of a chain, checked (Device I/O error otherwise).
  std::vector<std::uint32_t> Chain(std::uint32_t first_cluster) {
    return fat_.Chain(first_cluster);
  }
  int MakeDir(const DosParts& path);
  int Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file);
  int Delete(const DosParts& path);
  std::uint64_t FreeBytes();
  // Writes out what is held back and clears the dirty bit this program set.
  void Unmount();
  // Unmount, when no file is being written (nothing of one held back,
  // nothing of it uncommitted): the volume is clean until its next change.
  void Settle();
  // For the consistency check (fat_check.h).
  FatTable& fat() { return fat_; }
  VolumeIo& io() { return io_; }

  // --- For the files of this volume (fat_file.cpp).
  struct Node {
    std::uint32_t dir_cluster = 0;  // the directory that holds the entry
    std::uint64_t entry_at = 0;
    std::uint32_t size = 0;
    std::vector<std::uint32_t> chain;
    std::set<std::uint32_t> fresh;  // allocated here, not yet written: zeroed when first written
    bool changed = false;
    std::optional<DosStamp> stamp;
  };
  std::size_t ReadNode(Node& node, std::uint64_t position, void* data, std::size_t size);
  std::size_t WriteNode(Node& node, std::uint64_t position, const void* data, std::size_t size);
  // Data, then FAT, then the directory entry.
  void CommitNode(Node& node);
  void CheckWritable();
  bool WriteProtected() const { return write_protected_; }

 private:
  void BeginWriting();
  int ParentOf(const DosParts& path, FatEntry& parent);
  void WriteData(Node& node, std::uint64_t begin, const std::uint8_t* data, std::size_t size);
  void ZeroClusters(const std::vector<std::uint32_t>& clusters);
  std::uint64_t ClusterAt(std::uint32_t cluster) const {
    return g_.data_start + std::uint64_t{cluster - 2} * g_.cluster_bytes;
  }
  std::shared_ptr<Node> NodeOf(const FatEntry& entry, std::uint32_t dir_cluster);
  int Truncate(Node& node);

  std::shared_ptr<ImageSource> image_;
  FatGeometry g_;
  VolumeIo io_;
  FatTable fat_;
  FatDirs dirs_;
  bool write_protected_;
  bool writing_ = false;
  bool holding_signals_ = false;
  bool set_dirty_ = false;
  bool cleared_clean_bit_ = false;
  bool fsinfo_valid_ = false;
  std::uint32_t fsinfo_next_ = 0;
  std::map<std::uint64_t, std::weak_ptr<Node>> nodes_;  // open files by entry position
};

}  // namespace trv::platform::dos
