// A drive table with host paths mounted on it through the program's own
// table of medium kinds (host/media/media.h), as the machine mounts them:
// for tests that drive the DOS calls on temp folders and images.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/media/media.h"
#include "platform/dos_drives.h"

namespace trv::test {

class HostDrives : public platform::DosDrives {
 public:
  using platform::DosDrives::Mount;
  using platform::DosDrives::MountFloppy;
  // Drive `letter` is folder or image `source` (an image's first FAT volume).
  void Mount(char letter, const std::filesystem::path& source, bool read_only) {
    media_.MountFixed(*this, letter, {source}, read_only);
  }
  void MountFloppy(char letter, const std::vector<std::filesystem::path>& sources) {
    media_.MountFloppy(*this, letter, sources);
  }

 private:
  host::media::Media media_;
};

}  // namespace trv::test
