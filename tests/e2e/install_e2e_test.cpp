// The built program, headless with --keys, through whole installations on
// temp drives: the files it leaves byte for byte, the screens it ends on,
// its ways out and its fatal stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/run.h"
#include "install/expected_files.h"
#include "support/temp_drive.h"
#include "support/tools.h"

namespace trv::e2e {
namespace {

namespace fs = std::filesystem;
using trv::test::TempDrive;

constexpr const char* kCopied[3][4] = {
    {"TRVU.EXE", "TRVU.DOC"},
    {"TARVN.EXE", "TARVN.DOC", "TARVN.HLP", "TVDIR.EXE"},
    {"TVACD.EXE", "TVFP.EXE", "TVFP.HLP"},
};
constexpr const char* kOthers[3][2] = {
    {"TRVINS.EXE", "STARTUP.BAT"}, {}, {"LANDINGS.ARC", "ADVKIT1.ARC"}};

// Our own placeholder text, a different size for each name.
std::string Contents(const std::string& name, std::size_t size = 0) {
  if (size == 0) size = 300 + name.size() * 900;
  std::string bytes;
  for (int i = 0; bytes.size() < size; ++i) {
    bytes += "Placeholder text for " + name + ", line " + std::to_string(i) + ".\r\n";
  }
  bytes.resize(size);
  return bytes;
}

fs::file_time_type DiskTime() {
  using namespace std::chrono;
  return file_clock::from_sys(sys_days{year{1992} / 2 / 3} + hours{9} + minutes{41} + seconds{18});
}

struct Disks {
  Disks() {
    for (int n = 0; n < 3; ++n) {
      for (const char* name : kCopied[n]) {
        if (name != nullptr) Put(n, name, Contents(name));
      }
      for (const char* name : kOthers[n]) {
        if (name != nullptr) Put(n, name, Contents(name));
      }
    }
  }
  void Put(int n, const std::string& name, const std::string& bytes) {
    disk[n].WriteFile(name, bytes);
    fs::last_write_time(disk[n] / name, DiskTime());
  }
  std::string FloppyOption() const {
    return "A=" + disk[0].path().string() + "," + disk[1].path().string() + "," +
           disk[2].path().string();
  }
  TempDrive disk[3] = {TempDrive{"trv-e2e-disk1"}, TempDrive{"trv-e2e-disk2"},
                       TempDrive{"trv-e2e-disk3"}};
};

// Drives C, D and E, three disks, and the dump of the last screen.
struct Machine {
  Machine() { c.MakeDir("GAMES/FLIGHT"); }
  Result Run(const std::string& keys, const std::vector<std::string>& extra = {},
             RunOptions options = {}) {
    std::vector<std::string> args = {
        "--headless", "--fast",
        "--sound",    "none",
        "--mount",    "C=" + c.path().string(),
        "--mount",    "D=" + d.path().string(),
        "--mount",    "E=" + e.path().string() + (e_read_only ? ":ro" : ""),
        "--floppy",   floppy.empty() ? disks.FloppyOption() : floppy,
        "--start",    start,
        "--keys",     keys};
    if (dump_screen) args.insert(args.end(), {"--dump-screen", dump.string()});
    args.insert(args.end(), extra.begin(), extra.end());
    options.environment.push_back("TZ=UTC");
    return RunProgram(TRV_BINARY, args, options);
  }
  std::vector<std::string> Screen() const { return DumpRows(dump); }
  // Row `row` (from 1) of the last screen, columns first..last.
  std::string Row(int row, int first = 1, int last = 80) const {
    const auto rows = Screen();
    if (rows.size() < static_cast<std::size_t>(row)) return "<no dump>";
    return rows[row - 1].substr(first - 1, last - first + 1);
  }

