// What a host path holds, decided in one place: the table of medium kinds
// (a folder, a disk image and its layout; a new kind is one file of its own
// and its row of kMediumKinds in media.cpp). Option parsing asks it what a
// path is; the machine mounts with it. The drive table itself takes volumes
// and knows no host paths.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/image/image_file.h"
#include "platform/volume.h"

namespace trv::host::media {

// A fixed drive's source: a path and, for an image, a partition.
struct MediumSource {
  std::filesystem::path path;
  int partition = 0;  // 0: the superfloppy or the first FAT partition
};

// One kind of medium: how to tell it, and how to make its disk.
struct MediumKind {
  const char* name;  // "folder", "disk image"
  // Whether what stands at a path (its status, symlinks followed) is of
  // this kind.
  bool (*holds)(const std::filesystem::file_status& status);
  // Whether it has partitions to pick (":pN").
  bool partitions;
  // The disk of a fixed drive. Throws std::invalid_argument with a reason
  // that follows the path ("holds no FAT volume", "is in use by ...").
  std::shared_ptr<platform::dos::Volume> (*make_fixed)(const MediumSource& source, bool read_only,
                                                       platform::dos::ImageFiles& images);
  // Why `path` cannot be a floppy disk, or empty. Reads only.
  std::string (*floppy_problem)(const std::filesystem::path& path);
  // The floppy disk as it enters the drive: `resolved` is its absolute path
  // as it was when the drive was set up, and no symlink on it is followed.
  // A disk that cannot be read then is a volume that stops every access
  // with its critical error.
  std::shared_ptr<platform::dos::Volume> (*make_floppy)(const std::filesystem::path& resolved);
};

// The kind of what stands at `path`, or nullptr.
const MediumKind* KindOf(const std::filesystem::path& path);

// What is wrong at `path` when it holds no kind of medium: "does not
// exist", "is too long a path for the host (...)", "is neither a folder nor
// an image file".
std::string NoMediumReason(const std::filesystem::path& path);

// Why `path` cannot be a floppy disk, or empty.
std::string FloppyProblem(const std::filesystem::path& path);

// The host side of a drive table: mounts what host paths hold, and keeps
// the image files that fixed drives are on (each opened once, however many
// drives it serves, and locked while it is open). Outlived by nothing it
// mounted: it is owned beside the drive table.
class Media {
 public:
  // Drive `letter` (C-Z) is folder or disk image `source` (its partition
  // picked, for an image); `read_only` makes it a write-protected disk.
  // Throws std::invalid_argument with a one-line reason.
  void MountFixed(platform::DosDrives& drives, char letter, const MediumSource& source,
                  bool read_only);
  // Drive `letter` (A or B) holds `sources` (folders or images) in turn.
  // Each path is resolved now; see MediumKind::make_floppy.
  void MountFloppy(platform::DosDrives& drives, char letter,
                   const std::vector<std::filesystem::path>& sources);

 private:
  platform::dos::ImageFiles images_;
};

}  // namespace trv::host::media
