// A host folder as a disk: a fixed drive or a floppy.
#include <filesystem>

#include "host/media/media.h"
#include "platform/folder/folder_volume.h"

namespace trv::host::media {

namespace {

namespace fs = std::filesystem;

bool HoldsFolder(const fs::file_status& status) { return fs::is_directory(status); }

// Ignores source.partition, since MountFixed has already refused a partition for a kind without
// them, and claims nothing in the image files.
std::shared_ptr<platform::dos::Volume> MakeFixedFolder(const MediumSource& source, bool read_only,
                                                       platform::dos::ImageFiles&) {
  return platform::dos::MakeHostVolume(source.path, read_only);
}

// An empty string means no problem, so any folder is accepted as a floppy.
std::string FolderFloppyProblem(const fs::path&) { return {}; }

std::shared_ptr<platform::dos::Volume> MakeFolderFloppy(const fs::path& resolved) {
  return platform::dos::MakeHostVolume(resolved, false, true);
}

}  // namespace

extern const MediumKind kFolderMedium = {"folder",        HoldsFolder,         false,
                                         MakeFixedFolder, FolderFloppyProblem, MakeFolderFloppy};

}  // namespace trv::host::media