  TempDrive c{"trv-e2e-c"}, d{"trv-e2e-d"}, e{"trv-e2e-e"}, out{"trv-e2e-out"};
  Disks disks;
  std::string floppy;  // empty: the three disk folders
  std::string start = "C:\\GAMES\\FLIGHT";
  bool e_read_only = false;
  bool dump_screen = true;
  fs::path dump = out / "screen.json";
};

constexpr const char* kFullInstall =
    "  YYEYC<swap>C<swap>C";  // splash, introduction, menus, E, the disks

// `text` centred as on rows inside the installer's window: columns 10-69.
std::string Inner(const std::string& text) {
  std::string row(60, ' ');
  row.replace((80 - text.size()) / 2 - 10, text.size(), text);
  return row;
}

std::string Centred(const std::string& text) {
  std::string row(80, ' ');
  row.replace((80 - text.size()) / 2 - 1, text.size(), text);  // column INT((80 - L) / 2)
  return row;
}

void ExpectInstalled(const Machine& m) {
  EXPECT_EQ(install::expected::DataDirectoryDiff(m.e / "TRV/AIRPORT", true), "");
  EXPECT_EQ(install::expected::DataDirectoryDiff(m.e / "TRV/AIRCRAFT", false), "");
  EXPECT_TRUE(fs::is_directory(m.e / "TRV/ADV"));
  for (const auto& disk : kCopied) {
    for (const char* name : disk) {
      if (name == nullptr) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(m.e.ReadFile(std::string("TRV/") + name), Contents(name));
      EXPECT_EQ(fs::last_write_time(m.e / (std::string("TRV/") + name)), DiskTime());
    }
  }
  for (const auto& disk : kOthers) {
    for (const char* name : disk) {
      if (name != nullptr) {
        EXPECT_FALSE(m.e.Exists(std::string("TRV/") + name)) << name;
      }
    }
  }
  EXPECT_EQ(m.e.ReadFile("PARM.OVL"), install::expected::kParmOvl);
}

void ExpectClosingScreen(const Machine& m) {
  const auto rows = m.Screen();
  ASSERT_EQ(rows.size(), 25u);
  const std::map<int, std::string> lines = {
      {12, "You are now ready to run TARVEN."},
      {14, "It is located on this drive in subdirectory TRV."},
      {15, "Please EDIT PARAMETERS immediately upon using TARVEN"},
      {16, "for the 1st time. Use UTILITIES and SETUP @ main menu."},
      {18, "And, please, please, please...   READ THE DOCS!"},
  };
  const std::map<int, std::size_t> padded = {{12, 32}, {14, 48}, {15, 54}, {16, 54}, {18, 47}};
  for (int row = 1; row <= 25; ++row) {
    auto line = lines.find(row);
    std::string want(80, ' ');
    if (line != lines.end()) {
      std::string text = line->second;
      text.resize(padded.at(row), ' ');
      want = Centred(text);
    }
    EXPECT_EQ(rows[row - 1], want) << "row " << row;
  }
}

TEST(InstallE2e, CompleteInstallationOnE) {
  Machine m;
  const Result run = m.Run(kFullInstall);
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectInstalled(m);
  ExpectClosingScreen(m);
  EXPECT_FALSE(m.c.Exists("TRV"));
  EXPECT_FALSE(m.d.Exists("TRV"));
}

// mkfs.fat and mcopy make a floppy image of a folder; the dates go with -m.
bool MakeImage(const fs::path& image, const fs::path& folder) {
  RunOptions options;
  options.environment = {"TZ=UTC", "MTOOLS_SKIP_CHECK=1"};
  if (RunProgram("mkfs.fat", {"-C", image.string(), "1440"}, options).status != 0) return false;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (RunProgram("mcopy", {"-m", "-i", image.string(), entry.path().string(), "::" + name},
                   options)
            .status != 0) {
      return false;
    }
  }
  return true;
}

TEST(InstallE2e, CompleteInstallationFromFloppyImages) {
  TRV_REQUIRE_TOOLS("mkfs.fat", "mcopy");
  Machine m;
  std::string floppy = "A=";
  for (int n = 0; n < 3; ++n) {
    const fs::path image = m.out / ("DISK" + std::to_string(n + 1) + ".IMG");
    ASSERT_TRUE(MakeImage(image, m.disks.disk[n].path()));
    floppy += (n ? "," : "") + image.string();
  }
  m.floppy = floppy;
  const Result run = m.Run(kFullInstall);
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectInstalled(m);
  ExpectClosingScreen(m);
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_directory() ? "<dir>" : install::expected::ReadHostFile(entry.path());
  }
  return files;
}

