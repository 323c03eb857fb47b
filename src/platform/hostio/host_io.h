// Whole reads and writes at a position of a host file, restarted when a
// signal interrupts them: what the folder volume and the image file share.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace trv::platform::dos {

// Opens absolute path `path` with `flags`, following no symlink on the way
// (openat2 RESOLVE_NO_SYMLINKS, or one O_NOFOLLOW name at a time where the
// kernel has none): a floppy's folder or image as it enters the drive, at
// the path its symlinks were resolved to when the drive was set up. -1 with
// errno (ELOOP where a symlink now stands on the way).
int OpenWithoutSymlinks(const std::string& path, int flags);

// Fills `size` bytes from `offset`; false when the file holds fewer or the
// read fails (errno tells which when it is set).
inline bool ReadFullyAt(int fd, std::uint64_t offset, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Writes all of `size` bytes at `offset`; false when the host takes fewer
// (errno tells why: ENOSPC, EFBIG for a file-size limit, ...).
inline bool WriteFullyAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace trv::platform::dos
