// A drive's folder and the DOS names beneath it. Invariant: every host path
// is resolved from a descriptor of the drive's folder, one name at a time
// (openat with O_NOFOLLOW), and every change is made relative to the
// descriptor of the folder that holds it (mkdirat, openat, unlinkat,
// renameat): a folder swapped for a symlink between a look and a use is
// never followed out. A symlink is followed only by openat2 with
// RESOLVE_BENEATH from the drive's folder, so one that stays inside works
// and one that leads out does not exist for DOS, at any moment.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder/folder_io.h"
#include "platform/volume.h"

namespace trv::platform::dos {

class FolderTree {
 public:
  // `removable` (a floppy disk): the folder is opened now, by `root` with no
  // symlink followed, and held from then on; a fixed drive's at its first
  // use.
  FolderTree(const std::filesystem::path& root, bool removable);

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

  // The drive's folder. A fixed drive's is opened at its first use and
  // kept (a missing folder is a missing path). A floppy's was opened when
  // it entered the drive; one that could not be opened then, or that has
  // been removed since (no link left to it), is out of the drive: "Disk
  // not ready", as a drive with no disk.
  bool OpenRoot(const Fd*& root);

  // Every DOS-visible child of folder `dir`, by DOS name. When two host
  // names fold to one DOS name, the one already in upper case wins, then the
  // first in byte order.
  void ScanDir(const Fd& root, const Dir& dir, std::map<std::string, Found>& children) const;

  // The child of folder `dir` that DOS name `dos_name` names, as ScanDir
  // would pick it: the exact upper-case host name when DOS sees it (one
  // fstatat, the usual case), else the first in byte order of the other
  // host names that fold to it and that DOS sees. `taken`, when given, is
  // whether any host entry of `dir` has a name that folds to `dos_name`,
  // whatever its case, its kind or where it leads: a symlink out of the
  // drive, a dangling one or a special file does not exist for DOS, but a
  // new entry beside it would give the folder two names that DOS sees as
  // one. So such a name is taken: making it is "Access denied", as it is
  // where the upper-case name itself stands. Found in the same one pass
  // over the folder's names.
  std::optional<Found> FindChild(const Fd& root, const Dir& dir, const std::string& dos_name,
                                 bool* taken = nullptr) const;

  // The folder that the first `count` names of `path` lead to, opened one
  // name at a time: 0, 2 when the last of them is missing, 3 when a folder
  // on the way is (or is no folder, or was swapped for something that leads
  // out).
  int Walk(const Fd& root, const DosParts& path, std::size_t count, Dir& dir) const;

  // The folder that holds the last name of `path`: 0 or 3.
  int WalkParent(const Fd& root, const DosParts& path, Dir& parent) const;

  // The drive's folder and the folder that holds the last name of `path`:
  // 0 or 3.
  int OpenParent(const DosParts& path, const Fd*& root, Dir& parent);

  // Opens existing file `name` of folder `dir`, for reading and writing
  // when `output`. Never blocks on a FIFO swapped in meanwhile; anything
  // that is no regular file by now is not there.
  int OpenExisting(const Fd& root, const Dir& dir, const std::string& name, bool output,
                   Fd& fd) const;

 private:
  static std::string Join(const std::string& relative, const std::string& name);

  // Follows host entry `name` of folder `dir`, a symlink, beneath the
  // drive's folder with `flags`: a link with a relative target in one
  // openat2; one with an absolute target only when that target names a
  // place in the drive's folder. -1 when it leads out or nowhere (or the
  // kernel has no openat2: symlinks then do not exist for DOS).
  int FollowInside(const Fd& root, const Dir& dir, const std::string& name, int flags) const;

  // The entry for host entry `name` of folder `dir` as DOS sees it, or
  // nothing. One fstatat when it is no symlink; a symlink is looked at
  // through FollowInside.
  std::optional<DosDirEntry> EntryAt(const Fd& root, const Dir& dir, const std::string& name,
                                     const std::string& dos_name, bool* present = nullptr) const;

  // The host names in folder `dir` that fold to DOS name `dos_name` other
  // than `dos_name` itself, in byte order. Only the names are read (one
  // pass over the directory); nothing is stat'ed here.
  static std::vector<std::string> OtherSpellings(const Dir& dir, const std::string& dos_name);

  std::filesystem::path root_;
  std::filesystem::path real_root_;
  bool removable_;
  Fd kept_root_;          // the drive's folder, once opened
  int insert_errno_ = 0;  // why a floppy folder could not be opened as it entered the drive
};

}  // namespace trv::platform::dos