// The SVG picture of the overview menu: its lines are text a viewer finds
// and selects, one element each, and librsvg draws it.
TEST(InstallE2e, OverviewSvgHoldsItsLinesAsText) {
  Machine m;
  m.dump = m.out / "overview.svg";
  const Result run = m.Run("  Y");
  ASSERT_EQ(run.status, 3) << run.output;
  std::ifstream in(m.dump, std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(svg.find("<title>TRVINS7 screen: WHAT THIS INSTALL PROGRAM WILL DO</title>"),
            std::string::npos);
  EXPECT_NE(svg.find("\" y=\"235\" fill=\"#000000\">Do you want to continue Y-N</text>"),
            std::string::npos);
  EXPECT_NE(svg.find(">H for Help</text>"), std::string::npos);
  EXPECT_LT(svg.size(), 16000u);
  TRV_REQUIRE_TOOLS("rsvg-convert");
  EXPECT_EQ(RunProgram("rsvg-convert", {m.dump.string(), "-o", (m.out / "o.png").string()}).status,
            0);
}

TEST(InstallE2e, ExistingTreeIsRefusedAndLeftAsItWas) {
  Machine m;
  m.e.WriteFile("TRV/TARVN.EXE", "an earlier installation");
  m.e.WriteFile("TRV/AIRPORT/RECORD.IDX", std::string("\x05\x00", 2));
  const auto before = Snapshot(m.e.path());
  const Result run = m.Run("  YYEY");
  ASSERT_EQ(run.status, 4) << run.output;
  EXPECT_EQ(Snapshot(m.e.path()), before);
  EXPECT_EQ(m.Row(11, 10, 69), Inner("Subdirectory E:\\TRV  already exists."));
  EXPECT_EQ(m.Row(12, 10, 69), Inner("We can not write over existing dirctories."));
}

TEST(InstallE2e, FileNamedTrvIsWhoops) {
  Machine m;
  m.e.WriteFile("TRV", "not a directory");
  const Result run = m.Run("  YYEY");
  ASSERT_EQ(run.status, 4) << run.output;
  EXPECT_EQ(m.Row(11, 10, 69), Inner("Whoops...sorry friend"));
  EXPECT_EQ(m.e.ReadFile("TRV"), "not a directory");
}

// DOS sees TRV, trv and Trv as one name, and so does the installer,
// whatever the entry is: a folder, a file, a symlink inside the drive, one
// leading out, one leading nowhere. Each kind has one outcome, whatever the
// case it is spelt in, and the target's root never ends up holding two
// names that fold to one (a symlink out of the drive, which does not exist
// for DOS, still takes its name).
TEST(InstallE2e, OneOutcomeForEveryCaseOfAName) {
  struct Kind {
    const char* name;
    // Makes entry `entry` of the target's root as this kind.
    std::function<void(Machine&, const std::string& entry, bool folder)> make;
  };
  const Kind kinds[] = {
      {"folder", [](Machine& m, const std::string& entry, bool) { m.e.MakeDir(entry); }},
      {"file", [](Machine& m, const std::string& entry, bool) { m.e.WriteFile(entry, "a file"); }},
      {"symlink inside",
       [](Machine& m, const std::string& entry, bool folder) {
         if (folder) {
           m.e.MakeDir("INNER");
         } else {
           m.e.WriteFile("INNER.TXT", "inside");
         }
         fs::create_symlink(m.e / (folder ? "INNER" : "INNER.TXT"), m.e / entry);
       }},
      {"symlink out",
       [](Machine& m, const std::string& entry, bool folder) {
         // Drive D's folder: outside the target's.
         if (folder) {
           m.d.MakeDir("OUTSIDE");
         } else {
           m.d.WriteFile("OUTSIDE.TXT", "outside");
         }
         fs::create_symlink(m.d / (folder ? "OUTSIDE" : "OUTSIDE.TXT"), m.e / entry);
       }},
      {"dangling symlink", [](Machine& m, const std::string& entry,
                              bool) { fs::create_symlink(m.e / "NOTHING", m.e / entry); }},
  };
  struct Name {
    const char* spellings[3];
    bool folder;  // what the installation makes there
  };
  const Name names[] = {{{"TRV", "trv", "Trv"}, true},
                        {{"PARM.OVL", "parm.ovl", "Parm.Ovl"}, false}};
  for (const Name& name : names) {
    for (const Kind& kind : kinds) {
      std::string first_outcome;
      for (const char* spelling : name.spellings) {
        SCOPED_TRACE(std::string(kind.name) + " " + spelling);
        Machine m;
        kind.make(m, spelling, name.folder);
        const auto outside_before = Snapshot(m.d.path());
        const Result run = m.Run(kFullInstall);
        // The outcome: the exit status and the last screen.
        std::string outcome = std::to_string(run.status);
        for (const auto& row : m.Screen()) outcome += "\n" + row;
        if (first_outcome.empty()) {
          first_outcome = outcome;
        } else {
          EXPECT_EQ(outcome, first_outcome) << run.output;
        }
        std::map<std::string, std::vector<std::string>> folded;
        for (const auto& entry : fs::directory_iterator(m.e.path())) {
          std::string host = entry.path().filename().string();
          std::string upper = host;
          for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          folded[upper].push_back(host);
        }
        for (const auto& [dos_name, hosts] : folded) {
          EXPECT_EQ(hosts.size(), 1u) << dos_name << " is held by " << hosts.size() << " entries";
        }
        EXPECT_EQ(Snapshot(m.d.path()), outside_before) << "written outside the target";
      }
      std::printf("%-9s %-16s status %s\n", name.spellings[0], kind.name,
                  first_outcome.substr(0, first_outcome.find('\n')).c_str());
    }
  }
}

TEST(InstallE2e, LetterWithNoDriveAsksAgain) {
  Machine m;
  const Result run = m.Run("  YYFY");  // no drive F; the key script runs out at the prompt
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(m.Row(11, 10, 69), Inner("The first process will make the directories"));
  EXPECT_EQ(m.Row(12, 10, 69), Inner("Enter Drive C/D/E/F/G to confirm available."));
}

TEST(InstallE2e, DiskMissingAFileAsksAgainAndTheNextDiskCopiesBoth) {
  Machine m;
  TempDrive short_disk{"trv-e2e-short"};
  short_disk.WriteFile("TRVU.EXE", Contents("TRVU.EXE"));
  m.floppy = "A=" + short_disk.path().string() + "," + m.disks.FloppyOption().substr(2);
  const Result run = m.Run("  YYEYC<swap>Y<swap>C<swap>C");
  ASSERT_EQ(run.status, 0) << run.output;
  ExpectInstalled(m);
  ExpectClosingScreen(m);
}

TEST(InstallE2e, MissingFileRetryPromptWaits) {
  Machine m;
  fs::remove(m.disks.disk[0] / "TRVU.DOC");
  const Result run = m.Run("  YYEYC");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(m.e.ReadFile("TRV/TRVU.EXE"), Contents("TRVU.EXE"));
  EXPECT_FALSE(m.e.Exists("TRV/TRVU.DOC"));
  EXPECT_EQ(m.Row(13, 10, 69), Inner("Place Disk #1 in drive A"));
  EXPECT_EQ(m.Row(14, 34, 45), "Continue Y-N");
}

TEST(InstallE2e, ExitAtTheThirdDiskKeepsTwoDisks) {
  Machine m;
  const Result run = m.Run("  YYEYC<swap>C<swap>E");
  ASSERT_EQ(run.status, 5) << run.output;
  for (const char* name :
       {"TRVU.EXE", "TRVU.DOC", "TARVN.EXE", "TARVN.DOC", "TARVN.HLP", "TVDIR.EXE"}) {
    EXPECT_EQ(m.e.ReadFile(std::string("TRV/") + name), Contents(name)) << name;
  }
  for (const char* name : {"TVACD.EXE", "TVFP.EXE", "TVFP.HLP"}) {
    EXPECT_FALSE(m.e.Exists(std::string("TRV/") + name)) << name;
  }
  EXPECT_EQ(install::expected::DataDirectoryDiff(m.e / "TRV/AIRPORT", true), "");
  EXPECT_FALSE(m.e.Exists("PARM.OVL"));
  for (const auto& row : m.Screen()) EXPECT_EQ(row, std::string(80, ' '));
}

// A PARM.OVL in the target's root that is a hard link to a file elsewhere:
// the installation replaces it, and the other file keeps its bytes.
TEST(InstallE2e, HardLinkedParameterFileIsReplacedNotWrittenThrough) {
  Machine m;
  m.out.WriteFile("ELSEWHERE.OVL", "someone else's parameters");
  fs::create_hard_link(m.out / "ELSEWHERE.OVL", m.e / "PARM.OVL");
  const Result run = m.Run(kFullInstall);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(m.out.ReadFile("ELSEWHERE.OVL"), "someone else's parameters");
  EXPECT_EQ(m.e.ReadFile("PARM.OVL"), install::expected::kParmOvl);
  EXPECT_EQ(fs::hard_link_count(m.out / "ELSEWHERE.OVL"), 1u);
}

// The exit status of every way out: 0 only when the closing screen was
// reached, 4 when the program ended before changing anything, 5 when it left
// an installation incomplete; 1, 2 and 3 as before.
TEST(InstallE2e, ExitStatusOfEveryWayOut) {
  struct Case {
    const char* name;
    std::function<void(Machine&)> setup;
    std::string keys;
    std::vector<std::string> extra;
    int status;
  };
  const auto none = [](Machine&) {};
  const Case cases[] = {
      {"the closing screen", none, kFullInstall, {}, 0},
      {"N on the reminder menu", none, "  N", {}, 4},
      {"N on the overview menu", none, "  YN", {}, 4},
      {"N at the drive confirmation", none, "  YYEN", {}, 4},
      {"\\TRV exists", [](Machine& m) { m.e.MakeDir("TRV"); }, "  YYEY", {}, 4},
      {"Whoops: a file named TRV", [](Machine& m) { m.e.WriteFile("TRV", "x"); }, "  YYEY", {}, 4},
      {"E at the disk 1 prompt", none, "  YYEYE", {}, 5},
      {"E at the disk 3 prompt", none, "  YYEYC<swap>C<swap>E", {}, 5},
      {"N at the retry prompt",
       [](Machine& m) { fs::remove(m.disks.disk[0] / "TRVU.DOC"); },
       "  YYEYCN",
       {},
       5},
      {"a fatal stop", [](Machine& m) { m.e_read_only = true; }, kFullInstall, {}, 1},
      {"a bad option", none, kFullInstall, {"--bogus"}, 2},
      {"the key script ran out", none, "  YY", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    c.setup(m);
    const Result run = m.Run(c.keys, c.extra);
    EXPECT_EQ(run.status, c.status) << run.output;
  }
}

// Every message that repeats what the user gave shows its control bytes
// escaped: no escape sequence, bell or C1 control of an argument reaches the
// terminal.
TEST(InstallE2e, MessagesShowTheControlBytesOfArgumentsEscaped) {
  TempDrive dir{"trv-e2e-escape"};
  const std::string esc_file = "disk\x1b[31m.img";
  dir.WriteFile(esc_file, "not a disk");
  const std::string file = (dir / esc_file).string();
  const std::string missing = (dir / "no\x1b]0;X\x07").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--keys", "<\x1b]0;X\x07>"},
      {"--mount", "C=" + missing},
      {"--mount", "C=" + file},
      {"--floppy", "A=" + missing},
      {"--floppy", "A=" + file},
      {"--start", "C\x1b[2J"},
      {"--start", "C:\\NO\x1b[2J"},
      {"--sound", "loud\x9b\x07"},
      {"--sound", "wav:" + missing + "/x.wav"},
      {"--record", missing + "/run.cast"},
      {"--dump-screen", "end\x1b[2J.png"},
      {"--dump-screen", missing + "/end.json"},
      {"--frob\xc2\x9b"
       "31m"},
      {"stray\x1b[2J"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> all = {"--headless", "--fast"};
    if (args[0] != "--sound") all.insert(all.end(), {"--sound", "none"});
    if (args[0] != "--mount") all.insert(all.end(), {"--mount", "C=" + dir.path().string()});
    all.insert(all.end(), args.begin(), args.end());
    const Result run = RunProgram(TRV_BINARY, all);
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("trvins7: "), std::string::npos) << run.output;
    for (std::size_t i = 0; i < run.output.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.output[i]);
      const bool c1 = byte == 0xC2 && i + 1 < run.output.size() &&
                      static_cast<unsigned char>(run.output[i + 1]) < 0xA0;
      if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1 || byte == 0x9B) {
        ADD_FAILURE() << "raw byte " << int{byte} << " at " << i << " in: " << run.output;
        break;
      }
    }
    const bool escaped = run.output.find("\\x1b") != std::string::npos ||
                         run.output.find("\\x9b") != std::string::npos ||
                         run.output.find("\\xc2\\x9b") != std::string::npos;
    EXPECT_TRUE(escaped) << "the argument is not repeated: " << run.output;
  }
}

