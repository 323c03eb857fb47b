#include "host/options.h"

#include <optional>

#include "core/ascii.h"
#include "host/media/media.h"
#include "platform/dump/screen_dump.h"

namespace trv::host {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    std::size_t end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

class LetterUse {
 public:
  void Take(char letter, const std::string& option) {
    if (used_[letter - 'A']) {
      throw OptionError(option + ": drive " + std::string(1, letter) + ": is given twice");
    }
    used_[letter - 'A'] = true;
  }

 private:
  bool used_[26] = {};
};

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The suffixes of a mount, after its folder or image: :ro, :rw and :pN, in
// either case and any order.
struct MountSuffixes {
  std::string path;
  bool read_only = false;
  bool read_write = false;
  int partition = 0;
};

// Reads the suffixes off the end of `source`, as long as what is left does
// not name something that exists (a folder whose name holds ":ro" is that
// folder). Throws OptionError for a suffix given twice, :ro with :rw, and
// an unknown suffix after something that exists.
MountSuffixes ReadMountSuffixes(const std::string& option, std::string source) {
  MountSuffixes suffixes;
  while (!Exists(source)) {
    const std::size_t colon = source.rfind(':');
    if (colon == std::string::npos) break;
    const std::string suffix = Lower(source.substr(colon + 1));
    const std::string before = source.substr(0, colon);
    bool* flag = suffix == "ro"   ? &suffixes.read_only
                 : suffix == "rw" ? &suffixes.read_write
                                  : nullptr;
    const bool partition = suffix.size() >= 2 && suffix.size() <= 4 && suffix[0] == 'p' &&
                           suffix.find_first_not_of("0123456789", 1) == std::string::npos;
    if (flag == nullptr && !partition) {
      // Not one of ours: an unknown suffix when what comes before it is
      // there (after any suffixes of ours), else part of a missing path.
      std::string rest = before;
      for (std::size_t at; !Exists(rest) && (at = rest.rfind(':')) != std::string::npos && at > 0;)
        rest.resize(at);
      if (Exists(rest)) {
        throw OptionError(option + ": unknown suffix :" + source.substr(colon + 1) +
                          " (the suffixes are :ro, :rw and :pN)");
      }
      break;
    }
    if (flag != nullptr) {
      if (*flag) throw OptionError(option + ": :" + suffix + " is given twice");
      *flag = true;
    } else {
      if (suffixes.partition != 0) throw OptionError(option + ": two partitions are given");
      suffixes.partition = std::stoi(suffix.substr(1));
      if (suffixes.partition == 0) throw OptionError(option + ": partitions count from :p1");
    }
    source = before;
  }
  if (suffixes.read_only && suffixes.read_write) {
    throw OptionError(option + ": :ro and :rw cannot both be given");
  }
  suffixes.path = source;
  return suffixes;
}

MountOption ParseMount(const std::string& value) {
  const std::string option = "--mount " + value;
  if (value.size() < 3 || value[1] != '=' || !IsAsciiLetter(value[0])) {
    throw OptionError(option +
                      ": expected L=DIR[:ro] or L=IMAGE[:pN][:ro] (a drive letter, '=', a folder "
                      "or a disk image)");
  }
  MountOption mount;
  mount.letter = AsciiUpper(value[0]);
  if (mount.letter < 'C') {
    throw OptionError(option + ": drive letter must be C to Z (drives A and B take --floppy)");
  }
  const MountSuffixes suffixes = ReadMountSuffixes(option, value.substr(2));
  const std::string& path = suffixes.path;
  if (path.empty()) throw OptionError(option + ": the folder or image is missing");
  // What an image holds is looked at when it is mounted (and locked).
  const media::MediumKind* kind = media::KindOf(path);
  if (kind == nullptr) throw OptionError(option + ": " + path + " " + media::NoMediumReason(path));
  if (suffixes.partition != 0 && !kind->partitions) {
    throw OptionError(option + ": " + path + " is a " + kind->name + "; :p" +
                      std::to_string(suffixes.partition) + " picks a partition of a disk image");
  }
  mount.read_only = suffixes.read_only;
  mount.source = suffixes.partition ? path + ":p" + std::to_string(suffixes.partition) : path;
  return mount;
}

FloppyOption ParseFloppy(const std::string& value) {
  const std::string option = "--floppy " + value;
  if (value.size() < 2 || value[1] != '=' || !IsAsciiLetter(value[0])) {
    throw OptionError(option +
                      ": expected A=SRC[,SRC...] (a drive letter, '=', folders or images)");
  }
  FloppyOption floppy;
  floppy.letter = AsciiUpper(value[0]);
  if (floppy.letter != 'A' && floppy.letter != 'B') {
    throw OptionError(option + ": a floppy drive is A or B (other drives take --mount)");
  }
  std::string list = value.substr(2);
  if (list.empty()) throw OptionError(option + ": no disk given");
  for (const std::string& source : Split(list, ',')) {
    if (source.empty()) throw OptionError(option + ": an empty disk name in the list");
    const media::MediumKind* kind = media::KindOf(source);
    if (kind == nullptr) {
      throw OptionError(option + ": disk " + source + " " + media::NoMediumReason(source));
    }
    if (std::string why = kind->floppy_problem(source); !why.empty()) {
      throw OptionError(option + ": " + source + " " + why);
    }
    floppy.sources.emplace_back(source);
  }
  return floppy;
}

std::string ParseStart(const std::string& value) {
  if (value.size() < 2 || !IsAsciiLetter(value[0]) || value[1] != ':' ||
      (value.size() > 2 && value[2] != '\\' && value[2] != '/')) {
    throw OptionError("--start " + value + ": expected L:\\DIR or L: (a drive and a directory)");
  }
  return value;
}

std::string ParseSound(const std::string& value) {
  if (value == "auto" || value == "none") return value;
  if (value.rfind("wav:", 0) == 0) {
    if (value.size() == 4) throw OptionError("--sound wav: needs a file name (wav:FILE)");
    return value;
  }
  throw OptionError("--sound " + value + ": expected auto, none or wav:FILE");
}

}  // namespace

