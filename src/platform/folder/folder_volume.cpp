// A host folder as a DOS disk. Lookups are case-insensitive over the host's
// case-sensitive names; only host names that are valid 8.3 names exist for
// DOS; new names are created in upper case. No path leaves the folder: `..`
// is handled before a path gets here, every host path is resolved by
// descriptors from the folder's own, and a symlink whose target lies outside
// the folder (or that leads nowhere) does not exist for DOS. A file opened
// for output that has other hard links is replaced, never written through.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/ending.h"
#include "platform/drives/dos_name.h"
#include "platform/folder/folder_volume.h"
#include "platform/hostio/host_io.h"

namespace trv::platform::dos {

namespace fs = std::filesystem;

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
      const std::size_t wanted = size - result.count;
      ssize_t got =
          ::pread(fd_, bytes + result.count, wanted, static_cast<off_t>(position + result.count));
      if (got < 0 && errno == EINTR) continue;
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
int OpenBeneath(int dir, const std::string& path, int flags, bool no_symlinks = false) {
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

// Invariant: every host path is resolved from a descriptor of the drive's
// folder, one name at a time (openat with O_NOFOLLOW), and every change is
// made relative to the descriptor of the folder that holds it (mkdirat,
// openat, unlinkat, renameat): a folder swapped for a symlink between a
// look and a use is never followed out. A symlink is followed only by
// openat2 with RESOLVE_BENEATH from the drive's folder, so one that stays
// inside works and one that leads out does not exist for DOS, at any moment.
class HostVolume : public Volume {
 public:
  HostVolume(const fs::path& root, bool write_protected, bool removable)
      : root_(root), write_protected_(write_protected), removable_(removable) {
    std::error_code error;
    real_root_ = fs::canonical(root_, error);
    if (error) real_root_ = root_;
    // A floppy folder is the disk from the moment it enters the drive: it
    // is opened now, by its path, and never again. A folder swapped in at
    // that path, or this one renamed, changes nothing; this one removed is
    // a disk taken out.
    if (removable_) {
      kept_root_ = Fd(OpenWithoutSymlinks(root_.string(), O_RDONLY | O_DIRECTORY));
      if (!kept_root_) insert_errno_ = errno;
    }
  }

  int Lookup(const DosParts& path, DosDirEntry& entry) override {
    const Fd* root_fd = nullptr;
    if (!OpenRoot(root_fd)) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    if (path.empty()) {
      struct stat info {};
      if (::fstat(root.get(), &info) != 0) ThrowCritical(kIoError);
      entry = DosDirEntry{};
      entry.attributes = dosattr::kDirectory;
      entry.stamp = StampFromTime(info.st_mtime);
      return doserr::kNone;
    }
    Dir parent;
    if (WalkParent(root, path, parent) != 0) return doserr::kPathNotFound;
    std::optional<Found> found = FindChild(root, parent, path.back());
    if (!found) return doserr::kFileNotFound;
    entry = found->entry;
    return doserr::kNone;
  }

  int List(const DosParts& dir, std::vector<DosDirEntry>& entries) override {
    const Fd* root_fd = nullptr;
    if (!OpenRoot(root_fd)) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    Dir folder;
    if (Walk(root, dir, dir.size(), folder) != 0) return doserr::kPathNotFound;
    std::map<std::string, Found> children;
    ScanDir(root, folder, children);
    entries.clear();
    // Host folders have no order of their own that DOS would see; names in
    // sorted order keep every run the same.
    for (auto& [name, found] : children) entries.push_back(found.entry);
    return doserr::kNone;
  }

  int MakeDir(const DosParts& path) override {
    const Fd* root_fd = nullptr;
    Dir parent;
    if (OpenParent(path, root_fd, parent) != 0) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    if (FindChild(root, parent, path.back()) || Taken(parent, path.back())) {
      return doserr::kAccessDenied;
    }
    if (write_protected_) ThrowCritical(kWriteProtected);
    if (::mkdirat(parent.get(), path.back().c_str(), 0777) != 0) return MapErrno(errno);
    return doserr::kNone;
  }

  int Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file) override {
    const Fd* root_fd = nullptr;
    Dir parent;
    if (OpenParent(path, root_fd, parent) != 0) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    std::optional<Found> found = FindChild(root, parent, path.back());
    if (found && (found->entry.attributes & dosattr::kDirectory)) return doserr::kAccessDenied;
    const bool create =
        mode == DosOpenMode::kCreate || (!found && mode == DosOpenMode::kReadWriteCreate);
    if (!found && !create) return doserr::kFileNotFound;
    if (!found && Taken(parent, path.back())) return doserr::kAccessDenied;
    if (create && write_protected_) ThrowCritical(kWriteProtected);

    Fd fd;
    if (found) {
      // On a write-protected disk a file opens for writing; its first write fails.
      const bool output = mode != DosOpenMode::kRead && !write_protected_;
      int error = OpenExisting(root, parent, found->host_name, output, fd);
      if (error != 0) return error;
      if (output) {
        error = ReplaceIfLinked(parent, found->host_name, mode == DosOpenMode::kCreate, fd);
        if (error != 0) return error;
      }
    } else {
      // A new name, in upper case; never through a host entry that DOS
      // does not see (a symlink leading out, a special file).
      fd = Fd(::openat(parent.get(), path.back().c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!fd) return errno == EEXIST ? doserr::kAccessDenied : MapErrno(errno);
    }
    file = std::make_unique<HostFile>(fd.Release(), write_protected_);
    return doserr::kNone;
  }

  int Delete(const DosParts& path) override {
    const Fd* root_fd = nullptr;
    Dir parent;
    if (OpenParent(path, root_fd, parent) != 0) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    std::optional<Found> found = FindChild(root, parent, path.back());
    if (!found) return doserr::kFileNotFound;
    if (found->entry.attributes & dosattr::kDirectory) return doserr::kAccessDenied;
    if (write_protected_) ThrowCritical(kWriteProtected);
    // unlinkat removes the name itself: a symlink, never what it leads to.
    if (::unlinkat(parent.get(), found->host_name.c_str(), 0) != 0) return MapErrno(errno);
    return doserr::kNone;
  }

  std::uint64_t FreeBytes() override {
    const Fd* root_fd = nullptr;
    if (!OpenRoot(root_fd)) return 0;
    const Fd& root = *root_fd;
    struct statvfs info {};
    if (::fstatvfs(root.get(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

 private:
  // An open folder of the drive and its host path from the drive's folder
  // ("" for the drive's folder itself), by which a symlink in it is
  // resolved beneath the drive's folder.
  struct Dir {
    int get() const { return owned ? owned.get() : borrowed; }
    // The names of the folder, read from its start: a descriptor just
    // opened is read without a seek back; the drive's folder, kept open
    // between calls, always seeks.
    std::vector<std::string> Names() const {
      const bool rewind = listed || !owned;
      listed = true;
      return HostNames(get(), rewind);
    }
    // Moves on to folder `fd`, at `path` below the drive's folder.
    void Enter(Fd fd, std::string path) {
      owned = std::move(fd);
      listed = false;
      relative = std::move(path);
    }
    Fd owned;           // a folder below the drive's folder
    int borrowed = -1;  // the drive's folder itself
    std::string relative;
    mutable bool listed = false;  // `owned` has been read from
  };
  struct Found {
    std::string host_name;  // the name in its folder
    DosDirEntry entry;
  };

  static std::string Join(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
  }

  // The drive's folder. A fixed drive's is opened at its first use and
  // kept (a missing folder is a missing path). A floppy's was opened when
  // it entered the drive; one that could not be opened then, or that has
  // been removed since (no link left to it), is out of the drive: "Disk
  // not ready", as a drive with no disk.
  bool OpenRoot(const Fd*& root) {
    if (removable_) {
      if (!kept_root_) ThrowCritical(insert_errno_ == EIO ? kIoError : kNotReady);
      struct stat info {};
      if (::fstat(kept_root_.get(), &info) != 0) ThrowCritical(kIoError);
      if (info.st_nlink == 0) ThrowCritical(kNotReady);
      root = &kept_root_;
      return true;
    }
    if (!kept_root_) {
      kept_root_ = Fd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!kept_root_) {
        if (errno == EIO) ThrowCritical(kIoError);
        return false;
      }
    }
    root = &kept_root_;
    return true;
  }

  // Follows host entry `name` of folder `dir`, a symlink, beneath the
  // drive's folder with `flags`: a link with a relative target in one
  // openat2; one with an absolute target only when that target names a
  // place in the drive's folder. -1 when it leads out or nowhere (or the
  // kernel has no openat2: symlinks then do not exist for DOS).
  int FollowInside(const Fd& root, const Dir& dir, const std::string& name, int flags) const {
    const std::string relative = Join(dir.relative, name);
    int fd = OpenBeneath(root.get(), relative, flags);
    if (fd >= 0 || errno != EXDEV) return fd;
    char target[4096];
    const ssize_t length = ::readlinkat(dir.get(), name.c_str(), target, sizeof target - 1);
    if (length <= 0 || target[0] != '/') return -1;
    const std::string absolute(target, static_cast<std::size_t>(length));
    const std::string prefix = real_root_.string() + "/";
    if (absolute.compare(0, prefix.size(), prefix) != 0) return -1;
    return OpenBeneath(root.get(), absolute.substr(prefix.size()), flags);
  }

  // The entry for host entry `name` of folder `dir` as DOS sees it, or
  // nothing. One fstatat when it is no symlink; a symlink is looked at
  // through FollowInside.
  std::optional<DosDirEntry> EntryAt(const Fd& root, const Dir& dir, const std::string& name,
                                     const std::string& dos_name) const {
    struct stat info {};
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(info.st_mode)) {
      Fd target(FollowInside(root, dir, name, O_PATH | O_CLOEXEC));
      if (!target || ::fstat(target.get(), &info) != 0) return std::nullopt;
    }
    DosDirEntry entry;
    entry.name = dos_name;
    entry.stamp = StampFromTime(info.st_mtime);
    if (S_ISDIR(info.st_mode)) {
      entry.attributes = dosattr::kDirectory;
    } else if (S_ISREG(info.st_mode)) {
      entry.attributes = dosattr::kArchive;
      entry.size =
          info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
    } else {
      return std::nullopt;  // devices, pipes, sockets are no DOS files
    }
    return entry;
  }

  // The host names in folder `dir` that fold to DOS name `dos_name` other
  // than `dos_name` itself, in byte order. Only the names are read (one
  // pass over the directory); nothing is stat'ed here.
  static std::vector<std::string> OtherSpellings(const Dir& dir, const std::string& dos_name) {
    std::vector<std::string> names;
    for (std::string& host_name : dir.Names()) {
      // A name folds to `dos_name` only if it is as long, or one longer
      // with a trailing dot ("NAME." is "NAME"): most names are passed
      // over without building their DOS form.
      if (host_name.size() != dos_name.size() && host_name.size() != dos_name.size() + 1) continue;
      if (host_name == dos_name) continue;
      if (NormalName(host_name) == dos_name) names.push_back(std::move(host_name));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Whether any host entry of folder `dir` has a name that folds to DOS
  // name `dos_name`, whatever its case, its kind or where it leads: a
  // symlink out of the drive, a dangling one or a special file does not
  // exist for DOS, but a new entry beside it would give the folder two
  // names that DOS sees as one. So such a name is taken: making it is
  // "Access denied", as it is where the upper-case name itself stands.
  static bool Taken(const Dir& dir, const std::string& dos_name) {
    struct stat info {};
    if (::fstatat(dir.get(), dos_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return true;
    return !OtherSpellings(dir, dos_name).empty();
  }

  // Every DOS-visible child of folder `dir`, by DOS name. When two host
  // names fold to one DOS name, the one already in upper case wins, then the
  // first in byte order.
  void ScanDir(const Fd& root, const Dir& dir, std::map<std::string, Found>& children) const {
    std::map<std::string, std::vector<std::string>> candidates;
    for (std::string& host_name : dir.Names()) {
      if (auto dos_name = NormalName(host_name))
        candidates[*dos_name].push_back(std::move(host_name));
    }
    for (auto& [dos_name, host_names] : candidates) {
      std::sort(host_names.begin(), host_names.end());
      auto exact = std::find(host_names.begin(), host_names.end(), dos_name);
      if (exact != host_names.end()) std::rotate(host_names.begin(), exact, exact + 1);
      for (const auto& host_name : host_names) {
        if (auto entry = EntryAt(root, dir, host_name, dos_name)) {
          children[dos_name] = Found{host_name, *entry};
          break;
        }
      }
    }
  }

  // The child of folder `dir` that DOS name `dos_name` names, as ScanDir
  // would pick it: the exact upper-case host name when DOS sees it (one
  // fstatat, the usual case), else the first in byte order of the other
  // host names that fold to it and that DOS sees.
  std::optional<Found> FindChild(const Fd& root, const Dir& dir,
                                 const std::string& dos_name) const {
    if (auto entry = EntryAt(root, dir, dos_name, dos_name)) return Found{dos_name, *entry};
    for (const std::string& host_name : OtherSpellings(dir, dos_name)) {
      if (auto entry = EntryAt(root, dir, host_name, dos_name)) return Found{host_name, *entry};
    }
    return std::nullopt;
  }

  // The folder that the first `count` names of `path` lead to, opened one
  // name at a time: 0, 2 when the last of them is missing, 3 when a folder
  // on the way is (or is no folder, or was swapped for something that leads
  // out).
  int Walk(const Fd& root, const DosParts& path, std::size_t count, Dir& dir) const {
    dir.Enter(Fd(), "");
    dir.borrowed = root.get();
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (count >= 2) {
      // The usual case first, in one call: every folder on the way named in
      // upper case and none a symlink, which is what FindChild would pick.
      std::string relative;
      for (std::size_t i = 0; i < count; ++i) relative = Join(relative, path[i]);
      Fd all(OpenBeneath(root.get(), relative, flags, /*no_symlinks=*/true));
      if (all) {
        dir.Enter(std::move(all), std::move(relative));
        return doserr::kNone;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      // The usual case first, in one call: the name in upper case is a
      // folder (no symlink), which is what FindChild would pick.
      Fd exact(::openat(dir.get(), path[i].c_str(), flags | O_NOFOLLOW));
      if (exact) {
        dir.Enter(std::move(exact), Join(dir.relative, path[i]));
        continue;
      }
      std::optional<Found> found = FindChild(root, dir, path[i]);
      if (!found) return i + 1 == count ? doserr::kFileNotFound : doserr::kPathNotFound;
      if (!(found->entry.attributes & dosattr::kDirectory)) return doserr::kPathNotFound;
      Fd next(::openat(dir.get(), found->host_name.c_str(), flags | O_NOFOLLOW));
      if (!next && errno == ELOOP) next = Fd(FollowInside(root, dir, found->host_name, flags));
      if (!next) return doserr::kPathNotFound;
      dir.Enter(std::move(next), Join(dir.relative, found->host_name));
    }
    return doserr::kNone;
  }

  // The folder that holds the last name of `path`: 0 or 3.
  int WalkParent(const Fd& root, const DosParts& path, Dir& parent) const {
    return Walk(root, path, path.size() - 1, parent) == 0 ? doserr::kNone : doserr::kPathNotFound;
  }

  // The drive's folder and the folder that holds the last name of `path`:
  // 0 or 3.
  int OpenParent(const DosParts& path, const Fd*& root, Dir& parent) {
    if (!OpenRoot(root)) return doserr::kPathNotFound;
    return WalkParent(*root, path, parent);
  }

  // Opens existing file `name` of folder `dir`, for reading and writing
  // when `output`. Never blocks on a FIFO swapped in meanwhile; anything
  // that is no regular file by now is not there.
  int OpenExisting(const Fd& root, const Dir& dir, const std::string& name, bool output,
                   Fd& fd) const {
    const int flags = (output ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    fd = Fd(::openat(dir.get(), name.c_str(), flags | O_NOFOLLOW));
    if (!fd && errno == ELOOP) fd = Fd(FollowInside(root, dir, name, flags));
    if (!fd) return errno == ELOOP || errno == EXDEV ? doserr::kFileNotFound : MapErrno(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return doserr::kFileNotFound;
    // O_NONBLOCK stays: it changes nothing for a regular file.
    return doserr::kNone;
  }

  // A file opened for output that has other names (hard links) is not
  // written through, which would change it under every name: a new file
  // takes its name (renamed over it in its folder), with its bytes unless
  // `truncate`, and `fd` becomes the new file's. Otherwise `truncate` cuts
  // the file to length 0.
  int ReplaceIfLinked(const Dir& dir, const std::string& name, bool truncate, Fd& fd) const {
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
      fresh = Fd(::openat(dir.get(), temp.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!fresh && errno != EEXIST) return MapErrno(errno);
    }
    if (!fresh) return doserr::kAccessDenied;
    auto give_up = [&](int error) {
      ::unlinkat(dir.get(), temp.c_str(), 0);
      return error;
    };
    ::fchmod(fresh.get(), info.st_mode & 07777);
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
          return give_up(errno == ENOSPC || errno == EFBIG || errno == EDQUOT
                             ? doserr::kAccessDenied
                             : MapErrno(errno));
        }
        at += got;
      }
    }
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
      return give_up(MapErrno(errno));
    }
    fd = std::move(fresh);
    return doserr::kNone;
  }

  fs::path root_;
  fs::path real_root_;
  bool write_protected_;
  bool removable_;
  Fd kept_root_;          // the drive's folder, once opened
  int insert_errno_ = 0;  // why a floppy folder could not be opened as it entered the drive
};

}  // namespace

std::shared_ptr<Volume> MakeHostVolume(const fs::path& root, bool write_protected, bool removable) {
  return std::make_shared<HostVolume>(root, write_protected, removable);
}

}  // namespace trv::platform::dos
