// The FAT writer on random sequences of operations: a small empty FAT12 or
// FAT16 volume (its geometry from the first input bytes), then directories
// made, files created, written at any position, read, cut, closed and
// deleted as the rest of the input says. Every read must give what a
// model of the files holds (gaps as zeros), and after the last file is
// closed the project's own consistency check must find the volume sound,
// its dirty bit cleared, and every file read back as the model has it.
// "Disk full" (a short write) and a full root directory (access denied)
// are expected; any fatal stop, a crash or a sanitizer report is a finding.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include "core/ending.h"
#include "platform/fat/fat_check.h"
#include "platform/fat/fat_fs.h"
#include "platform/image/image_layout.h"

namespace {

namespace dos = trv::platform::dos;
using trv::platform::DosOpenMode;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint32_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word() { return Byte() | (Byte() << 8); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// An empty volume as a formatter would leave it.
std::string EmptyVolume(Input& in) {
  const std::uint32_t sector = 512;
  const std::uint32_t per_cluster = 1u << (in.Byte() % 3);
  const std::uint32_t root_entries = 16u << (in.Byte() % 3);
  const bool fat16 = in.Byte() % 2 != 0;
  const std::uint32_t clusters = fat16 ? 4085 + in.Word() % 200 : 16 + in.Word() % 600;
  const std::uint32_t fat_sectors = static_cast<std::uint32_t>(
      (dos::FatBytesUsed(fat16 ? dos::FatType::kFat16 : dos::FatType::kFat12, clusters + 2) +
       sector - 1) /
      sector);
  const std::uint32_t root_sectors = root_entries * 32 / sector;
  const std::uint32_t total = 1 + 2 * fat_sectors + root_sectors + clusters * per_cluster;
  std::string bytes(std::size_t{total} * sector, '\0');
  auto* b = reinterpret_cast<std::uint8_t*>(bytes.data());
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  dos::PutLe16(b + 0x0B, sector);
  b[0x0D] = static_cast<std::uint8_t>(per_cluster);
  dos::PutLe16(b + 0x0E, 1);
  b[0x10] = 2;
  dos::PutLe16(b + 0x11, root_entries);
  if (total < 0x10000) dos::PutLe16(b + 0x13, total);
  else dos::PutLe32(b + 0x20, total);
  b[0x15] = 0xF8;
  dos::PutLe16(b + 0x16, fat_sectors);
  b[0x26] = 0x29;
  b[510] = 0x55;
  b[511] = 0xAA;
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    std::uint8_t* fat = b + sector * (1 + copy * fat_sectors);
    fat[0] = 0xF8;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
    if (fat16) fat[3] = 0xFF;
  }
  return bytes;
}

const char* const kDirs[] = {"", "A", "B", "A\\C"};
const char* const kNames[] = {"X.DAT", "Y.IDX", "Z", "LONGNAME.TXT"};

dos::DosParts Parts(const std::string& path) {
  dos::DosParts parts;
  std::size_t begin = 0;
  while (begin < path.size()) {
    std::size_t end = path.find('\\', begin);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

struct OpenFile {
  std::unique_ptr<dos::VolumeFile> file;
  std::string path;
  std::uint32_t position = 0;
};

// A finding: says which check failed, then aborts.
void Check(bool ok, std::source_location where = std::source_location::current()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at line %u\n", static_cast<unsigned>(where.line()));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  auto image = std::make_shared<dos::MemoryImage>(EmptyVolume(in), true);
  std::map<std::string, std::string> model;  // path -> bytes
  try {
    auto fs = std::make_shared<dos::FatFs>(image, dos::LocateVolume(*image, 0, true), false);
    std::vector<OpenFile> open;
    for (int step = 0; step < 200 && !in.empty(); ++step) {
      const std::uint32_t op = in.Byte() % 7;
      const std::string dir = kDirs[in.Byte() % 4];
      const std::string path = (dir.empty() ? "" : dir + "\\") + kNames[in.Byte() % 4];
      if (op == 0) {
        fs->MakeDir(Parts(dir.empty() ? "A" : dir));
      } else if (op == 1 && open.size() < 4) {
        const bool cut = in.Byte() % 2 != 0;
        OpenFile f;
        f.path = path;
        if (fs->Open(Parts(path), cut ? DosOpenMode::kCreate : DosOpenMode::kReadWriteCreate,
                     f.file) == 0) {
          if (cut || !model.count(path)) model[path].clear();
          open.push_back(std::move(f));
        }
      } else if (op == 2 && !open.empty()) {
        OpenFile& f = open[in.Byte() % open.size()];
        f.position = in.Word() % 9000;
        std::string bytes(in.Word() % 3000, static_cast<char>(in.Byte()));
        const trv::platform::DosResult put =
            f.file->WriteAt(f.position, bytes.data(), bytes.size());
        std::string& m = model[f.path];
        if (put.count > 0 || f.position > m.size()) {
          // A short write is a full disk: what was stored is in the model.
          if (put.count > 0 && m.size() < f.position + put.count)
            m.resize(f.position + put.count, '\0');
          if (put.count > 0) m.replace(f.position, put.count, bytes.substr(0, put.count));
        }
      } else if (op == 3 && !open.empty()) {
        OpenFile& f = open[in.Byte() % open.size()];
        const std::uint32_t at = in.Word() % 9000;
        std::string back(in.Word() % 3000, '?');
        const std::size_t got = f.file->ReadAt(at, back.data(), back.size()).count;
        const std::string& m = model[f.path];
        Check(got == (at < m.size() ? std::min<std::size_t>(back.size(), m.size() - at) : 0));
        Check(back.compare(0, got, m, std::min<std::size_t>(at, m.size()), got) == 0);
      } else if (op == 4 && !open.empty()) {
        const std::size_t which = in.Byte() % open.size();
        open[which].file->Close();
        open.erase(open.begin() + static_cast<long>(which));
      } else if (op == 5) {
        bool is_open = false;
        for (const OpenFile& f : open) is_open = is_open || f.path == path;
        if (!is_open && fs->Delete(Parts(path)) == 0) model.erase(path);
      } else if (op == 6) {
        fs->FreeBytes();
      }
    }
    for (OpenFile& f : open) f.file->Close();
    open.clear();
    const std::string faults = dos::CheckVolume(*fs);
    if (!faults.empty()) std::fprintf(stderr, "%s", faults.c_str());
    Check(faults.empty());
    fs.reset();  // the clean end
    // Read back through a fresh look at the bytes left.
    auto again = std::make_shared<dos::MemoryImage>(image->bytes());
    Check((again->bytes()[0x25] & 1) == 0);
    auto reader = std::make_shared<dos::FatFs>(again, dos::LocateVolume(*again, 0, true), true);
    Check(dos::CheckVolume(*reader).empty());
    for (const auto& [path, bytes] : model) {
      std::unique_ptr<dos::VolumeFile> file;
      Check(reader->Open(Parts(path), DosOpenMode::kRead, file) == 0);
      std::string back(bytes.size() + 1, '?');
      Check(file->ReadAt(0, back.data(), back.size()).count == bytes.size());
      Check(back.compare(0, bytes.size(), bytes) == 0);
    }
  } catch (const trv::FatalError& fatal) {
    std::fprintf(stderr, "fatal stop: %s\n", fatal.what());
    std::abort();
  }
  return 0;
}
