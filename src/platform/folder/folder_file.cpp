/*
 * Gives DOS-style access to an open host file, and separates a file from its other hard links
 * before it is changed. Reads and writes go to explicit positions on a descriptor that HostFile
 * owns until Close or destruction. Host failures mostly come back as mapped DOS error codes, while
 * write protection and a failed stat are thrown as critical errors. ReplaceIfLinked may exchange
 * the caller's descriptor, so it has to run before MakeFolderFile takes that descriptor over.
 */
#include "platform/folder/folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/drives/dos_name.h"
#include "platform/hostio/host_io.h"

namespace trv::platform::dos {
namespace {

class HostFile : public VolumeFile {
 public:
  HostFile(int fd, bool write_protected) : fd_(fd), write_protected_(write_protected) {}
  ~HostFile() override {
    // Reached when Close was not called; a stamp still pending from SetStamp is then not applied.
    if (fd_ >= 0) ::close(fd_);
  }

  DosResult ReadAt(std::uint64_t position, void* data, std::size_t size) override {
    DosResult result;
    auto* bytes = static_cast<char*>(data);
    while (result.count < size) {
      const std::size_t wanted = size - result.count;
      ssize_t got =
          ::pread(fd_, bytes + result.count, wanted, static_cast<off_t>(position + result.count));
      if (got < 0 && errno == EINTR) continue;
      // The count of bytes already read is returned along with the error.
      if (got < 0) {
        result.error = MapErrno(errno);
        return result;
      }
      result.count += static_cast<std::size_t>(got);
      // A regular file reads short only at its end: no further call to find it.
      if (static_cast<std::size_t>(got) < wanted) break;
    }
    return result;
  }

  DosResult WriteAt(std::uint64_t position, const void* data, std::size_t size) override {
    if (write_protected_) ThrowCritical(kWriteProtected);
    DosResult result;
    const auto* bytes = static_cast<const char*>(data);
    while (result.count < size) {
      ssize_t put = ::pwrite(fd_, bytes + result.count, size - result.count,
                             static_cast<off_t>(position + result.count));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        // A full disk (or a file-size limit) is a short write, as DOS reports it.
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;
        result.error = MapErrno(errno);
        return result;
      }
      // Without this a write that makes no progress would loop forever.
      if (put == 0) break;
      result.count += static_cast<std::size_t>(put);
    }
    return result;
  }

  bool WriteProtected() const override { return write_protected_; }

  DosStamp GetStamp() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) ThrowCritical(kIoError);
    return StampFromTime(info.st_mtime);
  }

  int SetStamp(DosStamp stamp) override {
    if (write_protected_) ThrowCritical(kWriteProtected);
    // Only remembered here, because a later write would set the host's modification time again;
    // Close applies it after the last one.
    stamp_ = stamp;
    return doserr::kNone;
  }

  int Close() override {
    int error = doserr::kNone;
    if (stamp_) {
      // The first element is the access time, left alone by UTIME_OMIT; the second is the
      // modification time.
      struct timespec times[2] = {{0, UTIME_OMIT}, {TimeFromStamp(*stamp_), 0}};
      if (::futimens(fd_, times) != 0) error = MapErrno(errno);
    }
    // The first error wins. On Linux an interrupted close has already released the descriptor, so
    // EINTR is neither an error nor retried.
    if (::close(fd_) != 0 && error == doserr::kNone && errno != EINTR) error = MapErrno(errno);
    // Keeps the destructor from closing the same number again, which may belong to another file by
    // then.
    fd_ = -1;
    return error;
  }

 private:
  int fd_;
  bool write_protected_;
  std::optional<DosStamp> stamp_;
};

}  // namespace

std::unique_ptr<VolumeFile> MakeFolderFile(Fd fd, bool write_protected) {
  return std::make_unique<HostFile>(fd.Release(), write_protected);
}

// Writing in place would change the file under its other names too. A file with several links is
// therefore copied to a temporary one that is renamed over `name`, and the other links keep the
// old content. On failure `fd` still refers to the original.
int ReplaceIfLinked(int dir, const std::string& name, bool truncate, Fd& fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return MapErrno(errno);
  if (info.st_nlink <= 1) {
    if (truncate && ::ftruncate(fd.get(), 0) != 0) return MapErrno(errno);
    return doserr::kNone;
  }
  std::string temp;
  Fd fresh;
  for (int attempt = 0; !fresh && attempt < 100; ++attempt) {
    // A name DOS never sees (no 8.3 name starts with a dot).
    temp = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    fresh =
        Fd(::openat(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // Only a name already taken is worth another attempt; O_EXCL ensures that an existing file is
    // never opened here.
    if (!fresh && errno != EEXIST) return MapErrno(errno);
  }
  if (!fresh) return doserr::kAccessDenied;
  // The error code is worked out before the call, so unlinkat cannot disturb the errno it came
  // from.
  auto give_up = [&](int error) {
    ::unlinkat(dir, temp.c_str(), 0);
    return error;
  };
  ::fchmod(fresh.get(), info.st_mode & 07777);
  // When truncating, the new file is simply left empty.
  if (!truncate) {
    char buffer[65536];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd.get(), buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return give_up(MapErrno(errno));
      if (got == 0) break;
      if (!WriteFullyAt(fresh.get(), static_cast<std::uint64_t>(at), buffer,
                        static_cast<std::size_t>(got))) {
        // A full disk (or a file-size limit) while copying is a full disk.
        return give_up(errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? doserr::kAccessDenied
                                                                            : MapErrno(errno));
      }
      at += got;
    }
  }
  // The rename comes last and replaces the name in one step, so until then the original stays
  // whole under its name.
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    return give_up(MapErrno(errno));
  }
  fd = std::move(fresh);
  return doserr::kNone;
}

}  // namespace trv::platform::dos
