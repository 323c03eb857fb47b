// The medium factory: what a drive holds, decided in one place from what
// the host path is. A folder is a host-folder disk; a regular file is a FAT
// disk image (a superfloppy or a partition of an MBR disk; see
// image_layout.h). A new kind of medium is added here and nowhere else.
//
// An image path may end in ":pN" to pick partition N (1 to 4 primary, 5
// onward the logical partitions in their chain's order); without it the
// first FAT partition is taken.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/image/image_file.h"
#include "platform/volume.h"

namespace trv::platform::dos {

struct MediumSource {
  std::filesystem::path path;
  int partition = 0;  // 0: the superfloppy or the first FAT partition
};

// "disk.img:p2" -> {"disk.img", 2} when disk.img is a file; anything else
// is the whole text.
MediumSource ParseMediumSource(const std::string& text);

// The disk of a fixed drive. Throws std::invalid_argument with a one-line
// reason (what the path is, what the image holds, a lock held by another
// program).
std::shared_ptr<Volume> MakeFixedMedium(const MediumSource& source, bool read_only,
                                        ImageFiles& images);

// Why `source` cannot be a floppy disk (a folder, or an image whose volume
// is found), or empty when it can. Reads only.
std::string FloppyMediumProblem(const std::filesystem::path& source);
// The disk of floppy `source` as it is put into the drive; a medium that
// cannot be read then is a disk that stops every access with its critical
// error ("Disk not ready" when gone, "Disk-media error", "Device I/O error").
std::shared_ptr<Volume> MakeFloppyMedium(const std::filesystem::path& source);

}  // namespace trv::platform::dos
