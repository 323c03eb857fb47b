// Placeholder until the file copy is built.
#include "services/file_copy.h"

namespace trv::services {
std::int16_t CopyFile(platform::DosDrives&, std::string_view, std::string_view) { return -1; }
}  // namespace trv::services
