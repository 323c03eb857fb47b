// The bytes of a disk image: a host file, or bytes in memory (tests and
// fuzzers). A host image that a drive writes to is held with an exclusive
// open-file-description lock (fcntl F_OFD_SETLK over the whole file), the
// kind QEMU takes on its images, so that an emulator and this program never
// write one image together; a read-only mount takes a shared lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trv::platform::dos {

// The refusal of an image file that is not there (no such file, or a
// folder on its way missing): in a floppy drive, no disk.
class MissingMedium : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The refusal of an image whose boot sector was read but holds no FAT
// file system: in a floppy drive, a disk of a kind it cannot read.
class UnknownMedium : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // Fills `size` bytes from `offset`; false when the image holds fewer or
  // the host cannot read them.
  virtual bool ReadAt(std::uint64_t offset, void* data, std::size_t size) = 0;
  // Stores `size` bytes at `offset`; false when the host refuses.
  // Pre: Writable().
  virtual bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
  // The bytes the image holds now (0 when that cannot be told).
  virtual std::uint64_t Size() = 0;
  virtual bool Writable() const = 0;
  // Whether the image is gone from the host since it was opened: its file
  // removed (no name left for it), told from the open file itself, never by
  // looking its path up again.
  virtual bool Gone() { return false; }
};

// A floppy image file, read-only and unlocked, opened afresh at each
// insertion. With `resolved` (the absolute path of a medium as it enters
// the drive) no symlink on the way is followed: one swapped in there since
// the drive was set up is no disk. Throws MissingMedium when there is no
// such file, std::invalid_argument when it cannot be opened otherwise.
std::unique_ptr<ImageSource> OpenImageFile(const std::filesystem::path& image,
                                           bool resolved = false);

// Bytes in memory; `writable` lets a drive write to them.
class MemoryImage : public ImageSource {
 public:
  explicit MemoryImage(std::string bytes, bool writable = false)
      : bytes_(std::move(bytes)), writable_(writable) {}
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override;
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override;
  std::uint64_t Size() override { return bytes_.size(); }
  bool Writable() const override { return writable_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  bool writable_;
};

// The images that fixed drives are mounted on, each host file opened once
// however many drives (partitions) it serves, and locked while it is open.
class ImageFiles {
 public:
  // The open image of `path`, opened (and locked) on first use: read and
  // write, exclusively locked, unless `read_only`. An image opened
  // read-only for one drive and then wanted writable by another is opened
  // again for writing, its lock made exclusive. Throws std::invalid_argument
  // with a one-line reason when it cannot be opened or is locked by
  // another program.
  std::shared_ptr<ImageSource> Open(const std::filesystem::path& path, bool read_only);
  // Records that a drive uses bytes [offset, offset + size) of `image`
  // (`what`: "partition 2", or empty for a superfloppy).
  // Throws std::invalid_argument when another drive uses any of them (two
  // drives on one volume would each cache its FAT and directories, and
  // spoil it).
  void Claim(const ImageSource& image, std::uint64_t offset, std::uint64_t size,
             const std::string& what);

 private:
  class HostImage;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::weak_ptr<HostImage>> open_;
  struct Span {
    const ImageSource* image;
    std::uint64_t offset, size;
    std::string what;
  };
  std::vector<Span> claimed_;
};

}  // namespace trv::platform::dos