// A dump into a folder that is not there is refused at start, before the
// installation runs; a dump replaces its file whole or not at all.
TEST(InstallE2e, DumpPathIsCheckedAtStartAndTheDumpIsNeverHalfWritten) {
  Machine m;
  m.dump = m.out / "missing" / "end.json";
  Result run = m.Run(kFullInstall);
  EXPECT_EQ(run.status, 2) << run.output;
  EXPECT_NE(run.output.find("folder " + (m.out / "missing").string() + " does not exist"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(m.e.Exists("TRV")) << "the installation ran";

  // The splash as a picture is far larger than the file-size limit: the
  // dump fails, and the earlier dump stays whole, with nothing beside it.
  m.dump = m.out / "end.svg";
  m.out.WriteFile("end.svg", "the earlier dump");
  RunOptions limited;
  limited.file_size_limit = 4096;
  run = m.Run("", {}, limited);
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(run.output.find("cannot write the screen dump"), std::string::npos) << run.output;
  EXPECT_EQ(m.out.ReadFile("end.svg"), "the earlier dump");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m.out.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"end.svg"});

  run = m.Run("");
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_NE(m.out.ReadFile("end.svg").find("</svg>"), std::string::npos);
}

// A kill at any write, sync or link of the dump leaves the earlier dump or
// none, whole, and never a file beside it: strace kills the program at the
// Nth call of each. Replacing an existing dump renames a linked temporary
// name over it; a kill at that rename is the one moment that leaves the
// temporary name, and is not among these.
TEST(InstallE2e, AKillWhileTheDumpIsWrittenLeavesNothingBesideIt) {
  TRV_REQUIRE_STRACE();
  Machine m;
  const std::string earlier = "the earlier dump";
  const std::string whole = [&] {
    m.Run("");
    return m.out.ReadFile("screen.json");
  }();
  ASSERT_NE(whole.find("\"cursor\""), std::string::npos);
  const std::pair<const char*, int> calls[] = {{"write", 1},  {"write", 2},  {"write", 3},
                                               {"fsync", 1},  {"fsync", 2},  {"linkat", 1},
                                               {"linkat", 2}, {"close", 30}, {"openat", 40}};
  for (bool existed : {false, true}) {
    for (const auto& [call, when] : calls) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(when) +
                   (existed ? ", over an earlier dump" : ", no earlier dump"));
      fs::remove(m.dump);
      if (existed) m.out.WriteFile("screen.json", earlier);
      RunOptions traced;
      traced.wrapper = {
          "strace",
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-e",
          "inject=" + std::string(call) + ":signal=SIGKILL:when=" + std::to_string(when)};
      m.Run("", {}, traced);
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(m.out.path())) {
        names.push_back(entry.path().filename().string());
      }
      if (!fs::exists(m.dump)) {
        EXPECT_FALSE(existed) << "the earlier dump is gone";
        EXPECT_TRUE(names.empty()) << names.front();
        continue;
      }
      EXPECT_EQ(names, std::vector<std::string>{"screen.json"});
      const std::string now = m.out.ReadFile("screen.json");
      EXPECT_TRUE(now == whole || (existed && now == earlier)) << now.substr(0, 80);
    }
  }
}

