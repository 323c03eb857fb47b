/*
 * Turns the command-line arguments into HostOptions and makes the help and version texts. The
 * table kOptionRows drives both jobs: ParseOptions finds the row of an argument, fetches its value
 * if it takes one and calls the row's apply function, while HelpText prints the same rows. An
 * apply function checks its value and stores the result in the Parsing it is handed, which also
 * remembers the drive letters taken so far. Arguments are handled from left to right, and a fault
 * ends the parsing with an OptionError. Paths for --mount and --floppy are judged through the
 * medium kinds of host/media; nothing is mounted here.
 */
#include "host/options.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "core/ascii.h"
#include "host/media/media.h"
#include "platform/dump/screen_dump.h"

namespace trv::host {
namespace {

namespace fs = std::filesystem;

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part. ParseFloppy relies on this to refuse an empty disk name.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    std::size_t end = text.find(separator, begin);
    // For the last part `end` is npos; the length is then far too large and substr cuts it at the
    // end of the text.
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

// One instance serves a whole parse, for mounts and floppies alike. The letter must already be an
// uppercase A to Z, as it indexes the array directly; ParseMount and ParseFloppy see to that
// before Take is called.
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

// The error_code form does not throw on a file system error: a path whose status cannot be read
// counts as not there.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The suffixes of a mount, after its folder or image: :ro, :rw and :pN, in
// either case and any order.
struct MountSuffixes {
  std::string path;
  bool read_only = false;
  // Kept apart from read_only so that :ro together with :rw can be noticed; a mount is writable
  // without it.
  bool read_write = false;
  int partition = 0;
};

// Reads the suffixes off the end of `source`, as long as what is left does
// not name something that exists (a folder whose name holds ":ro" is that
// folder). Throws OptionError for a suffix given twice, :ro with :rw, and
// an unknown suffix after something that exists.
MountSuffixes ReadMountSuffixes(const std::string& option, std::string source) {
  MountSuffixes suffixes;
  // Each pass takes one suffix off the end. For "disk.img:p2:RO", with disk.img there, the first
  // pass takes "ro", the second "p2", and the third finds the file and stops. The existence test
  // comes first, so that a name with a colon in it wins over a suffix.
  while (!Exists(source)) {
    const std::size_t colon = source.rfind(':');
    if (colon == std::string::npos) break;
    const std::string suffix = Lower(source.substr(colon + 1));
    const std::string before = source.substr(0, colon);
    // Points at the field the suffix sets, so that one piece of code below does the duplicate
    // check and the setting for both flags.
    bool* flag = suffix == "ro"   ? &suffixes.read_only
                 : suffix == "rw" ? &suffixes.read_write
                                  : nullptr;
    // A 'p' and one to three digits, so the number is at most 999 and std::stoi below can neither
    // fail nor overflow. A longer one such as "p1234" counts as an unknown suffix.
    const bool partition = suffix.size() >= 2 && suffix.size() <= 4 && suffix[0] == 'p' &&
                           suffix.find_first_not_of("0123456789", 1) == std::string::npos;
    if (flag == nullptr && !partition) {
      // Not one of ours: an unknown suffix when what comes before it is
      // there (after any suffixes of ours), else part of a missing path.
      std::string rest = before;
      // Cuts `rest` back colon by colon until it names something that exists. For
      // "disk.img:ro:foo", `rest` goes from "disk.img:ro" to "disk.img", so :foo is reported as
      // unknown. A colon at the very start ends the search, as nothing would be left before it.
      for (std::size_t at; !Exists(rest) && (at = rest.rfind(':')) != std::string::npos && at > 0;)
        rest.resize(at);
      if (Exists(rest)) {
        throw OptionError(option + ": unknown suffix :" + source.substr(colon + 1) +
                          " (the suffixes are :ro, :rw and :pN)");
      }
      // `source` keeps the unrecognized tail, so the caller's message about the missing path shows
      // it too.
      break;
    }
    if (flag != nullptr) {
      if (*flag) throw OptionError(option + ": :" + suffix + " is given twice");
      *flag = true;
    } else {
      // Zero doubles as "none given yet". That works because :p0 is refused two lines on and so
      // never stays in the field.
      if (suffixes.partition != 0) throw OptionError(option + ": two partitions are given");
      suffixes.partition = std::stoi(suffix.substr(1));
      if (suffixes.partition == 0) throw OptionError(option + ": partitions count from :p1");
    }
    source = before;
  }
  // Checked after the loop because the two may come in either order, with a partition between
  // them.
  if (suffixes.read_only && suffixes.read_write) {
    throw OptionError(option + ": :ro and :rw cannot both be given");
  }
  // May be empty, as for "C=:ro", where the suffix was all there was; ParseMount refuses that.
  suffixes.path = source;
  return suffixes;
}

MountOption ParseMount(const std::string& value) {
  const std::string option = "--mount " + value;
  // The shortest value is a letter, '=' and one more character. The size test comes first, so that
  // the indexing after it stays in range.
  if (value.size() < 3 || value[1] != '=' || !IsAsciiLetter(value[0])) {
    throw OptionError(option +
                      ": expected L=DIR[:ro] or L=IMAGE[:pN][:ro] (a drive letter, '=', a folder "
                      "or a disk image)");
  }
  MountOption mount;
  mount.letter = AsciiUpper(value[0]);
  // The value starts with a letter, so in uppercase only A and B can fall below 'C'.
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
  // read_write goes no further than the conflict check, since writable is the default.
  mount.read_only = suffixes.read_only;
  mount.source = path;
  mount.partition = suffixes.partition;
  return mount;
}

FloppyOption ParseFloppy(const std::string& value) {
  const std::string option = "--floppy " + value;
  // Two characters are enough here, unlike in ParseMount: "A=" gets past this test and is answered
  // by the more exact "no disk given" below.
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
  // The order of the list is kept in floppy.sources, and the first disk is the one in the drive at
  // start. The comma always separates, so a path with a comma in it cannot be given.
  for (const std::string& source : Split(list, ',')) {
    if (source.empty()) throw OptionError(option + ": an empty disk name in the list");
    const media::MediumKind* kind = media::KindOf(source);
    if (kind == nullptr) {
      throw OptionError(option + ": disk " + source + " " + media::NoMediumReason(source));
    }
    // Asked while parsing, so that an unfit disk is refused at start and not when it is swapped
    // in.
    if (std::string why = kind->floppy_problem(source); !why.empty()) {
      throw OptionError(option + ": " + source + " " + why);
    }
    floppy.sources.emplace_back(source);
  }
  return floppy;
}

// Checks the form alone and hands the value on unchanged. "C:", "C:\DIR" and "C:/DIR" pass;
// "C:DIR" does not, as a slash or backslash must follow the colon.
std::string ParseStart(const std::string& value) {
  if (value.size() < 2 || !IsAsciiLetter(value[0]) || value[1] != ':' ||
      (value.size() > 2 && value[2] != '\\' && value[2] != '/')) {
    throw OptionError("--start " + value + ": expected L:\\DIR or L: (a drive and a directory)");
  }
  return value;
}

// The result keeps its "wav:" prefix, which tells a file from the words auto and none. The match
// is case-sensitive.
std::string ParseSound(const std::string& value) {
  if (value == "auto" || value == "none") return value;
  if (value.rfind("wav:", 0) == 0) {
    if (value.size() == 4) throw OptionError("--sound wav: needs a file name (wav:FILE)");
    return value;
  }
  throw OptionError("--sound " + value + ": expected auto, none or wav:FILE");
}

// What parsing keeps beside the options: which letters and once-only
// options have been given.
struct Parsing {
  HostOptions options;
  LetterUse letters;
};

// The value is parsed before the letter is taken, because Take needs the checked uppercase letter
// that ParseMount returns.
void ApplyMount(Parsing& p, const std::string& value) {
  MountOption mount = ParseMount(value);
  p.letters.Take(mount.letter, "--mount");
  p.options.mounts.push_back(mount);
}
void ApplyFloppy(Parsing& p, const std::string& value) {
  FloppyOption floppy = ParseFloppy(value);
  p.letters.Take(floppy.letter, "--floppy");
  p.options.floppies.push_back(floppy);
}
void ApplyStart(Parsing& p, const std::string& value) { p.options.start = ParseStart(value); }
void ApplyKeys(Parsing& p, const std::string& value) {
  p.options.have_keys = true;
  // Turned into an OptionError, so that callers of ParseOptions have one type to catch for a bad
  // command line.
  try {
    p.options.keys = platform::ParseKeyScript(value);
  } catch (const platform::KeyScriptError& e) {
    throw OptionError(e.what());
  }
}
void ApplyHeadless(Parsing& p, const std::string&) { p.options.headless = true; }
void ApplyDump(Parsing& p, const std::string& file) {
  // The lowercase copy is for the test alone, so "OUT.JSON" passes and the file name keeps the
  // user's case.
  std::string lower = Lower(file);
  if (!EndsWith(lower, ".json") && !EndsWith(lower, ".svg")) {
    throw OptionError("--dump-screen " + file + ": the file name must end in .json or .svg");
  }
  if (std::string why = platform::ScreenDumpTargetError(file); !why.empty()) {
    throw OptionError("--dump-screen " + file + ": " + why);
  }
  p.options.dump_screen = file;
}
void ApplyRecord(Parsing& p, const std::string& file) {
  // "--record=" gets here with an empty value. An empty path means "no recording" in HostOptions,
  // so without this test the option would be dropped silently.
  if (file.empty()) throw OptionError("--record needs a file name");
  p.options.record = file;
}
void ApplySound(Parsing& p, const std::string& value) { p.options.sound = ParseSound(value); }
void ApplyFast(Parsing& p, const std::string&) { p.options.fast = true; }
void ApplyHelp(Parsing& p, const std::string&) { p.options.help = true; }
void ApplyVersion(Parsing& p, const std::string&) { p.options.version = true; }

// The keys of --keys by name, from the key-script parser's own table; a run
// of function keys as one range ("<F1>..<F12>").
std::string KeyNameList() {
  std::string list;
  const std::vector<std::string_view> names = platform::KeyScriptNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool function_key = names[i].size() > 1 && names[i][0] == 'F' &&
                              names[i].find_first_not_of("0123456789", 1) == std::string_view::npos;
    std::size_t last = i;
    // Extends `last` over the neighbours that are also 'F' and digits. Their numbers are not
    // compared, so a range is right only while the key table lists them in order.
    while (function_key && last + 1 < names.size() && names[last + 1].size() > 1 &&
           names[last + 1][0] == 'F' &&
           names[last + 1].find_first_not_of("0123456789", 1) == std::string_view::npos) {
      ++last;
    }
    if (!list.empty()) list += ' ';
    list += "<" + std::string(names[i]) + ">";
    // Three names or more become a range. Two are printed one by one, since a range would be no
    // shorter; `last` is then dropped and the loop goes on to the second name.
    if (last > i + 1) {
      list += "..<" + std::string(names[last]) + ">";
      i = last;
    }
  }
  return list;
}

// One option: its names, its value (none for a switch), what it does (for
// --help, "%KEYS%" standing for the key names), and what parsing does with
// it. A row without `apply` is a further line of --help for the option
// above it (another form of its value).
struct OptionRow {
  const char* name;
  const char* short_name;  // "" when none
  const char* value;       // nullptr: a switch
  bool repeatable;
  void (*apply)(Parsing&, const std::string&);
  const char* help;
};

// Row order is the order of --help. A further form of a value has to stand directly below its
// option, because ParseOptions looks at the next row to name both forms.
constexpr OptionRow kOptionRows[] = {
    {"--mount", "", "L=DIR[:ro]", true, ApplyMount,
     "drive L (C to Z) is folder DIR; :ro write-protects it (:rw the default; suffixes in any "
     "case and order; repeatable; without a mount for C, C: is the current folder); no path or "
     "symlink leads out of it"},
    {"--mount", "", "L=IMAGE[:pN][:ro]", true, nullptr,
     "drive L is the FAT12/16/32 volume of disk image IMAGE (raw or fixed VHD; a superfloppy or "
     "the first FAT partition of its MBR, :pN partition N), written in place and locked while "
     "mounted"},
    {"--floppy", "", "A=SRC[,SRC...]", true, ApplyFloppy,
     "the disks of drive A (or B), folders or FAT floppy images; the first is in the drive, "
     "Ctrl-F4 or the key <swap> puts in the next (without it, drive A holds no disk)"},
    {"--start", "", "L:\\DIR", false, ApplyStart,
     "the drive and directory current at start (C:\\)"},
    {"--keys", "", "KEYS", false, ApplyKeys,
     "keys typed ahead at start: characters, and %KEYS% (next disk in drive A)"},
    {"--headless", "", nullptr, false, ApplyHeadless, "no terminal: keys come only from --keys"},
    {"--dump-screen", "", "FILE", false, ApplyDump,
     "at the end, the screen as FILE.json or FILE.svg (its folder is checked at start)"},
    {"--record", "", "FILE.cast", false, ApplyRecord,
     "an asciicast v2 recording of the terminal output"},
    {"--sound", "", "auto|none|wav:FILE", false, ApplySound,
     "the speaker: the audio device, silence, a WAV file"},
    {"--fast", "", nullptr, false, ApplyFast,
     "no pacing and no waiting (delays and tones take no time; a WAV file stays exact)"},
    {"--help", "-h", nullptr, false, ApplyHelp, "this text"},
    {"--version", "-V", nullptr, false, ApplyVersion, "the version"},
};

const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : kOptionRows) {
    // Rows without `apply` are passed over, so that "--mount" leads to the row that can act on it
    // and not to its further help line.
    if (row.apply != nullptr && (name == row.name || name == row.short_name)) return &row;
  }
  return nullptr;
}

