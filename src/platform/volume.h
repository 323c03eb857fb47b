// What a drive holds: a host folder or a FAT image, seen through DOS
// names. The drive table resolves DOS paths into DosParts and asks its
// volume; the volume maps names onto what it holds.
//
// Critical errors (DOS's interrupt 24h path) do not come back as codes: they
// throw trv::FatalError with their fixed message (see ThrowCritical).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_drives.h"

namespace trv::platform::dos {

// A path inside one drive: upper-case 8.3 names from the root, no `.`/`..`.
using DosParts = std::vector<std::string>;

// The messages of the critical errors our media can cause.
inline constexpr char kWriteProtected[] = "Permission denied";
inline constexpr char kNotReady[] = "Disk not ready";
inline constexpr char kIoError[] = "Device I/O error";
// A write the host refused (an image file on a full or failing host disk).
inline constexpr char kWriteFault[] = "Device fault";
// A disk of a kind the drive cannot read (no FAT parameter block in its boot sector).
inline constexpr char kUnknownMedium[] = "Disk-media error";

// Throws trv::FatalError(message).
[[noreturn]] void ThrowCritical(const char* message);

// One open file on a volume. It has no position of its own: the drive
// table keeps each handle's position and reads and writes at it.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  // Up to `size` bytes from byte `position`; count 0 at or past the end.
  virtual DosResult ReadAt(std::uint64_t position, void* data, std::size_t size) = 0;
  // `size` bytes at byte `position`, extending the file as needed. A count
  // below `size` with error 0 is a full disk; with an error, the count is
  // what was written before it.
  virtual DosResult WriteAt(std::uint64_t position, const void* data, std::size_t size) = 0;
  // Whether every write fails (a write-protected disk, a file opened for
  // reading only): the drive table then holds none back, each fails at once.
  virtual bool WriteProtected() const = 0;
  virtual DosStamp GetStamp() = 0;
  // Recorded when the file is closed.
  virtual int SetStamp(DosStamp stamp) = 0;
  virtual int Close() = 0;
};

class Volume {
 public:
  virtual ~Volume() = default;
  // The entry `path` names (the root is a directory with an empty name):
  // 0, 2 when the last name is missing, 3 when a directory on the way is.
  virtual int Lookup(const DosParts& path, DosDirEntry& entry) = 0;
  // The entries of directory `dir` (no "." and ".."): 0 or 3.
  virtual int List(const DosParts& dir, std::vector<DosDirEntry>& entries) = 0;
  // Pre: !path.empty().
  virtual int MakeDir(const DosParts& path) = 0;
  // Pre: !path.empty().
  virtual int Open(const DosParts& path, DosOpenMode mode, std::unique_ptr<VolumeFile>& file) = 0;
  // Pre: !path.empty().
  virtual int Delete(const DosParts& path) = 0;
  virtual std::uint64_t FreeBytes() = 0;
  // Called before the program waits: a medium that keeps changes or a
  // dirty mark writes them out, when no file of it is being written.
  virtual void Settle() {}
};

}  // namespace trv::platform::dos
