/*
 * Checks the boot sector of a FAT12 or FAT16 image, then answers path lookups, directory listings,
 * data reads and free-space counts from it. The constructor turns the parameter block into the
 * byte offsets and limits that the later reads rely on. Lookup calls ListDirectory once for each
 * name; a subdirectory's clusters are gathered by Chain, which follows NextCluster, and then read
 * by ReadChainBytes. The FAT is loaded at first use and kept in fat_, while directories are read
 * anew each time. After construction, a failed read ends in ThrowCritical, not in a return code.
 */
#include "platform/dos/fat_image.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/dos/volume.h"

namespace trv::platform::dos {

namespace {

// Owns the descriptor and closes it at destruction. Reads go through pread, so no shared file
// position has to be kept.
class FileSource : public ImageSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    auto* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
      ssize_t got = ::pread(fd_, bytes + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      // Zero means the end of the file, so a partly filled request fails as a whole; the buffer
      // may hold some bytes by then.
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }
  std::uint64_t Size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  int fd_;
};

class BytesSource : public ImageSource {
 public:
  explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    // Subtracting keeps a huge offset from wrapping round, as offset + size could. With 1,024
    // bytes held, offset 1,000 passes with size 24 and fails with size 25.
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::memcpy(data, bytes_.data() + offset, size);
    return true;
  }
  std::uint64_t Size() override { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters;
// FAT12 entries do start at odd offsets.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

constexpr std::size_t kEntryBytes = 32;

}  // namespace

std::unique_ptr<ImageSource> OpenImageFile(const std::filesystem::path& image) {
  int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  // MissingMedium derives from invalid_argument, so a handler that tells them apart must catch it
  // first.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) throw MissingMedium("no file " + image.string());
  if (fd < 0) throw std::invalid_argument("cannot open " + image.string());
  return std::make_unique<FileSource>(fd);
}

std::unique_ptr<ImageSource> MemoryImage(std::string bytes) {
  return std::make_unique<BytesSource>(std::move(bytes));
}

FatImage::FatImage(std::unique_ptr<ImageSource> source) : source_(std::move(source)) {
  std::uint8_t boot[512];
  auto refuse = [](const char* why) {
    throw UnknownMedium(std::string("not a FAT12/FAT16 floppy image (") + why + ")");
  };
  if (!source_->ReadAt(0, boot, sizeof boot)) {
    throw std::invalid_argument("not a FAT12/FAT16 floppy image (shorter than a boot sector)");
  }
  if (boot[0] != 0xEB && boot[0] != 0xE9) refuse("no boot sector jump");
  std::uint32_t bytes_per_sector = Le16(boot + 0x0B);
  std::uint32_t sectors_per_cluster = boot[0x0D];
  std::uint32_t reserved = Le16(boot + 0x0E);
  std::uint32_t fats = boot[0x10];
  std::uint32_t root_entries = Le16(boot + 0x11);
  std::uint32_t total = Le16(boot + 0x13);
  std::uint8_t media = boot[0x15];
  std::uint32_t fat_sectors = Le16(boot + 0x16);
  // A volume with too many sectors for the 16-bit count leaves it zero and uses the 32-bit field.
  if (total == 0) total = Le32(boot + 0x20);
  if (!PowerOfTwo(bytes_per_sector) || bytes_per_sector < 128 || bytes_per_sector > 4096 ||
      !PowerOfTwo(sectors_per_cluster) || reserved == 0 || fats == 0 || root_entries == 0 ||
      fat_sectors == 0 || (media != 0xF0 && media < 0xF8)) {
    refuse("bad parameter block");
  }
  Geometry& g = geometry_;
  g.bytes_per_sector = bytes_per_sector;
  g.sectors_per_cluster = sectors_per_cluster;
  g.fat_start = reserved * bytes_per_sector;
  g.fat_bytes = fat_sectors * bytes_per_sector;
  g.root_start = g.fat_start + fats * g.fat_bytes;
  g.root_entries = root_entries;
  // Rounds up to whole sectors: with 512-byte sectors, 224 entries take 7,168 bytes, or 14
  // sectors, and 225 entries take 15.
  std::uint32_t root_sectors = (root_entries * kEntryBytes + bytes_per_sector - 1) / bytes_per_sector;
  std::uint32_t data_sector = reserved + fats * fat_sectors + root_sectors;
  if (data_sector >= total) refuse("no data area");
  g.data_start = static_cast<std::uint64_t>(data_sector) * bytes_per_sector;
  // With 1 reserved sector, 2 FATs of 9 and 14 root sectors, data starts at sector 33; of 2,880
  // sectors, 2,847 one-sector clusters remain. Leftover sectors that fill no whole cluster are
  // dropped.
  g.cluster_count = (total - data_sector) / sectors_per_cluster;
  if (g.cluster_count == 0 || g.cluster_count >= 65525) refuse("not FAT12 or FAT16");
  // The cluster count alone decides the entry width: 4,084 clusters are FAT12, 4,085 are FAT16.
  g.fat16 = g.cluster_count >= 4085;
  // Room for the entry of the highest cluster (a FAT12 entry spans two bytes).
  std::uint64_t fat_needed = g.fat16 ? (g.cluster_count + 2) * 2ULL : (g.cluster_count + 2) * 3ULL / 2 + 1;
  // NextCluster indexes the FAT without a bounds check and depends on this test, and on being
  // given clusters below cluster_count + 2.
  if (fat_needed > g.fat_bytes) refuse("FAT too small");
}

void FatImage::ReadOrFail(std::uint64_t offset, void* data, std::size_t size) {
  if (!source_->ReadAt(offset, data, size)) ThrowCritical(kIoError);
}

void FatImage::LoadFat() {
  // The FAT is read into a local first, so a failed read leaves fat_ empty and a later call tries
  // again.
  if (fat_) return;
  std::vector<std::uint8_t> fat(geometry_.fat_bytes);
  ReadOrFail(geometry_.fat_start, fat.data(), fat.size());
  fat_ = std::move(fat);
}

std::uint32_t FatImage::NextCluster(std::uint32_t cluster) {
  LoadFat();
  const std::vector<std::uint8_t>& fat = *fat_;
  if (geometry_.fat16) return Le16(&fat[cluster * 2]);
  // Two FAT12 entries share three bytes. Cluster 4 takes the low 12 bits of the pair at offset 6,
  // cluster 5 the high 12 bits of the pair at offset 7.
  std::uint32_t pair = Le16(&fat[cluster + cluster / 2]);
  return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
}

bool FatImage::IsEnd(std::uint32_t value) const {
  return geometry_.fat16 ? value >= 0xFFF8 : value >= 0x0FF8;
}

std::vector<std::uint32_t> FatImage::Chain(std::uint32_t first_cluster) {
  std::vector<std::uint32_t> chain;
  std::uint32_t cluster = first_cluster;
  // An empty file has no first cluster, and so an empty chain.
  if (cluster == 0) return chain;
  while (true) {
    // Invariant: every cluster of a chain is a data cluster, met once.
    if (cluster < 2 || cluster >= geometry_.cluster_count + 2 ||
        chain.size() >= geometry_.cluster_count) {
      // A loop is caught by length: once cluster_count clusters are listed, one more must be a
      // repeat. A free entry (0) or a bad-cluster mark inside a chain fails the range test
      // instead.
      ThrowCritical(kIoError);
    }
    chain.push_back(cluster);
    std::uint32_t next = NextCluster(cluster);
    if (IsEnd(next)) break;
    cluster = next;
  }
  return chain;
}

void FatImage::ReadChainBytes(const std::vector<std::uint32_t>& chain, std::uint64_t offset,
                              void* data, std::size_t size) {
  const std::uint64_t cluster_bytes =
      static_cast<std::uint64_t>(geometry_.bytes_per_sector) * geometry_.sectors_per_cluster;
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    // With 512-byte clusters, 400 bytes from offset 1,300 start 276 bytes into chain[2]; 236 come
    // from there and the other 164 from the start of chain[3].
    std::uint64_t index = offset / cluster_bytes;
    std::uint64_t within = offset % cluster_bytes;
    // A file longer than its chain reads an unreadable sector.
    if (index >= chain.size()) ThrowCritical(kIoError);
    std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, cluster_bytes - within));
    // Data clusters are numbered from 2, hence the subtraction. The numbers are not checked again
    // here, so the chain must come from Chain.
    ReadOrFail(geometry_.data_start + (chain[index] - 2) * cluster_bytes + within, bytes, piece);
    bytes += piece;
    offset += piece;
    size -= piece;
  }
}

