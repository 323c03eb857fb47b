// The DOS path resolver on any paths: the name rules, the wildcard form,
// and the drive table's calls on real host folders (a fixed drive with a
// symlink leading out of it, a write-protected drive, a floppy folder).
// Checks: no crash or sanitizer report; NormalName gives 8.3 upper-case
// names and is idempotent; a name matches its own wildcard form; every
// drive's current directory stays within 63 characters and can be made
// current again from the root; nothing outside the drives' folders ever
// changes, and the write-protected drive never changes.
// Invariant of the harness: every run starts from the same folders.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/ending.h"
#include "host/media/media.h"
#include "platform/dos_drives.h"
#include "platform/drives/dos_name.h"

namespace {

namespace fs = std::filesystem;
using trv::platform::DosDirEntry;
using trv::platform::DosDrives;
using trv::platform::DosOpenMode;

// Every entry under `root` with its contents (symlinks not followed).
std::map<std::string, std::string> Listing(const fs::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    // The entry itself, never where a symlink leads (a link may loop).
    std::error_code status_error;
    const fs::file_status status = fs::symlink_status(it->path(), status_error);
    std::string contents = "<dir>";
    if (fs::is_symlink(status)) {
      contents = "<link>";
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(it->path(), std::ios::binary);
      contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries[it->path().lexically_relative(root).string()] = contents;
  }
  return entries;
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The host folders, made once per fuzzing process.
struct Folders {
  Folders() {
    root = fs::temp_directory_path() / ("trv-fuzz-dos-" + std::to_string(::getpid()));
    fs::remove_all(root);
    c = root / "c";
    d = root / "d";
    a = root / "a";
    outside = root / "outside";
    Write(outside / "SECRET.TXT", "outside every drive");
    MakeWritable();
    Write(d / "TRV" / "PARM.OVL", "parameters");
    fixed = Listing(root);
  }
  ~Folders() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Drives C and A (a floppy folder is a disk without its write-protect
  // tab) as every run starts with them; a run may change anything on them.
  void MakeWritable() {
    std::error_code ignored;
    fs::remove_all(c, ignored);
    fs::remove_all(a, ignored);
    Write(a / "TRVU.EXE", "disk one");
    Write(c / "README.TXT", "readme");
    Write(c / "mixed.Txt", "mixed case");
    Write(c / "GAMES" / "FLIGHT" / "PLANE.DAT", "plane");
    fs::create_directory_symlink(outside, c / "OUT");
    fs::create_symlink("LOOP", c / "LOOP");
  }
  fs::path root, c, d, a, outside;
  std::map<std::string, std::string> fixed;
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

// Whether `name` (relative to the folders' root) lies on drive C or A.
bool Writable(const std::string& name) {
  return name.rfind("c/", 0) == 0 || name.rfind("a/", 0) == 0;
}

void CheckName(const std::string& text) {
  std::optional<std::string> name = trv::platform::dos::NormalName(text);
  if (!name) return;
  if (name->empty() || name->size() > 12) std::abort();
  for (char ch : *name) {
    if (ch >= 'a' && ch <= 'z') std::abort();
  }
  if (trv::platform::dos::NormalName(*name) != name) std::abort();
  // A name matches the wildcard form of itself.
  if (!trv::platform::dos::FcbMatches(trv::platform::dos::FcbForm(*name), *name)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Folders& folders = TheFolders();
  FuzzedDataProvider provider(data, size);
  DosDrives dos;
  trv::host::media::Media media;
  media.MountFixed(dos, 'C', {folders.c}, false);
  media.MountFixed(dos, 'D', {folders.d}, true);
  media.MountFloppy(dos, 'A', {folders.a});
  std::vector<int> handles;
  for (int step = 0; step < 16 && provider.remaining_bytes() > 0; ++step) {
    const int op = provider.ConsumeIntegralInRange(0, 9);
    const std::string path = provider.ConsumeRandomLengthString(80);
    CheckName(path);
    try {
      switch (op) {
        case 0: dos.ChangeDir(path); break;
        case 1: dos.MakeDir(path); break;
        case 2: {
          auto opened = dos.Open(path, DosOpenMode::kRead);
          if (opened.error == 0) handles.push_back(opened.handle);
          break;
        }
        case 3: {
          auto opened = dos.Open(path, DosOpenMode::kReadWriteCreate);
          if (opened.error == 0) {
            dos.Write(opened.handle, "x", 1);
            dos.Close(opened.handle);
          }
          break;
        }
        case 4: {
          auto opened = dos.Open(path, DosOpenMode::kCreate);
          if (opened.error == 0) dos.Close(opened.handle);
          break;
        }
        case 5: dos.Delete(path); break;
        case 6: {
          std::vector<DosDirEntry> found;
          dos.Search(path, provider.ConsumeIntegral<std::uint8_t>(), found);
          break;
        }
        case 7: dos.SelectDrive(path.empty() ? 0 : (path[0] & 31) - 1); break;
        case 8: dos.FreeBytes(path.empty() ? 0 : (path[0] & 31) - 1); break;
        default: dos.IsOpen(path); break;
      }
    } catch (const trv::FatalError&) {
      // A critical error (the write-protected drive): an expected ending.
    }
    for (int drive = 0; drive < 26; ++drive) {
      const std::string dir = dos.CurrentDir(drive);
      if (dir.size() > 63) std::abort();
      if (!dos.DriveExists(drive)) continue;
      // The current directory is one that ChangeDir accepts from the root.
      const std::string absolute = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
      if (dos.ChangeDir(absolute) != 0) std::abort();
    }
  }
  for (int handle : handles) dos.Close(handle);
  // Only drives C and A may have changed: nothing outside them, not drive D.
  std::map<std::string, std::string> now = Listing(folders.root);
  for (const auto& [name, contents] : folders.fixed) {
    if (Writable(name)) continue;
    auto it = now.find(name);
    if (it == now.end() || it->second != contents) std::abort();
  }
  for (const auto& [name, contents] : now) {
    if (!Writable(name) && !folders.fixed.count(name)) {
      std::fprintf(stderr, "made outside drives C and A: %s\n", name.c_str());
      std::abort();
    }
  }
  folders.MakeWritable();
  return 0;
}
