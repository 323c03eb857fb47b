// CopyFile: one file to a new name in 4096-byte blocks, carrying the source's
// DOS date and time.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>

#include "platform/dos_drives.h"

namespace trv::services {

// 0 complete; DOS's error code when the source cannot be opened; -1 when the
// target cannot be created or a write stored fewer bytes than given (the
// target then stays with the bytes written so far and the time of writing).
// A complete copy carries the source's DOS date and time; the source's
// attributes are not carried. A critical error is a fatal stop at `where`.
std::int16_t CopyFile(platform::DosDrives& dos, std::string_view source, std::string_view target,
                      std::source_location where = std::source_location::current());

// Why a copy gave -1, for a caller that reports it.
struct CopyFailure {
  enum class Kind { kNone, kTargetNotCreated, kShortWrite, kReadFailed };
  Kind kind = Kind::kNone;
  int dos_error = 0;  // the DOS error code of the failed create, read or write, when there was one
};

// CopyFile that also tells why it gave -1.
std::int16_t CopyFile(platform::DosDrives& dos, std::string_view source, std::string_view target,
                      CopyFailure& failure,
                      std::source_location where = std::source_location::current());

}  // namespace trv::services