std::vector<FatImage::Entry> FatImage::ListDirectory(std::uint16_t first_cluster) {
  std::vector<std::uint8_t> raw;
  // The root directory is a fixed area ahead of the data clusters and has no chain; a subdirectory
  // is stored like a file.
  if (first_cluster == 0) {
    raw.resize(static_cast<std::size_t>(geometry_.root_entries) * kEntryBytes);
    ReadOrFail(geometry_.root_start, raw.data(), raw.size());
  } else {
    std::vector<std::uint32_t> chain = Chain(first_cluster);
    const std::uint64_t chain_bytes = chain.size() * static_cast<std::uint64_t>(geometry_.bytes_per_sector) *
                                      geometry_.sectors_per_cluster;
    // Distinct clusters lie at distinct places of the data area: a chain
    // that holds more bytes than the image's data area has a cluster past
    // the image's end, an unreadable sector. Said before the buffer is made,
    // so that a crafted chain (up to 65,524 clusters of 512 KiB) never costs
    // more memory than the image's own size.
    const std::uint64_t image_bytes = source_->Size();
    // The min keeps the difference at zero, not wrapped round, when the image ends before its data
    // area.
    const std::uint64_t data_bytes = image_bytes - std::min(image_bytes, geometry_.data_start);
    if (chain_bytes > data_bytes) ThrowCritical(kIoError);
    raw.resize(static_cast<std::size_t>(chain_bytes));
    ReadChainBytes(chain, 0, raw.data(), raw.size());
  }
  std::vector<Entry> entries;
  for (std::size_t at = 0; at + kEntryBytes <= raw.size(); at += kEntryBytes) {
    const std::uint8_t* e = raw.data() + at;
    if (e[0] == 0x00) break;  // no entries follow
    if (e[0] == 0xE5) continue;  // deleted
    std::uint8_t attributes = e[11];
    if ((attributes & 0x0F) == 0x0F || (attributes & dosattr::kVolumeLabel)) continue;
    std::string base(reinterpret_cast<const char*>(e), 8);
    std::string ext(reinterpret_cast<const char*>(e + 8), 3);
    if (base[0] == 0x05) base[0] = static_cast<char>(0xE5);  // DOS's stand-in for a leading E5h
    // For an all-blank field find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
    // field is erased.
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    if (base == "." || base == "..") continue;
    // Names that no DOS path of ours can spell are passed over, as on a host folder.
    std::optional<std::string> name = NormalName(ext.empty() ? base : base + "." + ext);
    if (!name) continue;
    Entry entry;
    entry.info.name = *name;
    entry.info.attributes = attributes;
    entry.info.stamp = {Le16(e + 24), Le16(e + 22)};
    entry.first_cluster = Le16(e + 26);
    // The size field says nothing of a directory's length; ListDirectory takes that from the
    // chain.
    entry.info.size = (attributes & dosattr::kDirectory) ? 0 : Le32(e + 28);
    entries.push_back(std::move(entry));
  }
  return entries;
}

