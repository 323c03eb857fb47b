/*
 * Turns DOS names into host entries and open descriptors, starting from one held descriptor of the
 * drive's folder. A caller first gets that root from OpenRoot, lets Walk or WalkParent step down
 * to a folder, then asks ScanDir or FindChild what it holds and OpenExisting for a file. Both
 * lookups judge a host entry through EntryAt, so a listing and a single lookup agree on what DOS
 * sees. Dir carries the current descriptor together with its host path, from which FollowInside
 * resolves a link starting at the root.
 */
#include "platform/folder/folder_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/drives/dos_name.h"
#include "platform/hostio/host_io.h"

namespace trv::platform::dos {

namespace fs = std::filesystem;

FolderTree::FolderTree(const fs::path& root, bool removable) : root_(root), removable_(removable) {
  std::error_code error;
  // Needed only to recognise absolute link targets in FollowInside; when it cannot be resolved,
  // the path as given serves for that comparison.
  real_root_ = fs::canonical(root_, error);
  if (error) real_root_ = root_;
  // A floppy folder is the disk from the moment it enters the drive: it is
  // opened now, by its path, and never again. A folder swapped in at that
  // path, or this one renamed, changes nothing; this one removed is a disk
  // taken out.
  if (removable_) {
    kept_root_ = Fd(OpenWithoutSymlinks(root_.string(), O_RDONLY | O_DIRECTORY));
    // Kept because errno will have changed by the time OpenRoot reports the failure.
    if (!kept_root_) insert_errno_ = errno;
  }
}

std::string FolderTree::Join(const std::string& relative, const std::string& name) {
  // The empty case avoids a leading slash, which would make the path absolute and be refused
  // beneath the root.
  return relative.empty() ? name : relative + "/" + name;
}

bool FolderTree::OpenRoot(const Fd*& root) {
  if (removable_) {
    if (!kept_root_) ThrowCritical(insert_errno_ == EIO ? kIoError : kNotReady);
    struct stat info {};
    if (::fstat(kept_root_.get(), &info) != 0) ThrowCritical(kIoError);
    // A held descriptor still answers fstat after its folder is removed; a link count of 0 is what
    // shows the removal.
    if (info.st_nlink == 0) ThrowCritical(kNotReady);
    root = &kept_root_;
    return true;
  }
  // A failed open leaves `kept_root_` empty, so the next call tries again and finds a folder that
  // has appeared since.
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

int FolderTree::FollowInside(const Fd& root, const Dir& dir, const std::string& name,
                             int flags) const {
  const std::string relative = Join(dir.relative, name);
  // Resolved from the root, not from `dir`, so that a link such as "../B/X.TXT" may climb as long
  // as it stays within the drive.
  int fd = OpenBeneath(root.get(), relative, flags);
  // EXDEV is the refusal of an absolute target or of a climb above the root; other errors are
  // final.
  if (fd >= 0 || errno != EXDEV) return fd;
  char target[4096];
  const ssize_t length = ::readlinkat(dir.get(), name.c_str(), target, sizeof target - 1);
  if (length <= 0 || target[0] != '/') return -1;
  const std::string absolute(target, static_cast<std::size_t>(length));
  // The slash stops a sibling from matching: with root /srv/c, target /srv/c/A/X.TXT leaves
  // "A/X.TXT", while /srv/cd/X.TXT is turned away. The remainder is again opened beneath the root,
  // so a ".." in it cannot lead out.
  const std::string prefix = real_root_.string() + "/";
  if (absolute.compare(0, prefix.size(), prefix) != 0) return -1;
  return OpenBeneath(root.get(), absolute.substr(prefix.size()), flags);
}

std::optional<DosDirEntry> FolderTree::EntryAt(const Fd& root, const Dir& dir,
                                               const std::string& name, const std::string& dos_name,
                                               bool* present) const {
  struct stat info {};
  if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  // Set before any link is followed or kind checked, so an entry hidden from DOS still counts as
  // occupying its name.
  if (present != nullptr) *present = true;
  if (S_ISLNK(info.st_mode)) {
    // O_PATH gets a descriptor good enough for fstat without opening the target itself, so a FIFO
    // or device behind the link is not set off.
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
    // The DOS size has 32 bits: a 5 GiB file is shown as 4294967295 bytes, not as the 1 GiB that
    // truncation would give.
    entry.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
  } else {
    return std::nullopt;  // devices, pipes, sockets are no DOS files
  }
  return entry;
}

std::vector<std::string> FolderTree::OtherSpellings(const Dir& dir, const std::string& dos_name) {
  std::vector<std::string> names;
  for (std::string& host_name : dir.Names()) {
    // A name folds to `dos_name` only if it is as long, or one longer
    // with a trailing dot ("NAME." is "NAME"): most names are passed
    // over without building their DOS form.
    if (host_name.size() != dos_name.size() && host_name.size() != dos_name.size() + 1) continue;
    // FindChild has already tried this spelling by the time it asks for the others.
    if (host_name == dos_name) continue;
    if (NormalName(host_name) == dos_name) names.push_back(std::move(host_name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void FolderTree::ScanDir(const Fd& root, const Dir& dir,
                         std::map<std::string, Found>& children) const {
  std::map<std::string, std::vector<std::string>> candidates;
  for (std::string& host_name : dir.Names()) {
    if (auto dos_name = NormalName(host_name))
      candidates[*dos_name].push_back(std::move(host_name));
  }
  for (auto& [dos_name, host_names] : candidates) {
    std::sort(host_names.begin(), host_names.end());
    auto exact = std::find(host_names.begin(), host_names.end(), dos_name);
    // Moves the exact name to the front and keeps the rest in byte order, matching the order
    // FindChild tries.
    if (exact != host_names.end()) std::rotate(host_names.begin(), exact, exact + 1);
    for (const auto& host_name : host_names) {
      if (auto entry = EntryAt(root, dir, host_name, dos_name)) {
        // The first candidate that DOS can see wins, so a dangling link README.TXT gives way to a
        // regular file readme.txt.
        children[dos_name] = Found{host_name, *entry};
        break;
      }
    }
  }
}

std::optional<FolderTree::Found> FolderTree::FindChild(const Fd& root, const Dir& dir,
                                                       const std::string& dos_name,
                                                       bool* taken) const {
  bool present = false;
  if (auto entry = EntryAt(root, dir, dos_name, dos_name, &present)) {
    if (taken != nullptr) *taken = true;
    return Found{dos_name, *entry};
  }
  const std::vector<std::string> others = OtherSpellings(dir, dos_name);
  // `present` covers an exact name that exists but that EntryAt rejected.
  if (taken != nullptr) *taken = present || !others.empty();
  for (const std::string& host_name : others) {
    if (auto entry = EntryAt(root, dir, host_name, dos_name)) return Found{host_name, *entry};
  }
  return std::nullopt;
}

int FolderTree::Walk(const Fd& root, const DosParts& path, std::size_t count, Dir& dir) const {
  // With nothing owned, `get()` falls back to the borrowed root, so a `count` of 0 succeeds with
  // the drive's folder itself.
  dir.Enter(Fd(), "");
  dir.borrowed = root.get();
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // For a single name the loop below already needs just one call. Any failure here, a missing
  // openat2 included, falls through to that loop, which finds other spellings and the right error
  // code.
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
    // For A\B\C with `count` 3, a missing B gives path not found and a missing C gives file not
    // found.
    if (!found) return i + 1 == count ? doserr::kFileNotFound : doserr::kPathNotFound;
    if (!(found->entry.attributes & dosattr::kDirectory)) return doserr::kPathNotFound;
    Fd next(::openat(dir.get(), found->host_name.c_str(), flags | O_NOFOLLOW));
    if (!next && errno == ELOOP) next = Fd(FollowInside(root, dir, found->host_name, flags));
    if (!next) return doserr::kPathNotFound;
    // The host's spelling is recorded, not the DOS one, since later links are resolved by this
    // path on a case-sensitive host.
    dir.Enter(std::move(next), Join(dir.relative, found->host_name));
  }
  return doserr::kNone;
}

int FolderTree::WalkParent(const Fd& root, const DosParts& path, Dir& parent) const {
  // `path` must hold at least one name, as the size is unsigned and 0 - 1 would wrap. Either
  // failure of Walk becomes path not found, because here even the last folder walked is only on
  // the way.
  return Walk(root, path, path.size() - 1, parent) == 0 ? doserr::kNone : doserr::kPathNotFound;
}

int FolderTree::OpenParent(const DosParts& path, const Fd*& root, Dir& parent) {
  if (!OpenRoot(root)) return doserr::kPathNotFound;
  return WalkParent(*root, path, parent);
}

int FolderTree::OpenExisting(const Fd& root, const Dir& dir, const std::string& name, bool output,
                             Fd& fd) const {
  const int flags = (output ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd = Fd(::openat(dir.get(), name.c_str(), flags | O_NOFOLLOW));
  if (!fd && errno == ELOOP) fd = Fd(FollowInside(root, dir, name, flags));
  // A link that loops or leads out is reported as missing; MapErrno would turn both errors into
  // access denied.
  if (!fd) return errno == ELOOP || errno == EXDEV ? doserr::kFileNotFound : MapErrno(errno);
  struct stat info {};
  // Checked on the open descriptor, so the file tested is the very one the caller will use,
  // whatever happens to its name.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return doserr::kFileNotFound;
  // O_NONBLOCK stays: it changes nothing for a regular file.
  return doserr::kNone;
}

}  // namespace trv::platform::dos
