// CopyFile: one file to a new name in 4096-byte blocks, carrying the source's
// DOS date and time.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_drives.h"

namespace trv::services {

// 0 complete; DOS's error code when the source cannot be opened; -1 when the
// target cannot be created or a write stored fewer bytes than given.
std::int16_t CopyFile(platform::DosDrives& dos, std::string_view source, std::string_view target);

}  // namespace trv::services
