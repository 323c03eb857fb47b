// A FAT floppy image in a drive: a write-protected disk. Reading works as
// on DOS; anything that would write to the disk is the critical error of a
// write-protected disk, raised where DOS raises it (after the checks that
// need no write: a missing file is still "file not found").
#include <algorithm>
#include <system_error>

#include "platform/dos/fat_image.h"
#include "platform/dos/volume.h"

namespace trv::platform::dos {

namespace {

class ImageFile : public VolumeFile {
 public:
  ImageFile(std::shared_ptr<FatImage> image, const FatImage::Entry& entry)
      : image_(std::move(image)), chain_(image_->Chain(entry.first_cluster)), entry_(entry) {}

  DosResult Read(void* data, std::size_t size) override {
    DosResult result;
    std::uint64_t size_bytes = entry_.info.size;
    if (position_ >= size_bytes) return result;
    result.count = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_bytes - position_));
    image_->ReadChainBytes(chain_, position_, data, result.count);
    position_ += result.count;
    return result;
  }
  DosResult Write(const void*, std::size_t) override { ThrowCritical(kWriteProtected); }
  int Seek(std::uint32_t position) override {
    position_ = position;
    return doserr::kNone;
  }
  DosStamp GetStamp() override { return entry_.info.stamp; }
  int SetStamp(DosStamp) override { ThrowCritical(kWriteProtected); }
  int Close() override { return doserr::kNone; }

 private:
  std::shared_ptr<FatImage> image_;
  std::vector<std::uint32_t> chain_;
  FatImage::Entry entry_;
  std::uint64_t position_ = 0;
};

class ImageVolume : public Volume {
 public:
  ImageVolume(std::shared_ptr<FatImage> image, std::filesystem::path file)
      : image_(std::move(image)), file_(std::move(file)) {}

  int Lookup(const DosParts& path, DosDirEntry& entry) override {
    CheckPresent();
    FatImage::Entry found;
    int error = image_->Lookup(path, found);
    if (error == 0) entry = found.info;
    return error;
  }

  int List(const DosParts& dir, std::vector<DosDirEntry>& entries) override {
    CheckPresent();
    FatImage::Entry found;
    if (image_->Lookup(dir, found) != 0 || !(found.info.attributes & dosattr::kDirectory)) {
      return doserr::kPathNotFound;
    }
    entries.clear();
    for (auto& child : image_->ListDirectory(found.first_cluster)) entries.push_back(child.info);
    return doserr::kNone;
  }

  int MakeDir(const DosParts& path) override {
    CheckPresent();
    int error = CheckParent(path);
    if (error != 0) return error;
    FatImage::Entry found;
    if (image_->Lookup(path, found) == 0) return doserr::kAccessDenied;
    ThrowCritical(kWriteProtected);
  }

  int Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file) override {
    CheckPresent();
    int error = CheckParent(path);
    if (error != 0) return error;
    FatImage::Entry found;
    error = image_->Lookup(path, found);
    if (error == 0 && (found.info.attributes & dosattr::kDirectory)) return doserr::kAccessDenied;
    if (mode == DosOpenMode::kCreate) ThrowCritical(kWriteProtected);
    if (error != 0) {
      if (mode == DosOpenMode::kReadWriteCreate) ThrowCritical(kWriteProtected);
      return error;
    }
    file = std::make_unique<ImageFile>(image_, found);
    return doserr::kNone;
  }

  int Delete(const DosParts& path) override {
    CheckPresent();
    FatImage::Entry found;
    int error = image_->Lookup(path, found);
    if (error != 0) return error;
    if (found.info.attributes & dosattr::kDirectory) return doserr::kAccessDenied;
    ThrowCritical(kWriteProtected);
  }

  std::uint64_t FreeBytes() override {
    CheckPresent();
    return image_->FreeBytes();
  }

 private:
  // An image file removed from the host while it is in the drive is a disk
  // taken out: "Disk not ready", as for a folder medium whose folder is
  // gone. (The open image could still be read; DOS would not read a disk
  // that is no longer there.) Files opened before stay readable, as on a
  // folder medium.
  void CheckPresent() const {
    std::error_code error;
    if (std::filesystem::status(file_, error).type() == std::filesystem::file_type::not_found) {
      ThrowCritical(kNotReady);
    }
  }

  int CheckParent(const DosParts& path) {
    FatImage::Entry parent;
    DosParts dir(path.begin(), path.end() - 1);
    if (image_->Lookup(dir, parent) != 0 || !(parent.info.attributes & dosattr::kDirectory)) {
      return doserr::kPathNotFound;
    }
    return doserr::kNone;
  }

  std::shared_ptr<FatImage> image_;
  std::filesystem::path file_;
};

}  // namespace

std::shared_ptr<Volume> MakeImageVolume(const std::filesystem::path& image) {
  return std::make_shared<ImageVolume>(std::make_shared<FatImage>(OpenImageFile(image)), image);
}

}  // namespace trv::platform::dos
