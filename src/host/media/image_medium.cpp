// A FAT disk image as a disk: a superfloppy or a partition of an MBR disk
// (platform/image/image_layout.h) as a fixed drive, written in place and
// locked; a superfloppy as a floppy, read only.
#include <filesystem>

#include "host/media/media.h"
#include "platform/fat/fat_fs.h"
#include "platform/fat/fat_volume.h"
#include "platform/image/image_layout.h"
#include "platform/image/unreadable_volume.h"

namespace trv::host::media {

namespace {

namespace fs = std::filesystem;
using namespace platform::dos;

bool HoldsImage(const fs::file_status& status) { return fs::is_regular_file(status); }

std::shared_ptr<Volume> MakeFixedImage(const MediumSource& source, bool read_only,
                                       ImageFiles& images) {
  std::shared_ptr<ImageSource> image = images.Open(source.path, read_only);
  VolumeSpan span = LocateVolume(*image, source.partition, true);
  images.Claim(*image, span.offset, span.geometry.volume_bytes, span.where);
  auto fat = std::make_shared<FatFs>(image, span, read_only);
  return MakeImageVolume(std::move(fat));
}

std::string ImageFloppyProblem(const fs::path& path) {
  try {
    std::unique_ptr<ImageSource> image = OpenImageFile(path);
    LocateVolume(*image, 0, false);
  } catch (const std::invalid_argument& why) {
    return why.what();
  }
  return {};
}

std::shared_ptr<Volume> MakeImageFloppy(const fs::path& resolved) {
  try {
    std::shared_ptr<ImageSource> image = OpenImageFile(resolved, /*resolved=*/true);
    VolumeSpan span = LocateVolume(*image, 0, false);
    return MakeImageVolume(std::make_shared<FatFs>(image, span, true));
  } catch (const MissingMedium&) {
    // The image was there when it was mounted and is gone now (or a symlink
    // stands in its place): no disk in the drive, as when a folder disk's
    // folder is gone.
    return MakeUnreadableVolume(kNotReady);
  } catch (const UnknownMedium&) {
    // The image was fine when it was mounted; now its boot sector is no
    // FAT one: a disk of a kind the drive cannot read.
    return MakeUnreadableVolume(kUnknownMedium);
  } catch (const std::invalid_argument&) {
    // The image was fine when it was mounted; now it cannot be read.
    return MakeUnreadableVolume(kIoError);
  }
}

}  // namespace

extern const MediumKind kImageMedium = {"disk image",   HoldsImage,         true,
                                        MakeFixedImage, ImageFloppyProblem, MakeImageFloppy};

}  // namespace trv::host::media
