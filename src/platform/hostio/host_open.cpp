/*
 * Opens a path without following a symlink, by openat2 where the kernel has it and otherwise by a
 * walk from the root that holds one directory descriptor at a time.
 */
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "platform/hostio/host_io.h"

namespace trv::platform::dos {

int OpenWithoutSymlinks(const std::string& path, int flags) {
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  // Only ENOSYS leads to the walk below; any other failure, ELOOP for a symlink among them, is the
  // answer.
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  // No openat2: from the root, one name at a time, none of them a symlink.
  if (path.empty() || path[0] != '/') {
    errno = EINVAL;
    return -1;
  }
  int dir = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t at = 1;
  while (dir >= 0) {
    while (at < path.size() && path[at] == '/') ++at;
    const std::size_t end = std::min(path.find('/', at), path.size());
    // Trailing slashes do not count: in "/a/b/" b ends at 4 with only a slash after it, so it is
    // last and gets the caller's flags.
    const bool last = path.find_first_not_of('/', end) == std::string::npos;
    if (at == end) return dir;  // the path named the root itself
    const std::string name = path.substr(at, end - at);
    const int next = ::openat(dir, name.c_str(),
                              (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
    // close may change errno, and the caller needs openat's.
    const int saved = errno;
    ::close(dir);
    errno = saved;
    if (last || next < 0) return next;
    dir = next;
    at = end;
  }
  return -1;
}

}  // namespace trv::platform::dos