// Faults: the fatal message and its location, exit status 1, what was
// written left as it is.
TEST(InstallE2e, DiskFullWhileTheSlotIndexIsWritten) {
  Machine m;
  m.dump_screen = false;  // the dump could not be written past the limit either
  RunOptions options;
  options.file_size_limit = 10000;
  const Result run = m.Run(kFullInstall, {}, options);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Disk full"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(".cpp"), std::string::npos) << "no location: " << run.output;
  EXPECT_EQ(fs::file_size(m.e / "TRV/AIRPORT/RECORD.IDX"), 10000u);
  EXPECT_FALSE(m.e.Exists("TRV/AIRPORT/A.IDX"));
  EXPECT_TRUE(fs::is_directory(m.e / "TRV/ADV"));
}

TEST(InstallE2e, DiskFullWhileAFloppyFileIsCopied) {
  Machine m;
  m.dump_screen = false;
  m.disks.Put(0, "TRVU.EXE", Contents("TRVU.EXE", 60000));
  RunOptions options;
  options.file_size_limit = 30000;
  const Result run = m.Run(kFullInstall, {}, options);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Disk full"), std::string::npos) << run.output;
  EXPECT_EQ(install::expected::DataDirectoryDiff(m.e / "TRV/AIRCRAFT", false), "");
  EXPECT_TRUE(m.e.Exists("TRV/TRVU.EXE"));
  EXPECT_LT(fs::file_size(m.e / "TRV/TRVU.EXE"), 60000u);
  EXPECT_FALSE(m.e.Exists("TRV/TRVU.DOC"));
  EXPECT_FALSE(m.e.Exists("PARM.OVL"));
  EXPECT_EQ(run.output.find("READ THE DOCS"), std::string::npos);
}

