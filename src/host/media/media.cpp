#include "host/media/media.h"

#include <stdexcept>
#include <system_error>

#include "core/ascii.h"

namespace trv::host::media {

namespace fs = std::filesystem;

// The kinds, one file each: a new kind is its file (which defines its
// MediumKind as `extern const`) and a line here and a row of the table.
extern const MediumKind kFolderMedium;  // folder_medium.cpp
extern const MediumKind kImageMedium;   // image_medium.cpp

namespace {

// Every kind of medium, in the order they are asked.
const MediumKind* const kMediumKinds[] = {&kFolderMedium, &kImageMedium};

std::string DriveName(char letter) { return std::string("drive ") + AsciiUpper(letter) + ": "; }

}  // namespace

const MediumKind* KindOf(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  for (const MediumKind* kind : kMediumKinds) {
    if (kind->holds(status)) return kind;
  }
  return nullptr;
}

std::string NoMediumReason(const fs::path& path) {
  std::error_code error;
  if (fs::exists(path, error)) return "is neither a folder nor an image file";
  if (error == std::errc::filename_too_long) {
    return "is too long a path for the host (" + std::to_string(path.string().size()) +
           " bytes; a path takes at most 4095, each name in it 255)";
  }
  return "does not exist";
}

std::string FloppyProblem(const fs::path& path) {
  const MediumKind* kind = KindOf(path);
  return kind ? kind->floppy_problem(path) : NoMediumReason(path);
}

void Media::MountFixed(platform::DosDrives& drives, char letter, const MediumSource& source,
                       bool read_only) {
  const char upper = AsciiUpper(letter);
  if (upper >= 'C' && upper <= 'Z' && drives.DriveExists(upper - 'A')) {
    throw std::invalid_argument(DriveName(letter) + "is mounted twice");
  }
  const MediumKind* kind = KindOf(source.path);
  if (kind == nullptr || (source.partition != 0 && !kind->partitions)) {
    throw std::invalid_argument(DriveName(letter) + source.path.string() + " " +
                                (kind ? "has no partitions" : NoMediumReason(source.path)));
  }
  std::shared_ptr<platform::dos::Volume> volume;
  try {
    volume = kind->make_fixed(source, read_only, images_);
  } catch (const std::invalid_argument& why) {
    throw std::invalid_argument(DriveName(letter) + source.path.string() + " " + why.what());
  }
  drives.Mount(letter, std::move(volume));
}

void Media::MountFloppy(platform::DosDrives& drives, char letter,
                        const std::vector<fs::path>& sources) {
  std::vector<platform::MediumMaker> media;
  for (const fs::path& source : sources) {
    const MediumKind* kind = KindOf(source);
    const std::string why = kind ? kind->floppy_problem(source) : NoMediumReason(source);
    if (!why.empty()) {
      throw std::invalid_argument(DriveName(letter) + source.string() + " " + why);
    }
    // By the absolute path its symlinks lead to now: as the disk enters the
    // drive later, no symlink is followed on the way (one swapped in
    // meanwhile is no disk), and a change of the working folder changes
    // nothing.
    std::error_code error;
    fs::path resolved = fs::canonical(source, error);
    if (error) resolved = fs::absolute(source, error);
    media.push_back([kind, resolved] { return kind->make_floppy(resolved); });
  }
  drives.MountFloppy(letter, std::move(media));
}

}  // namespace trv::host::media
