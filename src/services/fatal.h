// The fatal stop's messages and the one way the services raise it: a
// trv::FatalError located at the caller of the service, so that the message
// names the step of the install flow that failed.
#pragma once

#include <source_location>
#include <utility>

#include "core/ending.h"
#include "platform/dos_drives.h"

namespace trv::services {

// The messages of the fatal stop that the services raise themselves.
namespace fatal {
inline constexpr char kFileNotFound[] = "File not found";
inline constexpr char kPathNotFound[] = "Path not found";
inline constexpr char kPermissionDenied[] = "Permission denied";
inline constexpr char kAccessError[] = "Path/File access error";
inline constexpr char kDiskFull[] = "Disk full";
inline constexpr char kBadRecordNumber[] = "Bad record number";
inline constexpr char kInputPastEnd[] = "Input past end of file";
inline constexpr char kFileAlreadyOpen[] = "File already open";
inline constexpr char kFieldOverflow[] = "FIELD overflow";
using trv::kIllegalFunctionCall;
inline constexpr char kTooManyFiles[] = "Too many files";
inline constexpr char kOverflow[] = "Overflow";
inline constexpr char kBadFileMode[] = "Bad file mode";
}  // namespace fatal

// The message for a DOS error code that an open, read, write or delete of
// the record and text-record files returned: 2 "File not found",
// 3 "Path not found", 4 "Too many files", a sharing or lock violation
// "Permission denied", anything else "Path/File access error".
const char* FileErrorMessage(int dos_error);

// The fatal stop's message for a held-back write of the record files and
// the copies that failed on its way to the host: its critical error's, its
// DOS error code's (as FileErrorMessage), or "Disk full" for a short write.
const char* HeldWriteMessage(const platform::HeldWriteError& failure);

// Runs `call`; a held-back write's failure inside it is the fatal stop of
// the step that made the write: its message made here, its location kept.
template <class Call>
decltype(auto) WithHeldWrites(Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const platform::HeldWriteError& failure) {
    throw FatalError(HeldWriteMessage(failure), failure.where());
  }
}

// Runs `call`; a fatal stop raised inside it (a critical error of the drive
// table) is raised again at `where`, with the same message. A held-back
// write's failure is the fatal stop of the step that made the write: its
// message made here, its location kept.
template <class Call>
decltype(auto) AtCaller(std::source_location where, Call&& call) {
  try {
    return std::forward<Call>(call)();
  } catch (const platform::HeldWriteError& failure) {
    throw FatalError(HeldWriteMessage(failure), failure.where());
  } catch (const FatalError& fatal_error) {
    throw FatalError(fatal_error.what(), where);
  }
}

}  // namespace trv::services
