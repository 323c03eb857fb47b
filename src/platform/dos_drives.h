// The DOS drive table: drive letters mapped onto host folders (fixed drives)
// and onto lists of media (floppy drives), each drive with its own current
// directory, as a DOS emulator maps them. DOS paths resolve inside their
// drive's folder and never outside it.
//
// This is the single place that touches the host file system for DOS.
// The file-level operations used by the services are declared below; the
// services turn their results into the program's flags and fatal stops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trv::platform {

// DOS error codes (interrupt 21h), as the services see them.
namespace doserr {
inline constexpr int kNone = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInsufficientMemory = 8;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kCurrentDirectory = 16;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kSharingViolation = 32;
inline constexpr int kFileExists = 80;
}  // namespace doserr

class Medium;  // a floppy disk: a host folder or a FAT12/FAT16 image

class DosDrives {
 public:
  DosDrives();
  ~DosDrives();
  DosDrives(const DosDrives&) = delete;
  DosDrives& operator=(const DosDrives&) = delete;

  // Drive `letter` (A-Z) is host folder `folder`; read_only makes it a
  // write-protected disk. Throws std::invalid_argument with a one-line reason.
  void Mount(char letter, const std::filesystem::path& folder, bool read_only);
  // Drive `letter` is a floppy drive holding `sources` (folders or images)
  // in turn; the first is in the drive. An empty list is a drive with no disk.
  void MountFloppy(char letter, const std::vector<std::filesystem::path>& sources);
  // Puts the next medium into floppy drive `letter`, cycling; returns its
  // 1-based number (0 for a drive with no media).
  int SwapMedium(char letter);
  // Which medium is in floppy drive `letter` (1-based, 0 none) and how many.
  std::pair<int, int> MediumOf(char letter) const;

  // 0 = A. A drive that does not exist is never current.
  int CurrentDrive() const;
  bool DriveExists(int drive) const;
  // DOS function 0Eh: makes `drive` current when it exists.
  void SelectDrive(int drive);
  // DOS function 47h: the current directory of `drive` (0-based), without
  // drive and leading backslash ("GAMES\FLIGHT"; "" for the root).
  std::string CurrentDir(int drive) const;
  // DOS function 3Bh; returns a DOS error code (0 on success).
  int ChangeDir(std::string_view dos_path);
  // DOS function 39h; returns a DOS error code.
  int MakeDir(std::string_view dos_path);

  // Free bytes on `drive` (0-based), or nothing when it does not exist.
  std::optional<std::uint64_t> FreeBytes(int drive);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trv::platform
