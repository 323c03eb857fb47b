// The host command line: the options that set up the stand-ins for the PC
// and DOS (the program itself reads no arguments).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/keys/key_script.h"

namespace trv::host {

struct MountOption {
  char letter = 'C';
  std::filesystem::path source;  // a folder or a disk image
  int partition = 0;             // :pN, 0 when none
  bool read_only = false;
};

struct FloppyOption {
  char letter = 'A';
  std::vector<std::filesystem::path> sources;
};

struct HostOptions {
  std::vector<MountOption> mounts;
  std::vector<FloppyOption> floppies;
  std::string start;  // "L:\DIR"; empty: C:\ .
  bool have_keys = false;
  std::vector<platform::ScriptEntry> keys;
  bool headless = false;
  std::filesystem::path dump_screen;  // empty: none; ends in .json or .svg
  std::filesystem::path record;       // empty: none
  std::string sound = "auto";
  bool fast = false;
  bool help = false;
  bool version = false;
};

// A bad command line; what() is the one-line reason.
class OptionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// `args` without the program name. Checks every option (folders and images
// exist, letters in range and used once, key tokens, values), throwing
// OptionError at the first fault.
HostOptions ParseOptions(const std::vector<std::string>& args);

std::string HelpText();
std::string VersionText();

}  // namespace trv::host
