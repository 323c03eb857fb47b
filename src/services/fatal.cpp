/*
 * Picks the fatal stop's message for a DOS error code or a failed held-back write, and throws the
 * stop for callers that already have their message.
 */
#include "services/fatal.h"

#include "platform/dos_drives.h"
#include "services/record_file.h"

namespace trv::services {

const char* FileErrorMessage(int dos_error) {
  namespace doserr = platform::doserr;
  switch (dos_error) {
    case doserr::kFileNotFound: return fatal::kFileNotFound;
    case doserr::kPathNotFound: return fatal::kPathNotFound;
    case doserr::kTooManyOpenFiles: return fatal::kTooManyFiles;
    case doserr::kSharingViolation:
    case doserr::kSharingViolation + 1:  // lock violation
      return fatal::kPermissionDenied;
    default: return fatal::kAccessError;
  }
}

// Must always throw: DecodeInt16, for one, indexes the string right after this call.
void FatalFileError(const std::string& message, std::source_location where) {
  throw FatalError(message, where);
}

const char* HeldWriteMessage(const platform::HeldWriteError& failure) {
  if (failure.critical() != nullptr) return failure.critical();
  // Code 0 must not reach FileErrorMessage, whose default would report a short write as "Path/File
  // access error".
  if (failure.dos_error() != 0) return FileErrorMessage(failure.dos_error());
  return fatal::kDiskFull;
}

}  // namespace trv::services
