// Placeholder until the drive table is built.
#include "platform/dos_drives.h"

#include <stdexcept>

namespace trv::platform {

// Defined ahead of the constructor and destructor because both need the complete type: make_unique
// to build one, the unique_ptr's deleter to destroy it.
struct DosDrives::Impl {};
DosDrives::DosDrives() : impl_(std::make_unique<Impl>()) {}
DosDrives::~DosDrives() = default;
void DosDrives::Mount(char, const std::filesystem::path&, bool) {}
void DosDrives::MountFloppy(char, const std::vector<std::filesystem::path>&) {}
int DosDrives::SwapMedium(char) { return 0; }
std::pair<int, int> DosDrives::MediumOf(char) const { return {0, 0}; }
int DosDrives::CurrentDrive() const { return 2; }
// Accepts only the number CurrentDrive returns, so the current drive is one that exists.
bool DosDrives::DriveExists(int drive) const { return drive == 2; }
void DosDrives::SelectDrive(int) {}
std::string DosDrives::CurrentDir(int) const { return ""; }
int DosDrives::ChangeDir(std::string_view) { return 0; }
int DosDrives::MakeDir(std::string_view) { return 0; }
std::optional<std::uint64_t> DosDrives::FreeBytes(int) { return std::nullopt; }

}  // namespace trv::platform
