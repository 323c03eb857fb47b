#include "platform/image/medium.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/fat/fat_fs.h"
#include "platform/fat/fat_volume.h"
#include "platform/folder/folder_volume.h"
#include "platform/image/image_layout.h"
#include "platform/image/unreadable_volume.h"

namespace trv::platform::dos {

namespace fs = std::filesystem;

MediumSource ParseMediumSource(const std::string& text) {
  MediumSource source{text, 0};
  const std::size_t colon = text.rfind(":p");
  if (colon == std::string::npos || colon + 2 >= text.size() || text.size() - colon > 5)
    return source;
  int number = 0;
  for (std::size_t i = colon + 2; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return source;
    number = number * 10 + (text[i] - '0');
  }
  std::error_code error;
  const fs::path image = text.substr(0, colon);
  if (number < 1 || !fs::is_regular_file(image, error)) return source;
  return {image, number};
}

std::shared_ptr<Volume> MakeFixedMedium(const MediumSource& source, bool read_only,
                                        ImageFiles& images) {
  std::error_code error;
  const fs::file_status status = fs::status(source.path, error);
  if (fs::is_directory(status) && source.partition == 0)
    return MakeHostVolume(source.path, read_only);
  if (!fs::is_regular_file(status)) {
    throw std::invalid_argument(
        source.path.string() +
        (fs::exists(status) ? " is neither a folder nor an image file" : " does not exist"));
  }
  std::shared_ptr<ImageSource> image = images.Open(source.path, read_only);
  try {
    VolumeSpan span = LocateVolume(*image, source.partition, true);
    images.Claim(*image, span.offset, span.geometry.volume_bytes, span.where);
    auto fat = std::make_shared<FatFs>(image, span, read_only);
    return MakeImageVolume(std::move(fat), source.path);
  } catch (const std::invalid_argument& why) {
    throw std::invalid_argument(source.path.string() + " " + why.what());
  }
}

std::string FloppyMediumProblem(const fs::path& source) {
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (fs::is_directory(status)) return {};
  if (!fs::exists(status)) return "does not exist";
  if (!fs::is_regular_file(status)) return "is neither a folder nor an image file";
  try {
    std::unique_ptr<ImageSource> image = OpenImageFile(source);
    LocateVolume(*image, 0, false);
  } catch (const std::invalid_argument& why) {
    return why.what();
  }
  return {};
}

std::shared_ptr<Volume> MakeFloppyMedium(const fs::path& source) {
  std::error_code error;
  struct stat info {};
  // What stands at the path now, without following a symlink: a folder is
  // a folder disk, anything else is read as an image (a symlink swapped in
  // is then no disk).
  if (::lstat(source.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    return MakeHostVolume(source, false, true);
  }
  try {
    std::shared_ptr<ImageSource> image = OpenImageFile(source, /*resolved=*/true);
    VolumeSpan span = LocateVolume(*image, 0, false);
    return MakeImageVolume(std::make_shared<FatFs>(image, span, true), source);
  } catch (const MissingMedium&) {
    // The image was there when it was mounted and is gone now: no disk
    // in the drive, as when a folder medium's folder is gone.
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

}  // namespace trv::platform::dos
