/*
 * Ignores SIGXFSZ, so writing past the file-size limit fails with EFBIG instead of killing the
 * process.
 */
#include <csignal>

#include "platform/dos_drives.h"

namespace trv::platform {

void TreatFileSizeLimitAsDiskFull() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace trv::platform
