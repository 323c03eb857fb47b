// A host folder as a DOS disk. Lookups are case-insensitive over the host's
// case-sensitive names; only host names that are valid 8.3 names exist for
// DOS; new names are created in upper case. No path leaves the folder: `..`
// is handled before a path gets here, and a symlink whose target lies
// outside the folder (or that leads nowhere) does not exist for DOS.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/ending.h"
#include "platform/dos/volume.h"

namespace trv::platform::dos {

namespace fs = std::filesystem;

void ThrowCritical(const char* message) { throw trv::FatalError(message); }

namespace {

// What a host errno becomes; the critical ones do not come back.
int MapErrno(int host_error, int missing_code = doserr::kFileNotFound) {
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

class HostFile : public VolumeFile {
 public:
  HostFile(int fd, bool write_protected) : fd_(fd), write_protected_(write_protected) {}
  ~HostFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  DosResult ReadAt(std::uint64_t position, void* data, std::size_t size) override {
    DosResult result;
    auto* bytes = static_cast<char*>(data);
    while (result.count < size) {
      ssize_t got = ::pread(fd_, bytes + result.count, size - result.count,
                            static_cast<off_t>(position + result.count));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result.error = MapErrno(errno);
        return result;
      }
      if (got == 0) break;
      result.count += static_cast<std::size_t>(got);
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
    stamp_ = stamp;
    return doserr::kNone;
  }

  int Close() override {
    int error = doserr::kNone;
    if (stamp_) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {TimeFromStamp(*stamp_), 0}};
      if (::futimens(fd_, times) != 0) error = MapErrno(errno);
    }
    if (::close(fd_) != 0 && error == doserr::kNone && errno != EINTR) error = MapErrno(errno);
    fd_ = -1;
    return error;
  }

 private:
  int fd_;
  bool write_protected_;
  std::optional<DosStamp> stamp_;
};

class HostVolume : public Volume {
 public:
  HostVolume(const fs::path& root, bool write_protected, bool removable)
      : root_(root), write_protected_(write_protected), removable_(removable) {
    std::error_code error;
    real_root_ = fs::canonical(root_, error);
    if (error) real_root_ = root_;
  }

  int Lookup(const DosParts& path, DosDirEntry& entry) override {
    fs::path host;
    int error = Resolve(path, host, &entry);
    return error;
  }

  int List(const DosParts& dir, std::vector<DosDirEntry>& entries) override {
    fs::path host;
    DosDirEntry entry;
    if (Resolve(dir, host, &entry) != 0 || !(entry.attributes & dosattr::kDirectory)) {
      return doserr::kPathNotFound;
    }
    std::map<std::string, Found> children;
    ScanDir(host, children);
    entries.clear();
    // Host folders have no order of their own that DOS would see; names in
    // sorted order keep every run the same.
    for (auto& [name, found] : children) entries.push_back(found.entry);
    return doserr::kNone;
  }

  int MakeDir(const DosParts& path) override {
    fs::path parent;
    int error = ResolveParent(path, parent);
    if (error != 0) return error;
    if (FindChild(parent, path.back())) return doserr::kAccessDenied;
    if (write_protected_) ThrowCritical(kWriteProtected);
    if (::mkdir((parent / path.back()).c_str(), 0777) != 0) return MapErrno(errno);
    return doserr::kNone;
  }