int FatImage::Lookup(const DosParts& path, Entry& entry) {
  Entry current;
  // The walk starts at a made-up root entry with cluster 0, so an empty path yields the root
  // itself.
  current.info.attributes = dosattr::kDirectory;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!(current.info.attributes & dosattr::kDirectory)) return doserr::kPathNotFound;
    std::vector<Entry> children = ListDirectory(current.first_cluster);
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const Entry& child) { return child.info.name == path[i]; });
    // Only a missing last name is "file not found"; a missing name before it is "path not found".
    // The caller's entry stays untouched on either.
    if (it == children.end()) return i + 1 == path.size() ? doserr::kFileNotFound : doserr::kPathNotFound;
    current = *it;
  }
  entry = current;
  return doserr::kNone;
}

std::uint64_t FatImage::FreeBytes() {
  std::uint64_t free_clusters = 0;
  for (std::uint32_t cluster = 2; cluster < geometry_.cluster_count + 2; ++cluster) {
    // A zero entry marks a free cluster. The first call here may load the FAT, so counting can
    // raise the I/O error.
    if (NextCluster(cluster) == 0) ++free_clusters;
  }
  // The 64-bit count comes first so that the whole product is 64 bits wide; large clusters can
  // take it past 4 GiB.
  return free_clusters * geometry_.bytes_per_sector * geometry_.sectors_per_cluster;
}

}  // namespace trv::platform::dos
