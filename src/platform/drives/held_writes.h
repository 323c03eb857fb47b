// Contiguous writes to one open file, gathered in memory as DOS's sector
// buffers held them and written to the host file in one write. The drive
// table writes them out before anything could see the file otherwise (see
// DosDrives::Write), so that the host file then holds byte for byte what
// writing each at once would have left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/volume.h"

namespace trv::platform::dos {

class HeldWrites {
 public:
  // Bytes held at most: a write that would pass it writes out what is held
  // first. Larger than any file the installer writes record by record.
  static constexpr std::size_t kCapacityBytes = 64 * 1024;

  HeldWrites() = default;
  // Writes out what is still held; a failure then is dropped (the program
  // is ending, and the system closes its files).
  ~HeldWrites();
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;

  // Whether `size` bytes at `position` of `file` can be held with what is
  // held: nothing is, or they follow it in the same file and fit.
  bool Continues(const VolumeFile& file, std::uint64_t position, std::size_t size) const;
  // Pre: Continues(file, position, size), 0 < size <= kCapacityBytes.
  void Hold(VolumeFile& file, std::uint64_t position, const void* data, std::size_t size,
            const WriteOrigin& origin);
  bool Holds(const VolumeFile& file) const { return file_ == &file; }
  // The byte after the last one held. Pre: something is held.
  std::uint64_t end() const { return start_ + bytes_.size(); }

  // Writes out what is held, in one write. When that fails, the writes are
  // made again one by one from the first that did not get through, as they
  // were made at first, and the first that fails throws HeldWriteError with
  // its origin and how it failed, for the services to make the fatal stop
  // it would have raised when it was made. Nothing is held afterwards,
  // either way.
  void Flush();

 private:
  // Writes of one size and origin, one after the other from `offset`.
  struct Run {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t count = 0;
    WriteOrigin origin;
  };
  [[noreturn]] void Fail(const HeldWriteError& error);
  // The writes of `runs_` again, one by one, from the first not within the
  // first `written` bytes.
  void WriteOneByOne(VolumeFile& file, std::size_t written);

  VolumeFile* file_ = nullptr;  // nullptr: nothing held
  std::uint64_t start_ = 0;
  std::string bytes_;
  std::vector<Run> runs_;
};

}  // namespace trv::platform::dos