// `text` in lines of at most `width` columns, every line but the first
// starting with `indent` spaces; words are never split.
std::string Wrap(const std::string& text, std::size_t first_column, std::size_t indent,
                 std::size_t width) {
  // `column` counts the columns already used on the current line, and the first line starts with
  // first_column of them.
  std::string out;
  std::size_t column = first_column;
  std::size_t at = 0;
  bool line_empty = true;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // The 1 is the space before the word. With a width of 79 and 70 columns used, a word of 8
    // letters still fits (79) and one of 9 moves down. A word wider than the line stands alone on
    // it, unbroken.
    if (!line_empty && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  return out;
}

}  // namespace

// --help and --version merely set a flag here, so a fault in a later argument is still reported.
HostOptions ParseOptions(const std::vector<std::string>& args) {
  Parsing parsing;
  std::vector<const OptionRow*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // An optional, so that "--record=" (an empty value) differs from "--record" (the value is the
    // next argument).
    std::optional<std::string> inline_value;
    if (arg.rfind("--", 0) == 0) {
      // Splits at the first '=', so "--mount=C=dir" gives the value "C=dir". The value is copied
      // before `arg` is cut down to the name.
      if (auto eq = arg.find('='); eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    const OptionRow* row = FindOption(arg);
    if (row == nullptr) {
      if (arg.rfind("-", 0) == 0) throw OptionError("unknown option " + arg);
      throw OptionError("unexpected argument '" + arg + "' (the installer takes options only)");
    }
    std::string value;
    if (row->value == nullptr) {
      if (inline_value) throw OptionError(arg + " takes no value");
    } else if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like: in "--keys --fast" the keys are
      // "--fast". The increment keeps it from being read as an option as well.
      value = args[++i];
    } else {
      // A value that has another form names both.
      std::string forms = row->value;
      const OptionRow* next = row + 1;
      // The last row has no successor, hence the end test before `next` is read.
      if (next != std::end(kOptionRows) && next->apply == nullptr) {
        forms += std::string(" or ") + next->value;
      }
      throw OptionError(arg + " needs a value (" + forms + ")");
    }
    // Compares rows and not spellings, so "-h --help" also counts as given twice.
    if (!row->repeatable && std::find(given.begin(), given.end(), row) != given.end()) {
      throw OptionError(arg + " is given twice");
    }
    given.push_back(row);
    row->apply(parsing, value);
  }
  return parsing.options;
}

