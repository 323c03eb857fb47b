// What the robustness tests run the program on: three distribution disks
// (folders, or FAT images made with mkfs.fat and mcopy), a set of fixed
// drives per run, snapshots of every drive, and the files a complete
// installation leaves, in the order the program creates them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "install/expected_files.h"
#include "support/temp_drive.h"

namespace trv::robust {

namespace fs = std::filesystem;
using trv::test::TempDrive;

struct DiskFile {
  int disk;  // 1 to 3
  const char* name;
  std::size_t size;
};

// The nine files the program copies, in the order of copying. Sizes cross
// the 4096-byte copy block on both sides, one is empty, and they rise and
// fall, so that a file-size limit cuts a different file at many points.
inline constexpr DiskFile kCopied[] = {
    {1, "TRVU.EXE", 24576},  {1, "TRVU.DOC", 20001},  {2, "TARVN.EXE", 40000},
    {2, "TARVN.DOC", 1000},  {2, "TARVN.HLP", 28672}, {2, "TVDIR.EXE", 0},
    {3, "TVACD.EXE", 45055}, {3, "TVFP.EXE", 33333},  {3, "TVFP.HLP", 50000},
};
// Files on the disks that are not copied.
inline constexpr DiskFile kNotCopied[] = {{1, "TRVINS.EXE", 5000},
                                          {1, "STARTUP.BAT", 40},
                                          {3, "LANDINGS.ARC", 7000},
                                          {3, "ADVKIT1.ARC", 300}};

// Our own placeholder bytes for a disk file: every byte depends on the name
// and the position, so a misplaced block shows.
inline std::string DiskBytes(std::string_view name, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  for (std::size_t i = 0; i < size; ++i) {
    h = h * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(h >> 16);
  }
  return bytes;
}

inline fs::file_time_type DiskTime() {
  using namespace std::chrono;
  return file_clock::from_sys(sys_days{year{1992} / 2 / 3} + hours{9} + minutes{41} + seconds{18});
}

// Relative host path ("TRV/AIRPORT/A.IDX", folders too) -> contents
// ("<dir>" for a folder). Symlinks are recorded, never followed.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Snap(const fs::path& root) {
  Snapshot files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code status_error;
    const fs::file_status status = fs::symlink_status(it->path(), status_error);
    std::string contents = "<other>";
    if (fs::is_directory(status)) contents = "<dir>";
    else if (fs::is_symlink(status)) contents = "<link>";
    else if (fs::is_regular_file(status)) contents = install::expected::ReadHostFile(it->path());
    files[it->path().lexically_relative(root).generic_string()] = contents;
  }
  return files;
}

// The paths whose entry differs between two snapshots.
inline std::vector<std::string> Changed(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> changed;
  for (const auto& [name, contents] : before) {
    auto it = after.find(name);
    if (it == after.end() || it->second != contents) changed.push_back(name);
  }
  for (const auto& [name, contents] : after) {
    if (!before.count(name)) changed.push_back(name);
  }
  return changed;
}

// Whether a change at `path` is one the installation may make on its target.
inline bool InstallerMayChange(const std::string& path) {
  return path == "TRV" || path.rfind("TRV/", 0) == 0 || path == "PARM.OVL";
}

// The three disks as folders, made once for a whole test program.
struct Disks {
  Disks() {
    for (const DiskFile& f : kCopied) Put(f);
    for (const DiskFile& f : kNotCopied) Put(f);
  }
  void Put(const DiskFile& f) const {
    const TempDrive& disk = folder[f.disk - 1];
    disk.WriteFile(f.name, DiskBytes(f.name, f.size));
    fs::last_write_time(disk / f.name, DiskTime());
  }
  std::string Floppy() const {
    return "A=" + folder[0].path().string() + "," + folder[1].path().string() + "," +
           folder[2].path().string();
  }
  TempDrive folder[3] = {TempDrive{"trv-robust-disk1"}, TempDrive{"trv-robust-disk2"},
                         TempDrive{"trv-robust-disk3"}};
};

// One file the installation makes on its target: its path, the bytes it
// holds when it is complete, and the bytes it is first written with (the
// slot index and the letter index files are updated when the placeholder
// record goes in).
struct MadeFile {
  std::string path;
  std::string complete;
  std::string first;
};

