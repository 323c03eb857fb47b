#include "platform/dump/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace trv::platform {
namespace {

namespace fs = std::filesystem;

// The folder that holds `file` ("." for a bare name).
fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Writes all of `body` to `fd`.
bool WriteAll(int fd, std::string_view body) {
  std::size_t done = 0;
  while (done < body.size()) {
    const ssize_t put = ::write(fd, body.data() + done, body.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The temporary name beside `file` for attempt `attempt`.
fs::path TempName(const fs::path& folder, const fs::path& file, int attempt) {
  std::string name = ".";
  name += file.filename().string();
  name += '.';
  name += std::to_string(::getpid());
  name += '.';
  name += std::to_string(attempt);
  name += ".tmp";
  return folder / name;
}

// Links the unnamed file `fd` in as `target`: through /proc (any user), or
// with AT_EMPTY_PATH where /proc is not mounted (needs the capability).
int LinkUnnamed(int fd, const fs::path& target) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return -1;
  return ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
}

class Writer {
 public:
  Writer(const fs::path& file, const std::string& what)
      : file_(file), folder_(FolderOf(file)), failed_("cannot write " + what + " ") {
    failed_ += file.string();
    failed_ += ": ";
  }

  void Write(std::string_view body) {
    int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && NoUnnamedFiles(errno)) return WriteNamed(body);
    if (fd < 0) Fail(errno);
    Fill(fd, body);
    // A new name: linked in whole. A name that exists (or has come to
    // exist): linked under a temporary name and renamed over it.
    if (LinkUnnamed(fd, file_) == 0) return Finish(fd);
    if (errno != EEXIST) Close(fd, errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path temp = TempName(folder_, file_, attempt);
      if (LinkUnnamed(fd, temp) != 0) {
        if (errno == EEXIST) continue;
        Close(fd, errno);
      }
      if (::rename(temp.c_str(), file_.c_str()) != 0) {
        const int why = errno;
        ::unlink(temp.c_str());
        Close(fd, why);
      }
      return Finish(fd);
    }
    Close(fd, EEXIST);
  }

 private:
  [[noreturn]] void Fail(int error) {
    throw std::runtime_error(failed_ + std::strerror(error == 0 ? EIO : error));
  }
  [[noreturn]] void Close(int fd, int error) {
    ::close(fd);
    Fail(error);
  }

  // The bytes written and synced, or the file closed and the reason thrown.
  void Fill(int fd, std::string_view body) {
    if (!WriteAll(fd, body) || ::fsync(fd) != 0) Close(fd, errno);
  }

  // The name is in place: the folder is synced so that it stays, and the
  // file is closed (a close that fails after a sync loses nothing).
  void Finish(int fd) {
    ::close(fd);
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }

  // A file system without unnamed files: the temporary name first.
  void WriteNamed(std::string_view body) {
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      temp = TempName(folder_, file_, attempt);
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) Fail(errno);
    if (!WriteAll(fd, body) || ::fsync(fd) != 0) {
      const int why = errno;
      ::unlink(temp.c_str());
      Close(fd, why);
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
      const int why = errno;
      ::unlink(temp.c_str());
      Close(fd, why);
    }
    Finish(fd);
  }

  fs::path file_;
  fs::path folder_;
  std::string failed_;
};

}  // namespace

std::string AtomicTargetError(const fs::path& file) {
  std::error_code error;
  if (fs::is_directory(file, error)) return "is a folder";
  const fs::path folder = FolderOf(file);
  if (!fs::is_directory(folder, error)) return "folder " + folder.string() + " does not exist";
  // A nameless file in the folder shows that it takes new files (a
  // read-only mount, a full disk); nothing is left behind.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && NoUnnamedFiles(errno)) {
    // The file system has no nameless files: a named one, removed at once.
    std::string probe = (folder / ".trvins7-probe-XXXXXX").string();
    fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(probe.c_str());
  }
  if (fd < 0) return "cannot write in folder " + folder.string() + ": " + std::strerror(errno);
  ::close(fd);
  return {};
}

void WriteFileAtomically(const fs::path& file, std::string_view body, const std::string& what) {
  Writer(file, what).Write(body);
}

}  // namespace trv::platform