  int Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file) override {
    fs::path parent;
    int error = ResolveParent(path, parent);
    if (error != 0) return error;
    std::optional<Found> found = FindChild(parent, path.back());
    if (found && (found->entry.attributes & dosattr::kDirectory)) return doserr::kAccessDenied;
    bool create = mode == DosOpenMode::kCreate || (!found && mode == DosOpenMode::kReadWriteCreate);
    if (!found && !create) return doserr::kFileNotFound;
    if (create && write_protected_) ThrowCritical(kWriteProtected);

    int flags = O_CLOEXEC;
    fs::path host;
    if (found) {
      host = found->host;
      // On a write-protected disk a file opens for writing; its first write fails.
      flags |= (mode == DosOpenMode::kRead || write_protected_) ? O_RDONLY : O_RDWR;
      if (mode == DosOpenMode::kCreate) flags |= O_TRUNC;
    } else {
      // A new name, in upper case; never through a host entry that DOS
      // does not see (a symlink leading out, a special file).
      host = parent / path.back();
      flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    }
    int fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0) return errno == EEXIST ? doserr::kAccessDenied : MapErrno(errno);
    file = std::make_unique<HostFile>(fd, write_protected_);
    return doserr::kNone;
  }

  int Delete(const DosParts& path) override {
    fs::path parent;
    int error = ResolveParent(path, parent);
    if (error != 0) return error;
    std::optional<Found> found = FindChild(parent, path.back());
    if (!found) return doserr::kFileNotFound;
    if (found->entry.attributes & dosattr::kDirectory) return doserr::kAccessDenied;
    if (write_protected_) ThrowCritical(kWriteProtected);
    if (::unlink(found->host.c_str()) != 0) return MapErrno(errno);
    return doserr::kNone;
  }

  std::uint64_t FreeBytes() override {
    struct stat root {};
    if (!RootPresent(root)) return 0;
    struct statvfs info {};
    if (::statvfs(root_.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

 private:
  struct Found {
    fs::path host;
    DosDirEntry entry;
  };

  // Whether `host` (a symlink) leads to a place inside the drive's folder.
  bool Inside(const fs::path& host) const {
    std::error_code error;
    fs::path real = fs::canonical(host, error);
    if (error) return false;
    auto [root_end, real_it] = std::mismatch(real_root_.begin(), real_root_.end(), real.begin(), real.end());
    return root_end == real_root_.end();
  }

  // The entry for host path `host` as DOS sees it, or nothing. One lstat
  // when `host` is no symlink (what it says is then what stat would say);
  // a symlink costs the confinement check and a stat of its target.
  std::optional<DosDirEntry> EntryOf(const fs::path& host, const std::string& dos_name) const {
    struct stat info {};
    if (::lstat(host.c_str(), &info) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode)) {
      if (!Inside(host) || ::stat(host.c_str(), &info) != 0) return std::nullopt;
    }
    DosDirEntry entry;
    entry.name = dos_name;
    entry.stamp = StampFromTime(info.st_mtime);
    if (S_ISDIR(info.st_mode)) {
      entry.attributes = dosattr::kDirectory;
    } else if (S_ISREG(info.st_mode)) {
      entry.attributes = dosattr::kArchive;
      entry.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
    } else {
      return std::nullopt;  // devices, pipes, sockets are no DOS files
    }
    return entry;
  }

  // The host names in folder `dir` that fold to DOS name `dos_name` other
  // than `dos_name` itself, in byte order. Only the names are read (one
  // pass over the directory); nothing is stat'ed here.
  static std::vector<std::string> OtherSpellings(const fs::path& dir, const std::string& dos_name) {
    std::vector<std::string> names;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    alignas(dirent64) char buffer[8192];
    for (ssize_t got; (got = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
        at += item->d_reclen;
        std::string_view host_name(item->d_name);
        // A name folds to `dos_name` only if it is as long, or one longer
        // with a trailing dot ("NAME." is "NAME"): most names are passed
        // over without building their DOS form.
        if (host_name.size() != dos_name.size() && host_name.size() != dos_name.size() + 1) continue;
        if (host_name == dos_name) continue;
        if (NormalName(host_name) == dos_name) names.emplace_back(host_name);
      }
    }
    ::close(fd);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every DOS-visible child of host folder `dir`, by DOS name. When two host
  // names fold to one DOS name, the one already in upper case wins, then the
  // first in byte order.
  void ScanDir(const fs::path& dir, std::map<std::string, Found>& children) const {
    std::error_code error;
    std::map<std::string, std::vector<std::string>> candidates;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      std::string host_name = it->path().filename().string();
      if (auto dos_name = NormalName(host_name)) candidates[*dos_name].push_back(host_name);
    }
    for (auto& [dos_name, host_names] : candidates) {
      std::sort(host_names.begin(), host_names.end());
      auto exact = std::find(host_names.begin(), host_names.end(), dos_name);
      if (exact != host_names.end()) std::rotate(host_names.begin(), exact, exact + 1);
      for (const auto& host_name : host_names) {
        if (auto entry = EntryOf(dir / host_name, dos_name)) {
          children[dos_name] = Found{dir / host_name, *entry};
          break;
        }
      }
    }
  }

  // The child of host folder `dir` that DOS name `dos_name` names, as
  // ScanDir would pick it: the exact upper-case host name when DOS sees it
  // (one lstat, the usual case), else the first in byte order of the other
  // host names that fold to it and that DOS sees.
  std::optional<Found> FindChild(const fs::path& dir, const std::string& dos_name) const {
    fs::path exact = dir / dos_name;
    if (auto entry = EntryOf(exact, dos_name)) return Found{std::move(exact), *entry};
    for (const std::string& host_name : OtherSpellings(dir, dos_name)) {
      fs::path host = dir / host_name;
      if (auto entry = EntryOf(host, dos_name)) return Found{std::move(host), *entry};
    }
    return std::nullopt;
  }

  // Whether the drive's folder is there (its stat in `info`). A removable
  // disk whose folder is gone is out of the drive: "Disk not ready", as a
  // drive with no disk; a fixed drive's missing folder is a missing path.
  bool RootPresent(struct stat& info) const {
    const bool found = ::stat(root_.c_str(), &info) == 0;
    if (found && S_ISDIR(info.st_mode)) return true;
    if (removable_) ThrowCritical(!found && errno == EIO ? kIoError : kNotReady);
    return false;
  }

  // The host path of `path`, and its entry when asked. One lstat a name
  // when every name is found in upper case and none is a symlink. The
  // drive's folder itself is looked at only for the root's own entry or
  // when the first name is missing: a name found in it shows it is there.
  int Resolve(const DosParts& path, fs::path& host, DosDirEntry* entry) const {
    host = root_;
    DosDirEntry current;
    current.attributes = dosattr::kDirectory;
    if (path.empty()) {
      struct stat info {};
      if (!RootPresent(info)) return doserr::kPathNotFound;
      current.stamp = StampFromTime(info.st_mtime);
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (!(current.attributes & dosattr::kDirectory)) return doserr::kPathNotFound;
      std::optional<Found> found = FindChild(host, path[i]);
      if (!found) {
        struct stat info {};
        if (i == 0 && !RootPresent(info)) return doserr::kPathNotFound;
        return i + 1 == path.size() ? doserr::kFileNotFound : doserr::kPathNotFound;
      }
      host = found->host;
      current = found->entry;
    }
    if (entry) *entry = current;
    return doserr::kNone;
  }

  // The host folder that holds the last name of `path`.
  int ResolveParent(const DosParts& path, fs::path& parent) const {
    DosParts dir(path.begin(), path.end() - 1);
    DosDirEntry entry;
    if (Resolve(dir, parent, &entry) != 0 || !(entry.attributes & dosattr::kDirectory)) {
      return doserr::kPathNotFound;
    }
    return doserr::kNone;
  }

  fs::path root_;
  fs::path real_root_;
  bool write_protected_;
  bool removable_;
};

class UnreadableVolume : public Volume {
 public:
  explicit UnreadableVolume(const char* message) : message_(message) {}
  int Lookup(const DosParts&, DosDirEntry&) override { ThrowCritical(message_); }
  int List(const DosParts&, std::vector<DosDirEntry>&) override { ThrowCritical(message_); }
  int MakeDir(const DosParts&) override { ThrowCritical(message_); }
  int Open(const DosParts&, DosOpenMode, std::unique_ptr<VolumeFile>&) override {
    ThrowCritical(message_);
  }
  int Delete(const DosParts&) override { ThrowCritical(message_); }
  std::uint64_t FreeBytes() override { ThrowCritical(message_); }

 private:
  const char* message_;
};

}  // namespace

std::shared_ptr<Volume> MakeHostVolume(const fs::path& root, bool write_protected, bool removable) {
  return std::make_shared<HostVolume>(root, write_protected, removable);
}

std::shared_ptr<Volume> MakeUnreadableVolume(const char* message) {
  return std::make_shared<UnreadableVolume>(message);
}

}  // namespace trv::platform::dos