// Every file a complete installation makes, in the order it creates them.
inline std::vector<MadeFile> InstallationFiles() {
  namespace ex = install::expected;
  std::vector<MadeFile> files;
  for (bool airport : {true, false}) {
    const std::string dir = airport ? "TRV/AIRPORT/" : "TRV/AIRCRAFT/";
    std::string first_idx = std::string("\x01\x00", 2) + std::string(19996, '\0');
    files.push_back({dir + "RECORD.IDX", ex::RecordIdx(), first_idx});
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const bool placeholder = letter == (airport ? 'Z' : 'S');
      files.push_back({dir + letter + ".IDX",
                       placeholder ? ex::PlaceholderLetterIdx() : ex::EmptyLetterIdx(),
                       ex::EmptyLetterIdx()});
    }
    const std::string record = airport ? ex::AirportRecord2() : ex::AircraftRecord2();
    // Record 1 is never written: the host leaves the gap as zero bytes.
    const std::string data = std::string(record.size(), '\0') + record;
    files.push_back({dir + (airport ? "AIRPORT.DAT" : "AIRCRAFT.DAT"), data, data});
  }
  for (const DiskFile& f : kCopied) {
    const std::string bytes = DiskBytes(f.name, f.size);
    files.push_back({std::string("TRV/") + f.name, bytes, bytes});
  }
  files.push_back({"PARM.OVL", std::string(install::expected::kParmOvl),
                   std::string(install::expected::kParmOvl)});
  return files;
}

// Empty when `target` (a snapshot of the target drive after the run, less
// what was there before) holds exactly a complete installation.
inline std::string CompleteInstallationDiff(const Snapshot& target) {
  std::string diff;
  Snapshot want = {
      {"TRV", "<dir>"}, {"TRV/AIRPORT", "<dir>"}, {"TRV/AIRCRAFT", "<dir>"}, {"TRV/ADV", "<dir>"}};
  for (const MadeFile& f : InstallationFiles()) want[f.path] = f.complete;
  for (const auto& [name, contents] : want) {
    auto it = target.find(name);
    if (it == target.end()) diff += name + " missing\n";
    else if (it->second != contents)
      diff += name + ": " + std::to_string(it->second.size()) + " bytes, not as expected\n";
  }
  for (const auto& [name, contents] : target) {
    if (!want.count(name)) diff += name + " should not be there\n";
  }
  return diff;
}

// Why the target is not what a run stopped part way leaves, or empty: the
// files it made are those of the creation order up to some point, each
// complete but the last, which holds a prefix of its first contents or of
// its complete ones (the program was stopped while writing it). The slot
// index and the letter index files of a directory are updated in place when
// its placeholder record goes in: until the next directory is begun they
// may hold their first contents or a part of the update, at either length.
inline std::string PartialInstallationDiff(const Snapshot& target) {
  std::string why;
  const std::vector<MadeFile> files = InstallationFiles();
  std::size_t present = 0;
  while (present < files.size() && target.count(files[present].path)) ++present;
  for (std::size_t i = present; i < files.size(); ++i) {
    if (target.count(files[i].path)) why += files[i].path + " made after a file that is missing\n";
  }
  auto prefix_of = [](const std::string& got, const std::string& of) {
    return got.size() <= of.size() && of.compare(0, got.size(), got) == 0;
  };
  for (std::size_t i = 0; i < present; ++i) {
    const MadeFile& f = files[i];
    const std::string& got = target.at(f.path);
    if (got == f.complete) continue;
    if (i + 1 == present && (prefix_of(got, f.first) || prefix_of(got, f.complete))) continue;
    std::size_t data_file = i;
    while (data_file < files.size() && files[data_file].path.find(".DAT") == std::string::npos)
      ++data_file;
    const bool index_update = f.path.find(".IDX") != std::string::npos &&
                              present <= data_file + 1 &&
                              (got.size() == f.first.size() || got.size() == f.complete.size());
    if (index_update) continue;
    why += f.path + ": " + std::to_string(got.size()) + " bytes, not as the program writes it\n";
  }
  return why;
}

// Only the entries of `snapshot` that the installer may make.
inline Snapshot InstallerPart(const Snapshot& snapshot) {
  Snapshot part;
  for (const auto& [name, contents] : snapshot) {
    if (InstallerMayChange(name)) part[name] = contents;
  }
  return part;
}

}  // namespace trv::robust
