// The DOS drive table: drive letters mapped onto volumes (fixed drives) and
// onto lists of media (floppy drives), each drive with its own current
// directory, as a DOS emulator maps them. DOS paths resolve inside their
// drive's volume and never outside it. The table knows no host paths: what
// a host path holds (a folder, a disk image) is decided host-side, by the
// table of medium kinds (host/media/media.h), which makes the volumes.
//
// The file-level operations used by the services are declared below; the
// services turn their results into the program's flags and fatal stops.
//
// Names: 8.3 and case-insensitive over the host's case-sensitive names; a
// host name that is no valid 8.3 name (or holds bytes above 7Fh) does not
// exist for DOS; new names are created in upper case. Confinement: `..`
// never goes above a drive's root, and a symlink whose target lies outside
// the drive's folder does not exist for DOS (nothing is created through it).
//
// Critical errors (DOS's interrupt 24h path) never come back as codes: any
// call that touches the disk throws trv::FatalError with the fixed message:
// a write to a `read_only` mount or to a floppy image "Permission denied"
// (write-protected disk), any access to a floppy drive with no medium, or
// whose medium's folder or image file no longer exists on the host,
// "Disk not ready", an image that cannot be read (truncated, broken FAT
// chain) "Device I/O error". Selecting a drive and asking its current
// directory touch no disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "core/ending.h"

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

// DOS file attributes (directory entries, searches).
namespace dosattr {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace dosattr

// A file's last-written date and time in DOS's packed form (functions
// 5700h/5701h): date = (year - 1980) << 9 | month << 5 | day;
// time = hour << 11 | minute << 5 | seconds / 2. Local time.
struct DosStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  friend bool operator==(const DosStamp&, const DosStamp&) = default;
};

// One entry a directory search yields.
struct DosDirEntry {
  std::string name;  // upper-case 8.3 as DOS shows it: "A.IDX", "TRV"
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  DosStamp stamp;
};

// How a file is opened.
enum class DosOpenMode {
  kRead,             // function 3Dh, read only
  kReadWrite,        // function 3Dh, read and write; the file must exist
  kReadWriteCreate,  // kReadWrite, and a missing file is created empty (never truncates)
  kCreate,           // function 3Ch: created, or an existing file cut to length 0
};

// Counts of the file calls made through the table (reads and writes as
// functions 3Fh and 40h), so that tests can see how a copy was done.
struct DosCallCounts {
  std::uint64_t reads = 0;
  std::uint64_t writes = 0;
};

// The outcome of a file call: a DOS error code (0 on success) and, for
// reads and writes, the bytes moved; for Open, the handle.
struct DosResult {
  int error = doserr::kNone;
  std::size_t count = 0;
  int handle = -1;
};

// Where a write that the drive table may hold back was made: the step that
// a failure on its way to the host is the fatal stop of.
struct WriteOrigin {
  std::source_location where;
};

// A held-back write that failed on its way to the host: where it was made
// (the step that made it, which stays its location), and how it failed: a
// DOS error code, a short write (a full disk), or a critical error. The
// drive table reports it; the services make its message (what() is the
// critical error's message, or a placeholder for the others).
class HeldWriteError : public FatalError {
 public:
  HeldWriteError(std::source_location where, int dos_error, const char* critical)
      : FatalError(critical != nullptr ? critical : "a held-back write failed", where),
        dos_error_(dos_error),
        critical_(critical) {}
  // 0 with no critical error: a short write.
  int dos_error() const { return dos_error_; }
  // The critical error's message (a write-protected disk, a device fault),
  // or nullptr.
  const char* critical() const { return critical_; }

 private:
  int dos_error_;
  const char* critical_;
};

namespace dos {
class Volume;  // platform/volume.h
}

// A floppy disk of a drive's list: makes the disk's volume each time it
// enters the drive. A disk that cannot be read then is a volume that stops
// every access with its critical error.
using MediumMaker = std::function<std::shared_ptr<dos::Volume>()>;

class DosDrives {
 public:
  DosDrives();
  ~DosDrives();
  DosDrives(const DosDrives&) = delete;
  DosDrives& operator=(const DosDrives&) = delete;

