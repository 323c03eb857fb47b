// The floppy image reader on any bytes: the boot sector check, the root
// directory and subdirectories, FAT chains, file data and free space.
// A refused image (std::invalid_argument) and an unreadable one (the
// critical error "Device I/O error") are expected endings; anything else
// thrown, a crash, a hang or a sanitizer report is a finding.
// Checks: every chain is of data clusters met once; listed names are 8.3
// upper-case names; a name listed in a directory is found by Lookup.
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "core/ending.h"
#include "platform/fat/fat_fs.h"
#include "platform/image/image_layout.h"

namespace {

using trv::platform::dos::DosParts;
using trv::platform::dos::FatEntry;
using trv::platform::dos::FatFs;

constexpr int kMaxDepth = 4;
constexpr std::size_t kMaxReadBytes = 64 * 1024;

void Walk(FatFs& image, const DosParts& dir, std::uint32_t cluster, int depth) {
  for (const FatEntry& entry : image.List(cluster)) {
    if (trv::platform::dos::NormalName(entry.info.name) != entry.info.name) std::abort();
    DosParts path = dir;
    path.push_back(entry.info.name);
    FatEntry found;
    if (image.Lookup(path, found) != 0) std::abort();
    if (entry.info.attributes & trv::platform::dosattr::kDirectory) {
      if (depth < kMaxDepth && entry.first_cluster != 0)
        Walk(image, path, entry.first_cluster, depth + 1);
      continue;
    }
    std::vector<std::uint32_t> chain = image.Chain(entry.first_cluster);
    std::set<std::uint32_t> seen(chain.begin(), chain.end());
    const auto& g = image.geometry();
    if (seen.size() != chain.size()) std::abort();
    for (std::uint32_t c : chain) {
      if (c < 2 || c >= g.cluster_count + 2) std::abort();
    }
    std::unique_ptr<trv::platform::dos::VolumeFile> file;
    if (image.Open(path, trv::platform::DosOpenMode::kRead, file) != 0) std::abort();
    std::string bytes(std::min<std::size_t>(entry.info.size, kMaxReadBytes), '\0');
    file->ReadAt(0, bytes.data(), bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto memory = std::make_shared<trv::platform::dos::MemoryImage>(std::move(bytes));
    auto image =
        std::make_shared<FatFs>(memory, trv::platform::dos::LocateVolume(*memory, 0, false), true);
    try {
      Walk(*image, {}, 0, 0);
    } catch (const trv::FatalError& fatal) {
      if (std::strcmp(fatal.what(), "Device I/O error") != 0) std::abort();
    }
    try {
      image->FreeBytes();
    } catch (const trv::FatalError& fatal) {
      if (std::strcmp(fatal.what(), "Device I/O error") != 0) std::abort();
    }
  } catch (const std::invalid_argument&) {
    // Not a FAT12/FAT16 floppy image: refused when it is mounted.
  }
  return 0;
}
