// A FAT12 disk held in memory, as a volume the drive table mounts: for
// tests that need drives but no host file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fat/fat_boot.h"
#include "platform/fat/fat_fs.h"
#include "platform/fat/fat_volume.h"
#include "platform/image/image_file.h"
#include "platform/image/image_layout.h"

namespace trv::test {

// The bytes of an empty 360 KB floppy (FAT12, 2 FATs of 2 sectors, 112 root
// entries, 2 sectors a cluster), as DOS 3.3's FORMAT lays it out.
inline std::string EmptyFloppyBytes() {
  constexpr std::uint32_t kSector = 512, kTotal = 720, kFatSectors = 2;
  std::string bytes(std::size_t{kTotal} * kSector, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::uint8_t jump[] = {0xEB, 0x3C, 0x90};
  std::copy(std::begin(jump), std::end(jump), b);
  platform::dos::PutLe16(b + 0x0B, kSector);
  b[0x0D] = 2;                          // sectors a cluster
  platform::dos::PutLe16(b + 0x0E, 1);  // reserved sectors
  b[0x10] = 2;                          // FATs
  platform::dos::PutLe16(b + 0x11, 112);
  platform::dos::PutLe16(b + 0x13, kTotal);
  b[0x15] = 0xFD;
  platform::dos::PutLe16(b + 0x16, kFatSectors);
  b[510] = 0x55;
  b[511] = 0xAA;
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    std::uint8_t* fat = b + kSector * (1 + copy * kFatSectors);
    fat[0] = 0xFD;  // the media byte, then the end mark of cluster 1
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return bytes;
}

// A volume on `image` (writable), and the image, to look at afterwards.
struct MemoryVolume {
  std::shared_ptr<platform::dos::MemoryImage> image =
      std::make_shared<platform::dos::MemoryImage>(EmptyFloppyBytes(), /*writable=*/true);
  std::shared_ptr<platform::dos::Volume> volume =
      platform::dos::MakeImageVolume(std::make_shared<platform::dos::FatFs>(
          image, platform::dos::LocateVolume(*image, 0, true), false));
};

}  // namespace trv::test
