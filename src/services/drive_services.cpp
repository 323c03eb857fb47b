#include "services/drive_services.h"

#include <limits>

#include "core/ascii.h"
#include "services/fatal.h"

namespace trv::services {

namespace {

// A drive string's drive number: the first character AND 31 (A and a are 1).
int DriveNumber(std::string_view drive) {
  return drive.empty() ? 0 : static_cast<unsigned char>(drive[0]) & 31;
}

// The longest command line the program hands to the command interpreter:
// what fits the 128-byte command tail with its "/C ", length byte and CR.
constexpr std::size_t kMaxCommandLine = 124;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void CurrentDrive(DosDrives& dos, std::string& drive) {
  if (drive.empty()) drive.resize(1);
  drive[0] = static_cast<char>('A' + dos.CurrentDrive());
}

int CurrentDir(DosDrives& dos, std::string& buffer) {
  if (buffer.size() < 64) buffer.resize(64, '\0');
  std::string dir = dos.CurrentDir(dos.CurrentDrive());
  // DOS writes the directory and its NUL; the rest of the buffer stays.
  buffer.replace(0, dir.size(), dir);
  buffer[dir.size()] = '\0';
  for (int i = 0; i < 64; ++i) {
    if (buffer[i] == '\0') return i;
  }
  return 63;
}

void SelectDrive(DosDrives& dos, std::string_view drive) {
  if (drive.empty()) return;
  // Function 0Eh with the drive number minus 1; a letter with no drive is ignored.
  dos.SelectDrive(DriveNumber(drive) - 1);
}

std::int16_t ChangeDir(DosDrives& dos, std::string_view path, std::source_location where) {
  return AtCaller(where,
                  [&] { return static_cast<std::int16_t>(dos.ChangeDir(path) == 0 ? 0 : 1); });
}

std::int16_t MakeDir(DosDrives& dos, std::string_view path, std::source_location where) {
  return AtCaller(where, [&] { return static_cast<std::int16_t>(dos.MakeDir(path) == 0 ? 0 : 1); });
}

std::int16_t DirExists(DosDrives& dos, std::string_view path, std::source_location where) {
  return AtCaller(where, [&]() -> std::int16_t {
    int saved_drive = dos.CurrentDrive();
    std::string_view rest = path;
    // The length test counts the NUL the caller appends, as DOS's own code does.
    if (path.size() >= 3 && path[1] == ':') {
      dos.SelectDrive(DriveNumber(path) - 1);
      rest = path.substr(2);
    }
    std::string saved_dir = "\\" + dos.CurrentDir(dos.CurrentDrive());
    std::int16_t exists = dos.ChangeDir(rest) == 0 ? -1 : 0;
    dos.ChangeDir(saved_dir);
    dos.SelectDrive(saved_drive);
    return exists;
  });
}

std::int16_t FileExists(DosDrives& dos, std::string_view path, std::source_location where) {
  return AtCaller(where, [&]() -> std::int16_t {
    platform::DosResult opened = dos.Open(path, platform::DosOpenMode::kRead);
    if (opened.error != 0) return 0;
    dos.Close(opened.handle);
    return -1;
  });
}

std::int32_t FreeBytes(DosDrives& dos, std::string_view drive, std::source_location where) {
  return AtCaller(where, [&]() -> std::int32_t {
    int number = DriveNumber(drive);
    if (drive.empty() || number > 26) return -1;
    auto free_bytes = dos.FreeBytes(number == 0 ? dos.CurrentDrive() : number - 1);
    if (!free_bytes) return -1;
    constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(*free_bytes > kMax ? kMax : *free_bytes);
  });
}

void RunCommand(DosDrives& dos, std::string_view command, std::source_location where) {
  if (command.size() > kMaxCommandLine) throw FatalError(fatal::kIllegalFunctionCall, where);
  AtCaller(where, [&] {
    std::string_view line = command;
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    if (line.empty()) return;
    if (line.size() == 2 && IsAsciiLetter(line[0]) && line[1] == ':') {
      dos.SelectDrive(AsciiUpper(line[0]) - 'A');
      return;
    }
    std::size_t word_end = 0;
    while (word_end < line.size() && IsAsciiLetter(line[word_end])) ++word_end;
    std::string word;
    for (char c : line.substr(0, word_end)) word += AsciiUpper(c);
    if (word != "CD" && word != "CHDIR") return;  // a command it cannot run: nothing happens
    std::string_view argument = line.substr(word_end);
    if (!argument.empty() && !IsBlank(argument.front()) && argument.front() != '\\' &&
        argument.front() != '/' && argument.front() != '.') {
      return;  // "CDX" and the like are other commands
    }
    while (!argument.empty() && IsBlank(argument.front())) argument.remove_prefix(1);
    // CD alone shows the directory; nothing is shown here.
    if (!argument.empty()) dos.ChangeDir(argument);
  });
}

}  // namespace trv::services