TEST(InstallE2e, ReadOnlyTargetIsPermissionDenied) {
  Machine m;
  m.e_read_only = true;
  const Result run = m.Run(kFullInstall);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Permission denied"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(m.e.path()));
}

// A GW-BASIC program (PC-BASIC) reads the installed files as the product
// does: FIELD/GET/CVI through the letter and slot indexes, INPUT # for the
// parameter file.
// GW-BASIC allows three open files unless told otherwise (#3 is the
// output) and random records of 128 bytes unless started with /S: (here
// --max-reclen), as the product's programs are for the 267-byte records.
constexpr const char* kReader =
    "10 OPEN \"O\", #3, \"E:\\OUT.TXT\"\r\n"
    "20 D$ = \"E:\\TRV\\AIRPORT\\\" : L$ = \"Z\" : RL = 267 : DF$ = \"AIRPORT.DAT\" : GOSUB 100\r\n"
    "30 D$ = \"E:\\TRV\\AIRCRAFT\\\" : L$ = \"S\" : RL = 236 : DF$ = \"AIRCRAFT.DAT\" : GOSUB "
    "100\r\n"
    "40 OPEN \"I\", #1, \"E:\\PARM.OVL\"\r\n"
    "50 INPUT #1, A$, B$, C$, P$, Q$, N$, FG, BG, PH$\r\n"
    "60 PRINT #3, A$; \"|\"; B$; \"|\"; C$; \"|\"; P$; \"|\"; Q$; \"|\"; N$; \"|\"; FG; \"|\"; BG; "
    "\"|\"; PH$\r\n"
    "70 CLOSE #1 : CLOSE #3 : SYSTEM\r\n"
    "100 OPEN \"R\", #1, D$ + L$ + \".IDX\", 2 : FIELD #1, 2 AS X$\r\n"
    "110 GET #1, 1 : LAST = CVI(X$) : GET #1, LAST : SLOT = CVI(X$) : CLOSE #1\r\n"
    "120 OPEN \"R\", #2, D$ + \"RECORD.IDX\", 2 : FIELD #2, 2 AS R$\r\n"
    "130 GET #2, 1 : TOP = CVI(R$) : GET #2, SLOT : REC = CVI(R$) : GET #2, 9999 : FREE = "
    "CVI(R$)\r\n"
    "140 CLOSE #2\r\n"
    "150 OPEN \"R\", #2, D$ + DF$, RL : FIELD #2, 20 AS NM$, 2 AS F2$, 5 AS F3$, 6 AS F4$\r\n"
    "160 GET #2, REC : PRINT #3, L$; LAST; SLOT; TOP; REC; FREE; \"[\"; NM$; \"][\"; F2$; \"][\"; "
    "F3$; \"][\"; F4$; \"]\"\r\n"
    "170 CLOSE #2 : RETURN\r\n";