  // Drive `letter` (C-Z) is `volume` (a write-protected disk is one whose
  // volume refuses writes). Throws std::invalid_argument with a one-line
  // reason (a letter that is no fixed drive, one mounted twice).
  void Mount(char letter, std::shared_ptr<dos::Volume> volume);
  // Drive `letter` (A or B) is a floppy drive holding `media` in turn; the
  // first is put in now. An empty list is a drive with no disk.
  void MountFloppy(char letter, std::vector<MediumMaker> media);
  // Puts the next medium into floppy drive `letter`, cycling; returns its
  // 1-based number (0 for a drive with no media). The drive's current
  // directory goes back to its root (a new disk has no directory of the old).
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
  // DOS function 3Bh; returns a DOS error code (0 on success). A current
  // directory longer than 63 characters is refused, as DOS refuses it.
  int ChangeDir(std::string_view dos_path);
  // DOS function 39h; returns a DOS error code.
  int MakeDir(std::string_view dos_path);

  // Free bytes on `drive` (0-based), or nothing when it does not exist: a
  // host folder's statvfs free space, an image's free clusters.
  std::optional<std::uint64_t> FreeBytes(int drive);

  // The drive and directory current at start (host option --start): `start`
  // is "L:\DIR" or "L:". Makes L current and DIR its current directory.
  // Throws std::invalid_argument with a one-line reason when either is missing.
  void SetStart(std::string_view start);
  void SetStart(char letter, std::string_view dos_dir);

  // --- Files. A DOS path may name its drive ("A:\TRVU.EXE") or be relative
  // to the current drive and that drive's current directory. A path that
  // cannot be resolved gives 2 (file missing) or 3 (a directory on the way
  // missing, no such drive, an invalid name).
  DosResult Open(std::string_view dos_path, DosOpenMode mode);
  // Function 3Fh: up to `size` bytes; count 0 at the end of the file.
  DosResult Read(int handle, void* data, std::size_t size);
  // Function 40h: a count below `size` with error 0 is a full disk.
  //
  // A write with an `origin` may be held back, as DOS's sector buffers held
  // writes: contiguous writes to one handle gather in memory, in the one
  // write-behind buffer of that open file, are reported complete, and reach
  // the volume in one write (the volumes write through). What a file holds
  // is written out when something could see that file: a read of it, a seek
  // or write elsewhere in it, its stamp or its close, any directory call on
  // its drive (an open, a search, a directory made or changed, a delete, the
  // free space), FlushHeldWrites (every wait and every ending), and before a
  // signal that would end the process takes effect. So the files hold,
  // whenever anything could look at them, byte for byte what writing each
  // at once would have left. A write that fails on its way out throws
  // HeldWriteError with its origin and how it failed; the services make the
  // fatal stop it would have been at once. Writes to a write-protected file
  // are never held (each fails at once).
  DosResult Write(int handle, const void* data, std::size_t size,
                  const WriteOrigin* origin = nullptr);
  // Function 42h from the start of the file; beyond the end is allowed. The
  // handle keeps its position; the host is not asked.
  int Seek(int handle, std::uint32_t position);
  // Function 5700h.
  DosStamp GetStamp(int handle);
  // Function 5701h: the stamp is recorded when the file is closed.
  int SetStamp(int handle, DosStamp stamp);
  // Function 3Eh.
  int Close(int handle);
  // Whether the program holds the file that `dos_path` names open.
  bool IsOpen(std::string_view dos_path) const;
  // Function 41h.
  int Delete(std::string_view dos_path);
  // Functions 4Eh/4Fh: every entry of the directory part of `dos_pattern`
  // whose name matches its last part (wildcards * and ?), with DOS's
  // attribute rule: normal files always, hidden, system and directories only
  // when `attributes` asks for them. Error 2 when none matches, 3 when the
  // directory does not exist; entries in the order the directory holds them.
  int Search(std::string_view dos_pattern, std::uint8_t attributes,
             std::vector<DosDirEntry>& found);
  const DosCallCounts& CallCounts() const;

  // Writes out what is held back (see Write). Throws HeldWriteError for a
  // write that fails, or for one that failed at an earlier flush. Then each
  // image drive with no file open for writing is settled as at a clean end
  // (its dirty bit cleared until its next change).
  void FlushHeldWrites();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trv::platform

namespace trv::platform {

// Makes a write past the host's file-size limit (ulimit -f) come back short,
// as a full disk does on DOS, so the program stops with "Disk full" instead
// of being killed by SIGXFSZ. Process-wide; main() calls it once.
void TreatFileSizeLimitAsDiskFull();

}  // namespace trv::platform