std::string CheckFloppyImage(const fs::path& image) { return media::FloppyProblem(image); }

HostOptions ParseOptions(const std::vector<std::string>& args) {
  HostOptions options;
  LetterUse letters;
  bool have_start = false, have_dump = false, have_record = false, have_sound = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inline_value;
    if (arg.rfind("--", 0) == 0) {
      if (auto eq = arg.find('='); eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    auto flag = [&] {
      if (inline_value) throw OptionError(arg + " takes no value");
    };
    auto value = [&](const char* what) -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) throw OptionError(arg + " needs a value (" + what + ")");
      return args[++i];
    };
    auto once = [&](bool& seen) {
      if (seen) throw OptionError(arg + " is given twice");
      seen = true;
    };
    if (arg == "--mount") {
      MountOption mount = ParseMount(value("L=DIR[:ro] or L=IMAGE[:pN][:ro]"));
      letters.Take(mount.letter, "--mount");
      options.mounts.push_back(mount);
    } else if (arg == "--floppy") {
      FloppyOption floppy = ParseFloppy(value("A=SRC[,SRC...]"));
      letters.Take(floppy.letter, "--floppy");
      options.floppies.push_back(floppy);
    } else if (arg == "--start") {
      once(have_start);
      options.start = ParseStart(value("L:\\DIR"));
    } else if (arg == "--keys") {
      once(options.have_keys);
      try {
        options.keys = platform::ParseKeyScript(value("KEYS"));
      } catch (const platform::KeyScriptError& e) {
        throw OptionError(e.what());
      }
    } else if (arg == "--headless") {
      flag();
      options.headless = true;
    } else if (arg == "--dump-screen") {
      once(have_dump);
      std::string file = value("FILE.json or FILE.svg");
      std::string lower = Lower(file);
      if (!EndsWith(lower, ".json") && !EndsWith(lower, ".svg")) {
        throw OptionError("--dump-screen " + file + ": the file name must end in .json or .svg");
      }
      if (std::string why = platform::ScreenDumpTargetError(file); !why.empty()) {
        throw OptionError("--dump-screen " + file + ": " + why);
      }
      options.dump_screen = file;
    } else if (arg == "--record") {
      once(have_record);
      std::string file = value("FILE.cast");
      if (file.empty()) throw OptionError("--record needs a file name");
      options.record = file;
    } else if (arg == "--sound") {
      once(have_sound);
      options.sound = ParseSound(value("auto, none or wav:FILE"));
    } else if (arg == "--fast") {
      flag();
      options.fast = true;
    } else if (arg == "--help" || arg == "-h") {
      flag();
      options.help = true;
    } else if (arg == "--version" || arg == "-V") {
      flag();
      options.version = true;
    } else if (arg.rfind("-", 0) == 0) {
      throw OptionError("unknown option " + arg);
    } else {
      throw OptionError("unexpected argument '" + arg + "' (the installer takes options only)");
    }
  }
  return options;
}

