// A host folder as a DOS disk. Lookups are case-insensitive over the host's
// case-sensitive names; only host names that are valid 8.3 names exist for
// DOS; new names are created in upper case. No path leaves the folder: `..`
// is handled before a path gets here, and every host path is resolved by
// descriptors from the folder's own (folder_tree.h). A file opened for
// output that has other hard links is replaced, never written through
// (folder_file.h).
#include "platform/folder/folder_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <utility>

#include "platform/drives/dos_name.h"
#include "platform/folder/folder_file.h"
#include "platform/folder/folder_tree.h"

namespace trv::platform::dos {
namespace {

namespace fs = std::filesystem;

class HostVolume : public Volume {
 public:
  HostVolume(const fs::path& root, bool write_protected, bool removable)
      : tree_(root, removable), write_protected_(write_protected) {}

  int Lookup(const DosParts& path, DosDirEntry& entry) override {
    const Fd* root_fd = nullptr;
    if (!tree_.OpenRoot(root_fd)) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    if (path.empty()) {
      struct stat info {};
      if (::fstat(root.get(), &info) != 0) ThrowCritical(kIoError);
      entry = DosDirEntry{};
      entry.attributes = dosattr::kDirectory;
      entry.stamp = StampFromTime(info.st_mtime);
      return doserr::kNone;
    }
    FolderTree::Dir parent;
    if (tree_.WalkParent(root, path, parent) != 0) return doserr::kPathNotFound;
    std::optional<FolderTree::Found> found = tree_.FindChild(root, parent, path.back());
    if (!found) return doserr::kFileNotFound;
    entry = found->entry;
    return doserr::kNone;
  }

  int List(const DosParts& dir, std::vector<DosDirEntry>& entries) override {
    const Fd* root_fd = nullptr;
    if (!tree_.OpenRoot(root_fd)) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    FolderTree::Dir folder;
    if (tree_.Walk(root, dir, dir.size(), folder) != 0) return doserr::kPathNotFound;
    std::map<std::string, FolderTree::Found> children;
    tree_.ScanDir(root, folder, children);
    entries.clear();
    // Host folders have no order of their own that DOS would see; names in
    // sorted order keep every run the same.
    for (auto& [name, found] : children) entries.push_back(found.entry);
    return doserr::kNone;
  }

  int MakeDir(const DosParts& path) override {
    const Fd* root_fd = nullptr;
    FolderTree::Dir parent;
    if (tree_.OpenParent(path, root_fd, parent) != 0) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    bool taken = false;
    if (tree_.FindChild(root, parent, path.back(), &taken) || taken) {
      return doserr::kAccessDenied;
    }
    if (write_protected_) ThrowCritical(kWriteProtected);
    if (::mkdirat(parent.get(), path.back().c_str(), 0777) != 0) return MapErrno(errno);
    return doserr::kNone;
  }

  int Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file) override {
    const Fd* root_fd = nullptr;
    FolderTree::Dir parent;
    if (tree_.OpenParent(path, root_fd, parent) != 0) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    bool taken = false;
    std::optional<FolderTree::Found> found = tree_.FindChild(root, parent, path.back(), &taken);
    if (found && (found->entry.attributes & dosattr::kDirectory)) return doserr::kAccessDenied;
    const bool create =
        mode == DosOpenMode::kCreate || (!found && mode == DosOpenMode::kReadWriteCreate);
    if (!found && !create) return doserr::kFileNotFound;
    if (!found && taken) return doserr::kAccessDenied;
    if (create && write_protected_) ThrowCritical(kWriteProtected);

    Fd fd;
    if (found) {
      // On a write-protected disk a file opens for writing; its first write fails.
      const bool output = mode != DosOpenMode::kRead && !write_protected_;
      int error = tree_.OpenExisting(root, parent, found->host_name, output, fd);
      if (error != 0) return error;
      if (output) {
        error = ReplaceIfLinked(parent.get(), found->host_name, mode == DosOpenMode::kCreate, fd);
        if (error != 0) return error;
      }
    } else {
      // A new name, in upper case; never through a host entry that DOS
      // does not see (a symlink leading out, a special file).
      fd = Fd(::openat(parent.get(), path.back().c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (!fd) return errno == EEXIST ? doserr::kAccessDenied : MapErrno(errno);
    }
    file = MakeFolderFile(std::move(fd), write_protected_);
    return doserr::kNone;
  }

  int Delete(const DosParts& path) override {
    const Fd* root_fd = nullptr;
    FolderTree::Dir parent;
    if (tree_.OpenParent(path, root_fd, parent) != 0) return doserr::kPathNotFound;
    const Fd& root = *root_fd;
    std::optional<FolderTree::Found> found = tree_.FindChild(root, parent, path.back());
    if (!found) return doserr::kFileNotFound;
    if (found->entry.attributes & dosattr::kDirectory) return doserr::kAccessDenied;
    if (write_protected_) ThrowCritical(kWriteProtected);
    // unlinkat removes the name itself: a symlink, never what it leads to.
    if (::unlinkat(parent.get(), found->host_name.c_str(), 0) != 0) return MapErrno(errno);
    return doserr::kNone;
  }

  std::uint64_t FreeBytes() override {
    const Fd* root_fd = nullptr;
    if (!tree_.OpenRoot(root_fd)) return 0;
    const Fd& root = *root_fd;
    struct statvfs info {};
    if (::fstatvfs(root.get(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  }

 private:
  FolderTree tree_;
  bool write_protected_;
};

}  // namespace

std::shared_ptr<Volume> MakeHostVolume(const fs::path& root, bool write_protected, bool removable) {
  return std::make_shared<HostVolume>(root, write_protected, removable);
}

}  // namespace trv::platform::dos
