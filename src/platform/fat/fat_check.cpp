/*
 * Checks a FAT volume by recording which clusters are owned. Run claims the FAT32 root chain,
 * walks the tree from the root claiming the chain of each entry it meets, then scans the FAT for
 * allocated clusters left unclaimed, so the scan has to come last. A FatalError from a chain, a
 * directory or a FAT copy becomes a fault line in the shared report.
 */
#include "platform/fat/fat_check.h"

#include <vector>

#include "core/ending.h"

namespace trv::platform::dos {

namespace {

// The root is depth 0: a directory at depth 16 is still listed, and its subdirectories are claimed
// but not entered.
constexpr int kMaxDepth = 16;

class Checker {
 public:
  explicit Checker(FatFs& fs) : fs_(fs), g_(fs.geometry()), owner_(g_.cluster_count + 2, false) {}

  std::string Run() {
    // No directory entry names the FAT32 root, so without this claim its clusters would be counted
    // as lost.
    if (g_.type == FatType::kFat32) Claim("the root directory", g_.root_cluster, true, 0);
    Walk(0, "\\", 0);
    std::uint32_t free_clusters = 0, lost = 0;
    // Cluster numbers start at 2, hence the two spare places in owner_: 100 data clusters are
    // numbered 2 to 101.
    for (std::uint32_t cluster = 2; cluster < g_.cluster_count + 2; ++cluster) {
      const std::uint32_t value = fs_.fat().Get(cluster);
      if (value == 0) ++free_clusters;
      else if (!owner_[cluster] && value != kBad()) ++lost;
    }
    if (lost != 0) faults_ += std::to_string(lost) + " lost clusters\n";
    const std::uint64_t free_bytes = std::uint64_t{free_clusters} * g_.cluster_bytes;
    if (fs_.FreeBytes() != free_bytes) {
      faults_ += "free count " + std::to_string(fs_.FreeBytes()) + " bytes, really " +
                 std::to_string(free_bytes) + "\n";
    }
    CompareFatCopies();
    return faults_;
  }

 private:
  std::uint32_t kBad() const {
    return g_.type == FatType::kFat12 ? 0x0FF7 : g_.type == FatType::kFat16 ? 0xFFF7 : 0x0FFFFFF7;
  }

  // Marks the chain from `first` as owned; its length in clusters.
  std::size_t Claim(const std::string& what, std::uint32_t first, bool directory,
                    std::uint32_t size) {
    std::vector<std::uint32_t> chain;
    try {
      chain = fs_.Chain(first);
    } catch (const FatalError&) {
      // Nothing of a broken chain is marked, so its allocated clusters also count as lost unless
      // another chain claims them.
      faults_ += what + ": a broken chain\n";
      return 0;
    }
    for (std::uint32_t cluster : chain) {
      if (owner_[cluster])
        faults_ += what + ": cluster " + std::to_string(cluster) + " is in two chains\n";
      owner_[cluster] = true;
    }
    // Rounds up in 64 bits, so a size near 4 GB cannot wrap: 2049 bytes in 2048-byte clusters need
    // 4096 / 2048 = 2. Directories are listed with size 0, so they only need a chain that is not
    // empty.
    const std::uint64_t needed = (std::uint64_t{size} + g_.cluster_bytes - 1) / g_.cluster_bytes;
    if (directory ? chain.empty() : chain.size() != needed) {
      faults_ += what + ": " + std::to_string(chain.size()) + " clusters for " +
                 std::to_string(size) + " bytes\n";
    }
    return chain.size();
  }

  void Walk(std::uint32_t dir, const std::string& path, int depth) {
    std::vector<FatEntry> entries;
    try {
      entries = fs_.List(dir);
    } catch (const FatalError&) {
      faults_ += path + ": unreadable directory\n";
      return;
    }
    for (const FatEntry& entry : entries) {
      const std::string name = path + entry.info.name;
      const bool directory = (entry.info.attributes & dosattr::kDirectory) != 0;
      if (directory && entry.first_cluster == 0) {
        faults_ += name + ": a directory without a cluster\n";
        continue;
      }
      if (entry.first_cluster == 0) {
        if (entry.info.size != 0)
          faults_ += name + ": " + std::to_string(entry.info.size) + " bytes, no cluster\n";
        continue;
      }
      // Read before Claim, which marks this very cluster; afterwards every directory would look
      // seen and none would be entered. Skipping seen ones stops a directory loop.
      const bool seen = owner_[entry.first_cluster < owner_.size() ? entry.first_cluster : 0];
      Claim(name, entry.first_cluster, directory, entry.info.size);
      if (directory && !seen && depth < kMaxDepth)
        Walk(entry.first_cluster, name + "\\", depth + 1);
    }
  }

  void CompareFatCopies() {
    std::vector<std::uint8_t> first(g_.fat_bytes), other(g_.fat_bytes);
    try {
      fs_.io().Read(g_.fat_start, first.data(), first.size());
      for (std::uint32_t copy = 1; copy < g_.fat_count; ++copy) {
        fs_.io().Read(g_.fat_start + copy * g_.fat_bytes, other.data(), other.size());
        if (other != first)
          faults_ += "FAT copy " + std::to_string(copy + 1) + " differs from the first\n";
      }
    } catch (const FatalError&) {
      faults_ += "a FAT cannot be read\n";
    }
  }

  FatFs& fs_;
  const FatGeometry& g_;
  std::vector<bool> owner_;
  std::string faults_;
};

}  // namespace

std::string CheckVolume(FatFs& fs) { return Checker(fs).Run(); }

}  // namespace trv::platform::dos