std::string HelpText() {
  return R"(Usage: trvins7 [OPTION]...
The TRVINS7 installer in a terminal: its screens, keys and sounds as on DOS,
with DOS drives on host folders or FAT disk images, and floppy disks as
folders or images.

  --mount L=DIR[:ro]       drive L (C to Z) is folder DIR; :ro write-protects it
                           (:rw the default; suffixes in any case and order;
                           repeatable; without a mount for C, C: is the
                           current folder); no path or symlink leads out of it
  --mount L=IMAGE[:pN][:ro]  drive L is the FAT12/16/32 volume of disk image
                           IMAGE (raw or fixed VHD; a superfloppy or the first
                           FAT partition of its MBR, :pN partition N), written
                           in place and locked while mounted
  --floppy A=SRC[,SRC...]  the disks of drive A (or B), folders or FAT floppy
                           images; the first is in the drive, Ctrl-F4 or the
                           key <swap> puts in the next (without it, drive A
                           holds no disk)
  --start L:\DIR           the drive and directory current at start (C:\)
  --keys KEYS              keys typed ahead at start: characters, and <Enter>
                           <Esc> <Tab> <Backspace> <lt> <F1>..<F12> <Up> <Down>
                           <Left> <Right> <Home> <End> <PgUp> <PgDn> <Ins> <Del>
                           and <swap> (next disk in drive A)
  --headless               no terminal: keys come only from --keys
  --dump-screen FILE       at the end, the screen as FILE.json or FILE.svg
                           (its folder is checked at start)
  --record FILE.cast       an asciicast v2 recording of the terminal output
  --sound auto|none|wav:FILE  the speaker: the audio device, silence, a WAV file
  --fast                   no pacing and no waiting (delays and tones take no
                           time; a WAV file stays exact)
  -h, --help               this text
  -V, --version            the version

Keys: Ctrl-F4 puts the next disk into drive A (the terminal's title names the
disk in drive A); Ctrl-C ends the program at once; Ctrl-Z suspends it with the
whole job (a wrapper script too), as a SIGTSTP from elsewhere does; fg
resumes it.

Exit status: 0 the installation completed (the closing screen was reached),
1 a fatal stop, 2 bad options, no usable terminal or an unusable or locked
disk image, 3 the key script ran out
(--headless), 4 ended by the program before changing anything (declined at a
menu, the drive refused), 5 ended by the program with the installation left
incomplete (E at a disk prompt, N at a retry), 130 interrupted (Ctrl-C),
128 + N ended by another signal N.
)";
}

std::string VersionText() {
#ifdef TRV_VERSION
  return std::string("trvins7 ") + TRV_VERSION + "\n";
#else
  return "trvins7\n";
#endif
}

}  // namespace trv::host
