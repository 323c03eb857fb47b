// A FAT volume of an image as a drive's disk: the Volume calls mapped onto
// the file system. An image file removed from the host while it is in the
// drive is a disk taken out: "Disk not ready", as for a folder medium whose
// folder is gone (the open image could still be read; DOS would not read a
// disk that is no longer there). Files opened before stay usable.

#include "platform/fat/fat_volume.h"
#include "platform/fat/fat_fs.h"

namespace trv::platform::dos {

namespace {

class ImageVolume : public Volume {
 public:
  explicit ImageVolume(std::shared_ptr<FatFs> fs) : fs_(std::move(fs)) {}

  int Lookup(const DosParts& path, DosDirEntry& entry) override {
    CheckPresent();
    FatEntry found;
    int error = fs_->Lookup(path, found);
    if (error == 0) entry = found.info;
    return error;
  }

  int List(const DosParts& dir, std::vector<DosDirEntry>& entries) override {
    CheckPresent();
    FatEntry found;
    if (fs_->Lookup(dir, found) != 0 || !(found.info.attributes & dosattr::kDirectory)) {
      return doserr::kPathNotFound;
    }
    entries.clear();
    for (auto& child : fs_->List(found.first_cluster)) entries.push_back(std::move(child.info));
    return doserr::kNone;
  }

  int MakeDir(const DosParts& path) override {
    CheckPresent();
    return fs_->MakeDir(path);
  }

  int Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file) override {
    CheckPresent();
    return fs_->Open(path, mode, file);
  }

  int Delete(const DosParts& path) override {
    CheckPresent();
    return fs_->Delete(path);
  }

  std::uint64_t FreeBytes() override {
    CheckPresent();
    return fs_->FreeBytes();
  }

  void Settle() override { fs_->Settle(); }

 private:
  void CheckPresent() const {
    if (fs_->image().Gone()) ThrowCritical(kNotReady);
  }

  std::shared_ptr<FatFs> fs_;
};

}  // namespace

std::shared_ptr<Volume> MakeImageVolume(std::shared_ptr<FatFs> fs) {
  return std::make_shared<ImageVolume>(std::move(fs));
}

}  // namespace trv::platform::dos