std::string HelpText() {
  // Options in two columns: the option at column 3, what it does at 28 (or
  // after the option when it is wider), lines under 80 columns.
  constexpr std::size_t kTextColumn = 27;
  constexpr std::size_t kWidth = 79;
  std::string text =
      "Usage: trvins7 [OPTION]...\n"
      "The TRVINS7 installer in a terminal: its screens, keys and sounds as on DOS,\n"
      "with DOS drives on host folders or FAT disk images, and floppy disks as\n"
      "folders or images.\n\n";
  for (const OptionRow& row : kOptionRows) {
    std::string usage = std::string("  ") + row.short_name;
    if (*row.short_name != '\0') usage += ", ";
    usage += row.name;
    if (row.value != nullptr) usage += std::string(" ") + row.value;
    std::string help = row.help;
    // Replaced before Wrap runs, so that the key names are broken into lines with the rest of the
    // text.
    if (const std::size_t keys = help.find("%KEYS%"); keys != std::string::npos) {
      help.replace(keys, 6, KeyNameList());
    }
    // At least two spaces part the columns. "  --start L:\DIR" has 16 columns and is padded to 27;
    // "  --mount L=IMAGE[:pN][:ro]" has 27 already, so its text starts after two more spaces.
    if (usage.size() + 2 <= kTextColumn) {
      usage.resize(kTextColumn, ' ');
    } else {
      usage += "  ";
    }
    // The width of `usage` tells Wrap how full the first line is; the lines after it start at
    // kTextColumn even below an option that was too wide.
    text += usage + Wrap(help, usage.size(), kTextColumn, kWidth) + "\n";
  }
  text += "\n" + Wrap(
                     "Keys: Ctrl-F4 puts the next disk into drive A (the terminal's title names "
                     "the disk in drive A); Ctrl-C ends the program at once; Ctrl-Z suspends it "
                     "with the whole job (a wrapper script too), as a SIGTSTP from elsewhere "
                     "does; fg resumes it.",
                     0, 0, kWidth);
  text += "\n\n" + Wrap(
                       "Exit status: 0 the installation completed (the closing screen was "
                       "reached), 1 a fatal stop, 2 bad options, no usable terminal or an "
                       "unusable or locked disk image, 3 the key script ran out (--headless), 4 "
                       "ended by the program before changing anything (declined at a menu, the "
                       "drive refused), 5 ended by the program with the installation left "
                       "incomplete (E at a disk prompt, N at a retry), 130 interrupted (Ctrl-C), "
                       "128 + N ended by another signal N.",
                       0, 0, kWidth);
  return text + "\n";
}

// TRV_VERSION comes from the build and has to be text that can be added to a string; without it
// the program name stands alone.
std::string VersionText() {
#ifdef TRV_VERSION
  return std::string("trvins7 ") + TRV_VERSION + "\n";
#else
  return "trvins7\n";
#endif
}

}  // namespace trv::host
