// A FAT12/FAT16 floppy image, read-only: the BIOS parameter block of the
// boot sector, the root directory, the FAT chains of files and
// subdirectories, 8.3 names and the dates and times of the directory
// entries. Reads go through an ImageSource so that a test or a fuzzer can
// hand over bytes in memory.
//
// A read that the image cannot satisfy (a truncated image, a broken FAT
// chain, a cluster number out of range) is the critical error
// "Device I/O error", as an unreadable sector is on DOS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos/dos_name.h"

namespace trv::platform::dos {

// The refusal of an image whose boot sector was read but holds no FAT12/FAT16
// parameter block: in a drive, a disk of a kind it cannot read.
class UnknownMedium : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The refusal of an image file that is not there (no such file, or a
// folder on its way missing): in a drive, no disk.
class MissingMedium : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // Fills `size` bytes from `offset`; false when the image holds fewer.
  virtual bool ReadAt(std::uint64_t offset, void* data, std::size_t size) = 0;
  // The bytes the image holds now (0 when that cannot be told).
  virtual std::uint64_t Size() = 0;
};

// The image file on the host, kept open while the medium is in the drive.
// Throws MissingMedium when there is no such file, std::invalid_argument
// when it cannot be opened otherwise.
std::unique_ptr<ImageSource> OpenImageFile(const std::filesystem::path& image);
std::unique_ptr<ImageSource> MemoryImage(std::string bytes);

class FatImage {
 public:
  struct Geometry {
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t fat_start = 0;      // byte offset of the first FAT
    std::uint32_t fat_bytes = 0;      // size of one FAT
    std::uint32_t root_start = 0;     // byte offset of the root directory
    std::uint32_t root_entries = 0;
    std::uint64_t data_start = 0;     // byte offset of cluster 2
    std::uint32_t cluster_count = 0;  // data clusters, numbered 2 onward
    bool fat16 = false;
  };

  // A directory entry with where its data start.
  struct Entry {
    DosDirEntry info;
    std::uint16_t first_cluster = 0;
  };

  // Reads and checks the boot sector. Throws std::invalid_argument with a
  // one-line reason when it cannot be read, UnknownMedium (one of those)
  // when it holds no FAT12/FAT16 parameter block.
  explicit FatImage(std::unique_ptr<ImageSource> source);

  const Geometry& geometry() const { return geometry_; }

  // The entry `path` names (the root: a directory with cluster 0): 0, 2, 3.
  int Lookup(const DosParts& path, Entry& entry);
  // The entries of a directory (cluster 0: the root), without volume
  // labels, long-name pieces, deleted entries and "." / "..".
  std::vector<Entry> ListDirectory(std::uint16_t first_cluster);
  // The clusters of the chain that starts at `first_cluster` (none for 0),
  // checked: each in range, no loop.
  std::vector<std::uint32_t> Chain(std::uint32_t first_cluster);
  // Reads bytes [offset, offset + size) of the data that `chain` holds.
  void ReadChainBytes(const std::vector<std::uint32_t>& chain, std::uint64_t offset, void* data,
                      std::size_t size);
  // Free clusters times the cluster size.
  std::uint64_t FreeBytes();

 private:
  void LoadFat();
  std::uint32_t NextCluster(std::uint32_t cluster);
  bool IsEnd(std::uint32_t value) const;
  void ReadOrFail(std::uint64_t offset, void* data, std::size_t size);

  std::unique_ptr<ImageSource> source_;
  Geometry geometry_;
  std::optional<std::vector<std::uint8_t>> fat_;
};

}  // namespace trv::platform::dos
