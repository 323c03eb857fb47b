/*
 * Reports critical errors by exception, so control never returns normally.
 */
#include "platform/volume.h"

#include "core/ending.h"

namespace trv::platform::dos {

void ThrowCritical(const char* message) { throw trv::FatalError(message); }

}  // namespace trv::platform::dos
