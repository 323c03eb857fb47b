// What the pieces of the folder volume share: descriptors that close
// themselves, the map from host errors to DOS errors, opens beneath the
// drive's folder, and a folder's names.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos_drives.h"

namespace trv::platform::dos {

// What a host errno becomes; the critical ones do not come back.
int MapErrno(int host_error, int missing_code = doserr::kFileNotFound);

// An open descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// openat2 with RESOLVE_BENEATH: `path` (relative) opened from `dir` and
// never resolved outside it, whatever symlinks or ".." it meets (with
// `no_symlinks`, a symlink on the way fails it). ENOSYS where the kernel
// has no openat2 (before Linux 5.6).
int OpenBeneath(int dir, const std::string& path, int flags, bool no_symlinks = false);

// Every name in directory `dir`, read with getdents64 from its start
// (`rewind`: the descriptor has been read before, or may have been).
std::vector<std::string> HostNames(int dir, bool rewind);

}  // namespace trv::platform::dos
