// Placeholder until the drive services are built.
#include "services/drive_services.h"

namespace trv::services {

void CurrentDrive(DosDrives& dos, std::string& drive) { drive[0] = char('A' + dos.CurrentDrive()); }
int CurrentDir(DosDrives&, std::string& buffer) { buffer.assign(64, '\0'); return 0; }
void SelectDrive(DosDrives&, std::string_view) {}
std::int16_t ChangeDir(DosDrives&, std::string_view) { return 0; }
std::int16_t MakeDir(DosDrives&, std::string_view) { return 0; }
std::int16_t DirExists(DosDrives&, std::string_view) { return 0; }
std::int16_t FileExists(DosDrives&, std::string_view) { return 0; }
std::int32_t FreeBytes(DosDrives&, std::string_view) { return -1; }
void RunCommand(DosDrives&, std::string_view) {}

}  // namespace trv::services
