/*
 * Serves the bytes of disk images from host files or from memory through one interface of reads
 * and writes at a position. A floppy image is opened read-only without a lock, while the images of
 * fixed drives go through a table keyed by device and inode, so that drives on one file share its
 * descriptor and lock. Open gives a drive its image, and Claim then records the byte range it
 * uses, refusing one that overlaps an earlier claim. The table holds weak pointers, so an image is
 * closed and unlocked when its last user lets go.
 */
#include "platform/image/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/hostio/host_io.h"

namespace trv::platform::dos {

namespace {

std::uint64_t SizeOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// Whether the file open as `fd` has no name left on the host.
bool Unlinked(int fd) {
  // A removed file stays readable through an open descriptor, so its link count has to tell; a
  // failed fstat counts as not gone.
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_nlink == 0;
}

class FloppyFile : public ImageSource {
 public:
  explicit FloppyFile(int fd) : fd_(fd) {}
  ~FloppyFile() override { ::close(fd_); }
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    return ReadFullyAt(fd_, offset, data, size);
  }
  bool WriteAt(std::uint64_t, const void*, std::size_t) override { return false; }
  std::uint64_t Size() override { return SizeOf(fd_); }
  bool Writable() const override { return false; }
  bool Gone() override { return Unlinked(fd_); }

 private:
  int fd_;
};

// Takes an OFD lock on the whole of `fd`: shared (F_RDLCK) or exclusive.
bool Lock(int fd, short type) {
  // The empty braces also zero l_pid, which OFD locks require. F_OFD_SETLK does not wait: a
  // conflicting lock makes it fail at once.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however the file grows
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

std::unique_ptr<ImageSource> OpenImageFile(const std::filesystem::path& image, bool resolved) {
  int fd = resolved ? OpenWithoutSymlinks(image.string(), O_RDONLY)
                    : ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  // ELOOP belongs here because a resolved path that now meets a symlink counts as no disk; other
  // errors, such as EACCES, become a plain invalid_argument.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
    throw MissingMedium("no file " + image.string());
  if (fd < 0) throw std::invalid_argument("cannot open " + image.string());
  return std::make_unique<FloppyFile>(fd);
}

bool MemoryImage::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
  // Comparing size with the bytes left after offset avoids the sum offset + size, which could wrap
  // round. With 512 bytes held, offset 510 leaves 2, so a size of 4 fails.
  if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
  std::memcpy(data, bytes_.data() + offset, size);
  return true;
}

bool MemoryImage::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (!writable_ || offset > bytes_.size() || size > bytes_.size() - offset) return false;
  std::memcpy(bytes_.data() + offset, data, size);
  return true;
}

class ImageFiles::HostImage : public ImageSource {
 public:
  HostImage(std::filesystem::path path, int fd, bool writable)
      : path_(std::move(path)), fd_(fd), writable_(writable) {}
  ~HostImage() override { ::close(fd_); }  // the lock goes with the descriptor

  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
    return ReadFullyAt(fd_, offset, data, size);
  }
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    return writable_ && WriteFullyAt(fd_, offset, data, size);
  }
  std::uint64_t Size() override { return SizeOf(fd_); }
  bool Writable() const override { return writable_; }
  bool Gone() override { return Unlinked(fd_); }

  // Opens the file again for writing with an exclusive lock in place of
  // the shared one (OFD locks of one process conflict as any others do, so
  // the shared lock goes first and comes back if the exclusive one fails).
  void MakeWritable() {
    if (writable_) return;
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
      throw std::invalid_argument(path_.string() +
                                  " cannot be opened for writing: " + std::strerror(errno));
    struct flock unlock {};
    unlock.l_type = F_UNLCK;
    unlock.l_whence = SEEK_SET;
    ::fcntl(fd_, F_OFD_SETLK, &unlock);
    if (!Lock(fd, F_WRLCK)) {
      ::close(fd);
      Lock(fd_, F_RDLCK);
      throw std::invalid_argument(path_.string() + " is in use by another program (locked)");
    }
    ::close(fd_);
    // The members change only once the new lock is held, so after either throw the image still
    // reads through its old descriptor.
    fd_ = fd;
    writable_ = true;
  }

 private:
  std::filesystem::path path_;
  int fd_;
  bool writable_;
};

std::shared_ptr<ImageSource> ImageFiles::Open(const std::filesystem::path& path, bool read_only) {
  // The access mode must match the lock taken below: a write lock needs a descriptor open for
  // writing, a read lock one open for reading.
  const int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    throw std::invalid_argument(path.string() + " cannot be opened" +
                                (read_only ? "" : " for writing") + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::invalid_argument(path.string() + " is not a regular file");
  }
  const std::pair<std::uint64_t, std::uint64_t> key{info.st_dev, info.st_ino};
  // This lookup has to come before the lock: a second descriptor on the same file would conflict
  // with an exclusive lock this process already holds. Device and inode also match a file reached
  // by another path, such as a hard link. An expired entry falls through and is replaced below.
  if (auto it = open_.find(key); it != open_.end()) {
    if (std::shared_ptr<HostImage> image = it->second.lock()) {
      ::close(fd);
      if (!read_only) image->MakeWritable();
      return image;
    }
  }
  if (!Lock(fd, read_only ? F_RDLCK : F_WRLCK)) {
    const int error = errno;
    ::close(fd);
    if (error == EAGAIN || error == EACCES) {
      throw std::invalid_argument(path.string() + " is in use by another program (locked" +
                                  std::string(read_only ? " for writing" : "") + ")");
    }
    throw std::invalid_argument(path.string() + " cannot be locked: " + std::strerror(error));
  }
  auto image = std::make_shared<HostImage>(path, fd, !read_only);
  open_[key] = image;
  return image;
}

void ImageFiles::Claim(const ImageSource& image, std::uint64_t offset, std::uint64_t size,
                       const std::string& what) {
  for (const Span& span : claimed_) {
    // The ranges are half-open, so neighbours pass: after a claim of [0, 100), one of [100, 200)
    // is free because 100 < 0 + 100 is false, while [50, 150) is refused.
    if (span.image == &image && offset < span.offset + span.size && span.offset < offset + size) {
      const std::string subject = what.empty() ? "is" : what + " is";
      throw std::invalid_argument(span.offset == offset ? subject + " mounted on two drives"
                                                        : what + " overlaps " + span.what +
                                                              ", mounted on another drive");
    }
  }
  claimed_.push_back({&image, offset, size, what});
}

}  // namespace trv::platform::dos
