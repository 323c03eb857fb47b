// Drive and directory services over host folders: current drive and
// directory, ChangeDir, MakeDir, DirExists, FileExists, FreeBytes,
// RunCommand, the start option, mounting, confinement to the drive folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

#include "core/ending.h"
#include "services/drive_services.h"
#include "support/host_drives.h"
#include "support/temp_drive.h"

namespace trv::services {
namespace {

namespace fs = std::filesystem;
using DosDrives = test::HostDrives;
using test::TempDrive;

std::string Nul(std::string path) { return path + '\0'; }

class DriveServicesTest : public ::testing::Test {
 protected:
  DriveServicesTest() {
    c_.MakeDir("GAMES/FLIGHT");
    c_.MakeDir("lower/Mixed");
    c_.WriteFile("TRV", "a file, not a directory");
    c_.WriteFile("readme.txt", "x");
    c_.WriteFile("LongFileName.txt", "not 8.3");
    c_.WriteFile("GAMES/FLIGHT/SIM.EXE", "sim");
    d_.MakeDir("WORK");
    dos_.Mount('C', c_.path(), false);
    dos_.Mount('D', d_.path(), false);
  }

  std::string Drive() {
    std::string drive = "x:";
    CurrentDrive(dos_, drive);
    return drive;
  }
  std::string Dir() {
    std::string buffer(64, '\0');
    int length = CurrentDir(dos_, buffer);
    return "\\" + buffer.substr(0, length);
  }
  std::string DirOf(char letter) { return dos_.CurrentDir(letter - 'A'); }

