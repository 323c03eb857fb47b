// Drive and directory services: thin DOS calls with the program's own flags.
// Paths are DOS paths; each service takes the characters before the first
// NUL. A disk condition DOS reports through its critical-error path (no disk,
// write-protected, unreadable) does not come back: it is a fatal stop
// (trv::FatalError) located at the caller of the service (`where`).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/dos_drives.h"

namespace trv::services {

using platform::DosDrives;

// Writes the current drive's letter into drive[0]; pre: !drive.empty().
void CurrentDrive(DosDrives& dos, std::string& drive);
// Fills `buffer` (64 NULs) with the current directory of the current drive
// as DOS function 47h does; returns the length before the first NUL, 63 if none.
int CurrentDir(DosDrives& dos, std::string& buffer);
// Makes the drive named by drive[0] current; a letter with no drive changes nothing.
void SelectDrive(DosDrives& dos, std::string_view drive);
// 0 when the directory became current, 1 otherwise.
std::int16_t ChangeDir(DosDrives& dos, std::string_view path,
                       std::source_location where = std::source_location::current());
// 0 created, 1 refused.
std::int16_t MakeDir(DosDrives& dos, std::string_view path,
                     std::source_location where = std::source_location::current());
// -1 when `path` names a directory that can be made current, else 0; the
// current drive and every current directory are as before.
std::int16_t DirExists(DosDrives& dos, std::string_view path,
                       std::source_location where = std::source_location::current());
// -1 when the file can be opened for reading (it is closed at once), else 0.
std::int16_t FileExists(DosDrives& dos, std::string_view path,
                        std::source_location where = std::source_location::current());
// Free bytes on the drive named by drive[0]; -1 when it does not exist.
// 2 GiB or more free reports 2,147,483,647: DOS's 32 bits would turn a large
// host disk negative, and the install flow would refuse it.
std::int32_t FreeBytes(DosDrives& dos, std::string_view drive,
                       std::source_location where = std::source_location::current());
// Runs a command line as the command interpreter would, interpreted by the
// program itself (no host shell is ever started): "CD\" makes the current
// drive's root current; "CD path" / "CHDIR path" change that directory;
// "L:" makes drive L current; an empty line does nothing; any other command
// is one the interpreter cannot run and does nothing either (its exit code
// is never examined). Longer than 124 characters: "Illegal function call".
void RunCommand(DosDrives& dos, std::string_view command,
                std::source_location where = std::source_location::current());

}  // namespace trv::services