TEST(InstallE2e, GwBasicReadsTheInstalledFiles) {
  TRV_REQUIRE_TOOLS("pcbasic");
  Machine m;
  ASSERT_EQ(m.Run(kFullInstall).status, 0);
  const fs::path program = m.out / "READER.BAS";
  m.out.WriteFile("READER.BAS", kReader);
  RunOptions options;
  options.working_dir = m.out.path();
  options.environment = {"HOME=" + m.out.path().string()};
  const Result basic = RunProgram(
      "pcbasic",
      {program.string(), "-n", "-q", "--max-reclen=512", "--mount=E:" + m.e.path().string()},
      options);
  ASSERT_EQ(basic.status, 0) << basic.output;
  std::string out = m.e.ReadFile("OUT.TXT");
  if (!out.empty() && out.back() == '\x1A') out.pop_back();  // GW-BASIC's end-of-file mark
  EXPECT_EQ(out,
            "Z 2  2  2  2  0 [ZEBRA AIRPORT       ][DU][356  ][17 L  ]\r\n"
            "S 2  2  2  2  0 [SKYHAWK 172N        ][DU][     ][" +
                std::string(6, ' ') +
                "]\r\n"
                "C:\\TRV\\|C:\\TRV\\ADV\\|C:\\FLY\\|C:\\TRV\\AIRPORT\\|C:\\TRV\\AIRCRAFT\\|"
                "Marvin Q. Pettibone| 15 | 0 |(555) 010-2987\r\n")
      << basic.output;
}

}  // namespace
}  // namespace trv::e2e