  TempDrive c_{"trv-c"};
  TempDrive d_{"trv-d"};
  DosDrives dos_;
};

TEST_F(DriveServicesTest, StartsOnTheRootOfC) {
  EXPECT_EQ(Drive(), "C:");
  EXPECT_EQ(Dir(), "\\");
}

TEST_F(DriveServicesTest, CurrentDirGivesTheLengthBeforeTheNul) {
  ASSERT_EQ(ChangeDir(dos_, Nul("\\GAMES\\FLIGHT")), 0);
  std::string buffer(64, '\0');
  EXPECT_EQ(CurrentDir(dos_, buffer), 12);
  EXPECT_EQ(buffer.substr(0, 13), std::string("GAMES\\FLIGHT") + '\0');
}

TEST_F(DriveServicesTest, ChangeDirResolvesDosPaths) {
  struct Case {
    const char* path;
    int flag;
    const char* dir_after;  // current directory of C afterwards
  };
  const Case cases[] = {
      {"\\GAMES\\FLIGHT", 0, "GAMES\\FLIGHT"},
      {"games/flight", 0, "GAMES\\FLIGHT"},  // slashes, any case
      {"C:\\Games\\.\\Flight\\", 0, "GAMES\\FLIGHT"},
      {"\\GAMES\\FLIGHT\\..", 0, "GAMES"},
      {"\\LOWER\\MIXED", 0, "LOWER\\MIXED"},  // host names in lower and mixed case
      {"\\", 0, ""},
      {"\\NOSUCH", 1, ""},
      {"\\TRV", 1, ""},  // a file is no directory
      {"\\..", 1, ""},   // no way above the root
      {"\\GAMES\\..\\..", 1, ""},
      {"\\GAMES\\FLIGHT\\SIM.EXE", 1, ""},
      {"", 1, ""},
      {"Q:\\", 1, ""},           // no drive Q
      {"\\TOOLONGNAME", 1, ""},  // not an 8.3 name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(ChangeDir(dos_, "\\"), 0);
    EXPECT_EQ(ChangeDir(dos_, Nul(c.path)), c.flag);
    EXPECT_EQ(DirOf('C'), c.dir_after);
    EXPECT_EQ(Drive(), "C:");
  }
}

TEST_F(DriveServicesTest, ACurrentDirectoryFitsDosBuffer) {
  std::string path;
  for (int depth = 0; depth < 8; ++depth)
    path += "\\DIR" + std::to_string(depth) + "NAME";  // 8 x 9
  std::string host = path.substr(1);
  std::replace(host.begin(), host.end(), '\\', '/');
  c_.MakeDir(host);
  ASSERT_EQ(ChangeDir(dos_, path.substr(0, 63)), 0);  // 62 characters without the backslash
  std::string buffer(64, '\0');
  EXPECT_EQ(CurrentDir(dos_, buffer), 62);
  EXPECT_EQ(ChangeDir(dos_, path), 1);  // 71 characters: DOS keeps at most 63
  EXPECT_EQ(CurrentDir(dos_, buffer), 62);
}

TEST_F(DriveServicesTest, RelativePathsStartAtTheDrivesOwnDirectory) {
  ASSERT_EQ(ChangeDir(dos_, "\\GAMES"), 0);
  EXPECT_EQ(ChangeDir(dos_, "FLIGHT"), 0);
  EXPECT_EQ(DirOf('C'), "GAMES\\FLIGHT");
  EXPECT_EQ(ChangeDir(dos_, "D:WORK"), 0);  // D's directory; D does not become current
  EXPECT_EQ(DirOf('D'), "WORK");
  EXPECT_EQ(Drive(), "C:");
  EXPECT_EQ(ChangeDir(dos_, ".."), 0);
  EXPECT_EQ(DirOf('C'), "GAMES");
}

TEST_F(DriveServicesTest, SelectDriveKeepsEachDrivesDirectory) {
  ASSERT_EQ(ChangeDir(dos_, "\\GAMES"), 0);
  SelectDrive(dos_, "d:");
  EXPECT_EQ(Drive(), "D:");
  EXPECT_EQ(Dir(), "\\");
  SelectDrive(dos_, "Q:");  // no drive Q: nothing changes
  EXPECT_EQ(Drive(), "D:");
  SelectDrive(dos_, "C:");
  EXPECT_EQ(Dir(), "\\GAMES");
}

TEST_F(DriveServicesTest, MakeDirCreatesUpperCaseNames) {
  struct Case {
    const char* path;
    int flag;
  };
  const Case cases[] = {
      {"trv2", 0},          {"TRV2", 1},                     // exists already, whatever the case
      {"TRV2\\airport", 0}, {"NOSUCH\\SUB", 1}, {"TRV", 1},  // a file of that name
      {"GAMES", 1},         {"BAD*NAME", 1},    {"\\", 1},  {"..\\OUT", 1}, {"Q:\\X", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MakeDir(dos_, Nul(c.path)), c.flag);
  }
  EXPECT_TRUE(fs::is_directory(c_ / "TRV2/AIRPORT"));
  EXPECT_FALSE(c_.Exists("trv2"));
}

TEST_F(DriveServicesTest, DirExistsAnswersAndPutsEverythingBack) {
  struct Case {
    const char* path;
    int flag;
  };
  const Case cases[] = {
      {"GAMES", -1},     {"games\\flight", -1},
      {"\\", -1},        {"D:\\WORK", -1},
      {"D:WORK", 0},  // relative to D's own directory, WORK
      {"D:.", -1},       {"TRV", 0},
      {"NOSUCH", 0},     {"D:\\GAMES", 0},
      {"README.TXT", 0}, {"..", 0},
      {"Q:GAMES", -1},  // no drive Q: tested on C
      {"C:", 0},        // the rest after the prefix is empty
  };
  ASSERT_EQ(ChangeDir(dos_, "D:\\WORK"), 0);
  ASSERT_EQ(ChangeDir(dos_, "\\"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirExists(dos_, Nul(c.path)), c.flag);
    EXPECT_EQ(Drive(), "C:");
    EXPECT_EQ(DirOf('C'), "");
    EXPECT_EQ(DirOf('D'), "WORK");
  }
}

TEST_F(DriveServicesTest, DirExistsKeepsASubdirectoryCurrent) {
  ASSERT_EQ(ChangeDir(dos_, "\\GAMES\\FLIGHT"), 0);
  EXPECT_EQ(DirExists(dos_, Nul("\\LOWER")), -1);
  EXPECT_EQ(DirExists(dos_, Nul("NOSUCH")), 0);
  EXPECT_EQ(DirOf('C'), "GAMES\\FLIGHT");
}

TEST_F(DriveServicesTest, FileExistsOpensForReading) {
  struct Case {
    const char* path;
    int flag;
  };
  const Case cases[] = {
      {"README.TXT", -1},
      {"c:\\readme.txt", -1},
      {"\\GAMES\\FLIGHT\\SIM.EXE", -1},
      {"GAMES", 0},  // a directory is no file
      {"NOSUCH.TXT", 0},
      {"LONGFILENAME.TXT", 0},  // the host name is no 8.3 name
      {"LongFileName.txt", 0},
      {"D:\\README.TXT", 0},
      {"README.TXT\\X", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExists(dos_, Nul(c.path)), c.flag);
  }
  EXPECT_FALSE(dos_.IsOpen("README.TXT"));  // closed again at once
}

TEST_F(DriveServicesTest, FreeBytes) {
  EXPECT_EQ(FreeBytes(dos_, "Q:"), -1);
  EXPECT_EQ(FreeBytes(dos_, "B:"), -1);
  std::uint64_t host_free = *dos_.FreeBytes(2);
  std::int32_t reported = FreeBytes(dos_, "c:");
  if (host_free >= (1ULL << 31)) {
    // 2 GiB or more: the largest count, never a wrapped negative one.
    EXPECT_EQ(reported, std::numeric_limits<std::int32_t>::max());
  } else {
    EXPECT_GT(reported, 0);
  }
}

TEST_F(DriveServicesTest, RunCommandCdRootChangesOnlyTheCurrentDrive) {
  ASSERT_EQ(ChangeDir(dos_, "\\GAMES"), 0);
  ASSERT_EQ(ChangeDir(dos_, "D:\\WORK"), 0);
  SelectDrive(dos_, "D:");
  RunCommand(dos_, "CD\\");
  EXPECT_EQ(Drive(), "D:");
  EXPECT_EQ(DirOf('D'), "");
  EXPECT_EQ(DirOf('C'), "GAMES");
}

TEST_F(DriveServicesTest, RunCommandInterpretsCdAndNothingElse) {
  struct Case {
    const char* command;
    const char* dir_after;  // starting from GAMES\FLIGHT
  };
  const Case cases[] = {
      {"CD\\", ""},
      {"cd \\GAMES", "GAMES"},
      {"  chdir \\games ", "GAMES"},
      {"CD..", "GAMES"},
      {"CD", "GAMES\\FLIGHT"},  // shows the directory (nothing here)
      {"CD \\NOSUCH", "GAMES\\FLIGHT"},
      {"DEL *.*", "GAMES\\FLIGHT"},  // not a command the program interprets
      {"CDX \\", "GAMES\\FLIGHT"},
      {"", "GAMES\\FLIGHT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(ChangeDir(dos_, "\\GAMES\\FLIGHT"), 0);
    RunCommand(dos_, c.command);
    EXPECT_EQ(DirOf('C'), c.dir_after);
    EXPECT_EQ(Drive(), "C:");
  }
  EXPECT_TRUE(c_.Exists("GAMES/FLIGHT/SIM.EXE"));
  RunCommand(dos_, "d:");
  EXPECT_EQ(Drive(), "D:");
}

TEST_F(DriveServicesTest, RunCommandLineLimit) {
  RunCommand(dos_, "CD\\" + std::string(121, ' '));  // 124 characters: runs
  int line = __LINE__ + 2;
  try {
    RunCommand(dos_, "CD\\" + std::string(122, ' '));
    FAIL() << "no fatal stop";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(), "Illegal function call");
    EXPECT_EQ(error.where().line(), static_cast<unsigned>(line));
  }
}

// --- Confinement: no DOS path leads out of its drive's folder.

class ConfinementTest : public ::testing::Test {
 protected:
  ConfinementTest() {
    outside_.WriteFile("SECRET.TXT", "outside");
    outside_.MakeDir("OUTDIR");
    c_.MakeDir("INSIDE");
    c_.WriteFile("INSIDE/REAL.TXT", "inside");
    fs::create_symlink(outside_ / "SECRET.TXT", c_ / "LINK.TXT");
    fs::create_symlink(outside_ / "OUTDIR", c_ / "LINKDIR");
    fs::create_symlink(outside_ / "NEW.TXT", c_ / "DANGLE.TXT");  // leads out, to nothing yet
    fs::create_symlink(c_ / "INSIDE/REAL.TXT", c_ / "GOOD.TXT");
    dos_.Mount('C', c_.path(), false);
  }
  TempDrive c_{"trv-c"};
  TempDrive outside_{"trv-out"};
  DosDrives dos_;
};

TEST_F(ConfinementTest, DotDotPastTheRootGoesNowhere) {
  ASSERT_EQ(ChangeDir(dos_, "\\INSIDE"), 0);
  std::string up = "..\\..\\" + outside_.path().filename().string() + "\\SECRET.TXT";
  EXPECT_EQ(FileExists(dos_, up), 0);
  EXPECT_EQ(ChangeDir(dos_, "..\\.."), 1);
  EXPECT_EQ(dos_.CurrentDir(2), "INSIDE");
  EXPECT_EQ(MakeDir(dos_, "\\..\\ESCAPE"), 1);
  EXPECT_FALSE(fs::exists(c_.path().parent_path() / "ESCAPE"));
}

TEST_F(ConfinementTest, AnAbsoluteHostPathStaysInsideTheDrive) {
  std::string host = (outside_ / "SECRET.TXT").string();
  EXPECT_EQ(FileExists(dos_, host), 0);
  EXPECT_EQ(DirExists(dos_, outside_.path().string()), 0);
  EXPECT_EQ(MakeDir(dos_, (outside_ / "MADE").string()), 1);
  EXPECT_FALSE(outside_.Exists("MADE"));
}

TEST_F(ConfinementTest, SymlinksLeadingOutDoNotExist) {
  EXPECT_EQ(FileExists(dos_, "LINK.TXT"), 0);
  EXPECT_EQ(DirExists(dos_, "LINKDIR"), 0);
  EXPECT_EQ(ChangeDir(dos_, "LINKDIR"), 1);
  EXPECT_EQ(FileExists(dos_, "GOOD.TXT"), -1);  // a link inside the drive is followed
  // Creating a file through a link that leads out writes nothing outside.
  platform::DosResult created = dos_.Open("DANGLE.TXT", platform::DosOpenMode::kCreate);
  EXPECT_NE(created.error, 0);
  EXPECT_FALSE(outside_.Exists("NEW.TXT"));
  platform::DosResult truncated = dos_.Open("LINK.TXT", platform::DosOpenMode::kCreate);
  EXPECT_NE(truncated.error, 0);
  EXPECT_EQ(outside_.ReadFile("SECRET.TXT"), "outside");
  EXPECT_EQ(MakeDir(dos_, "LINKDIR\\SUB"), 1);
  EXPECT_FALSE(outside_.Exists("OUTDIR/SUB"));
}

// A file opened for output that has another name (a hard link, here to a
// file outside the drive) is replaced by a new file under its name: the
// other name keeps its bytes, and the drive's name gets what was written,
// over the file's old bytes unless the open cut it to length 0. Opened for
// reading, it stays the same file.
TEST_F(ConfinementTest, AHardLinkedFileIsReplacedNotWrittenThrough) {
  struct Case {
    platform::DosOpenMode mode;
    const char* want;  // the drive's file after "NEW" is written at byte 2
  };
  const Case cases[] = {
      {platform::DosOpenMode::kCreate, "\0\0NEW"},
      {platform::DosOpenMode::kReadWrite, "olNEWytes"},
      {platform::DosOpenMode::kReadWriteCreate, "olNEWytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    outside_.WriteFile("LINKED.DAT", "old bytes");
    fs::remove(c_ / "HARD.DAT");
    fs::create_hard_link(outside_ / "LINKED.DAT", c_ / "HARD.DAT");
    platform::DosResult opened = dos_.Open("HARD.DAT", c.mode);
    ASSERT_EQ(opened.error, 0);
    ASSERT_EQ(dos_.Seek(opened.handle, 2), 0);
    EXPECT_EQ(dos_.Write(opened.handle, "NEW", 3).count, 3u);
    EXPECT_EQ(dos_.Close(opened.handle), 0);
    EXPECT_EQ(outside_.ReadFile("LINKED.DAT"), "old bytes");
    EXPECT_EQ(c_.ReadFile("HARD.DAT"),
              std::string(c.want, c.mode == platform::DosOpenMode::kCreate ? 5 : 9));
    EXPECT_EQ(fs::hard_link_count(outside_ / "LINKED.DAT"), 1u);
    EXPECT_EQ(fs::hard_link_count(c_ / "HARD.DAT"), 1u);
  }
  // Nothing is left beside it, and a read leaves the links as they are.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(c_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.rfind(".HARD", 0) == 0; }),
            0);
  fs::remove(c_ / "HARD.DAT");
  fs::create_hard_link(outside_ / "LINKED.DAT", c_ / "HARD.DAT");
  platform::DosResult read = dos_.Open("HARD.DAT", platform::DosOpenMode::kRead);
  ASSERT_EQ(read.error, 0);
  dos_.Close(read.handle);
  EXPECT_EQ(fs::hard_link_count(c_ / "HARD.DAT"), 2u);
}

// Which host entry a DOS name picks among spellings of it: the exact
// upper-case name when DOS sees it, else the first in byte order of those
// DOS sees; a symlink leading out, a FIFO and a name that is no 8.3 name
// are not there for DOS. Every way in (a lookup, a directory search, a
// path through a directory) picks the same entry.
TEST_F(ConfinementTest, ASpellingIsPickedByFixedRules) {
  c_.WriteFile("PICK.TXT", "exact");
  c_.WriteFile("pick.txt", "lower");
  c_.WriteFile("Pick.TXT", "mixed");
  c_.WriteFile("order.txt", "lower");
  c_.WriteFile("Order.txt", "capital");  // 'O' sorts before 'o'
  c_.WriteFile("oRDER.TXT", "third");
  c_.WriteFile("linked.txt", "real");
  fs::create_symlink(outside_ / "SECRET.TXT", c_ / "LINKED.TXT");
  c_.WriteFile("piped.txt", "real");
  ASSERT_EQ(::mkfifo((c_ / "PIPED.TXT").c_str(), 0666), 0);
  c_.WriteFile("trail.", "trailing dot");
  c_.WriteFile("toolongname.txt", "not 8.3");
  c_.WriteFile("Dir/IN.TXT", "in Dir");
  c_.WriteFile("dir/IN.TXT", "in dir");
  auto read = [&](const std::string& path) {
    platform::DosResult opened = dos_.Open(path, platform::DosOpenMode::kRead);
    if (opened.error != 0) return "(error " + std::to_string(opened.error) + ")";
    std::string bytes(64, '\0');
    bytes.resize(dos_.Read(opened.handle, bytes.data(), bytes.size()).count);
    dos_.Close(opened.handle);
    return bytes;
  };
  struct Case {
    const char* path;
    const char* bytes;
  };
  const Case cases[] = {
      {"PICK.TXT", "exact"},         {"pick.txt", "exact"},
      {"ORDER.TXT", "capital"},      {"LINKED.TXT", "real"},
      {"PIPED.TXT", "real"},         {"TRAIL", "trailing dot"},
      {"TOOLONGN.TXT", "(error 2)"}, {"TOOLONGNAME.TXT", "(error 2)"},
      {"DIR\\IN.TXT", "in Dir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(read(c.path), c.bytes);
  }
  // A directory search shows each DOS name once, with the picked entry's size.
  std::vector<platform::DosDirEntry> found;
  ASSERT_EQ(dos_.Search("*.*", 0, found), 0);
  std::map<std::string, std::uint32_t> sizes;
  for (const auto& entry : found)
    EXPECT_TRUE(sizes.emplace(entry.name, entry.size).second) << entry.name;
  EXPECT_EQ(sizes["PICK.TXT"], 5u);
  EXPECT_EQ(sizes["ORDER.TXT"], 7u);
  EXPECT_EQ(sizes["LINKED.TXT"], 4u);
  EXPECT_EQ(sizes["PIPED.TXT"], 4u);
  EXPECT_EQ(sizes["TRAIL"], 12u);
  EXPECT_FALSE(sizes.count("TOOLONGN.TXT"));
  // Writing goes to the picked entry too.
  platform::DosResult opened = dos_.Open("order.txt", platform::DosOpenMode::kCreate);
  ASSERT_EQ(opened.error, 0);
  dos_.Close(opened.handle);
  EXPECT_EQ(c_.ReadFile("Order.txt"), "");
  EXPECT_EQ(c_.ReadFile("order.txt"), "lower");
  EXPECT_FALSE(c_.Exists("ORDER.TXT"));
}

// --- Mounting and the start option.

TEST(MountTest, RefusesBadMountsWithAReason) {
  TempDrive folder;
  DosDrives dos;
  dos.Mount('C', folder.path(), false);
  auto refused = [&](auto mount) {
    try {
      mount();
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string();
  };
  EXPECT_NE(refused([&] { dos.Mount('c', folder.path(), false); }), "");  // twice
  EXPECT_NE(refused([&] { dos.Mount('A', folder.path(), false); }), "");  // a floppy letter
  EXPECT_NE(refused([&] { dos.Mount('1', folder.path(), false); }), "");
  EXPECT_NE(refused([&] { dos.Mount('D', folder / "NOSUCH", false); }), "");
  folder.WriteFile("FILE", "");
  EXPECT_NE(refused([&] { dos.Mount('E', folder / "FILE", false); }), "");
  EXPECT_FALSE(dos.DriveExists(3));
  EXPECT_FALSE(dos.DriveExists(4));
}

TEST(StartTest, StartDriveAndDirectory) {
  TempDrive c, d;
  d.MakeDir("games/flight");
  DosDrives dos;
  dos.Mount('C', c.path(), false);
  dos.Mount('D', d.path(), false);
  dos.SetStart("d:\\GAMES\\FLIGHT");
  EXPECT_EQ(dos.CurrentDrive(), 3);
  std::string buffer(64, '\0');
  int length = CurrentDir(dos, buffer);
  EXPECT_EQ(buffer.substr(0, length), "GAMES\\FLIGHT");
  EXPECT_EQ(dos.CurrentDir(2), "");
  dos.SetStart("C:");
  EXPECT_EQ(dos.CurrentDrive(), 2);
  EXPECT_THROW(dos.SetStart("D:\\NOSUCH"), std::invalid_argument);
  EXPECT_THROW(dos.SetStart("Q:\\"), std::invalid_argument);
  EXPECT_THROW(dos.SetStart("GAMES"), std::invalid_argument);
  EXPECT_THROW(dos.SetStart("A:\\DIR"), std::invalid_argument);  // no disk in A
  EXPECT_EQ(dos.CurrentDrive(), 2);
}

}  // namespace
}  // namespace trv::services
