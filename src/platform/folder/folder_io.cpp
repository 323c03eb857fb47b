#include "platform/folder/folder_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/volume.h"

namespace trv::platform::dos {

// What a host errno becomes; the critical ones do not come back.
int MapErrno(int host_error, int missing_code) {
  switch (host_error) {
    case ENOENT: return missing_code;
    case ENOTDIR: return doserr::kPathNotFound;
    case EMFILE:
    case ENFILE: return doserr::kTooManyOpenFiles;
    case EROFS: ThrowCritical(kWriteProtected);
    case EIO: ThrowCritical(kIoError);
    default: return doserr::kAccessDenied;
  }
}

// openat2 with RESOLVE_BENEATH: `path` (relative) opened from `dir` and
// never resolved outside it, whatever symlinks or ".." it meets (with
// `no_symlinks`, a symlink on the way fails it). ENOSYS where the kernel
// has no openat2 (before Linux 5.6).
int OpenBeneath(int dir, const std::string& path, int flags, bool no_symlinks) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (no_symlinks ? RESOLVE_NO_SYMLINKS : 0);
  for (;;) {
    const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
    if (fd < 0 && errno == EINTR) continue;
    return static_cast<int>(fd);
  }
}

// Every name in directory `dir`, read with getdents64 from its start
// (`rewind`: the descriptor has been read before, or may have been).
std::vector<std::string> HostNames(int dir, bool rewind) {
  std::vector<std::string> names;
  if (rewind && ::lseek(dir, 0, SEEK_SET) != 0) return names;
  alignas(dirent64) char buffer[8192];
  for (ssize_t got; (got = ::getdents64(dir, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
      at += item->d_reclen;
      std::string_view name(item->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace trv::platform::dos
