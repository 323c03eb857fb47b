// Whole runs in-process: every way out with the colour and the drive and
// directory it leaves, the keys each prompt takes, the tones, and the files
// of a complete installation.
#include <gtest/gtest.h>

#include <functional>

#include "install/expected_files.h"
#include "install/rig.h"

namespace trv::install::test {
namespace {

struct WayOut {
  std::string_view name;
  std::function<void(Rig&)> setup;
  std::string_view keys;
  bool cleared;       // the screen is blank in `attr`
  std::uint8_t attr;  // the console's attribute at the end
  std::string where;  // the current drive and directory at the end
  std::string e_dir;  // drive E's current directory at the end
  std::string row11;  // when not cleared: row 11, columns 10-69
  int status;         // the exit status
};

void NoSetup(Rig&) {}

std::string Centred(std::string_view text) {
  std::string row(60, ' ');
  row.replace(static_cast<std::size_t>((80 - static_cast<int>(text.size())) / 2 - 10), text.size(),
              text);
  return row;
}

// Every run starts in D:\SUB\DEEP with E:\OTHER current on drive E.
TEST(Flow, EveryWayOut) {
  const WayOut cases[] = {
      {"N on the reminder menu", NoSetup, "  N", true, 0x07, "D:\\SUB\\DEEP", "E:\\OTHER", "",
       kExitNothingDone},
      {"n on the reminder menu", NoSetup, "  n", true, 0x07, "D:\\SUB\\DEEP", "E:\\OTHER", "",
       kExitNothingDone},
      {"N on the overview menu", NoSetup, "  YN", true, 0x07, "D:\\SUB\\DEEP", "E:\\OTHER", "",
       kExitNothingDone},
      {"n at the drive confirmation", NoSetup, "  yye\xC8n", true, 0x07, "D:\\SUB\\DEEP",
       "E:\\OTHER", "", kExitNothingDone},
      {"\\TRV exists", [](Rig& rig) { rig.e.MakeDir("TRV/OLD"); }, "  YYEY", false, 0x0F, "E:\\",
       "E:\\", Centred("Subdirectory E:\\TRV  already exists."), kExitNothingDone},
      {"a file named TRV", [](Rig& rig) { rig.e.WriteFile("TRV", "x"); }, "  YYEY", false, 0x0F,
       "E:\\", "E:\\", Centred("Whoops...sorry friend"), kExitNothingDone},
      {"E at the disk 1 prompt", NoSetup, "  YYEYe", true, 0x0F, "D:\\SUB\\DEEP", "E:\\", "",
       kExitIncomplete},
      {"E at the disk 3 prompt", NoSetup, "  YYEYc<swap>cE", true, 0x0F, "D:\\SUB\\DEEP", "E:\\",
       "", kExitIncomplete},
      {"N at the retry prompt", [](Rig& rig) { std::filesystem::remove(rig.disk[0] / "TRVU.DOC"); },
       "  YYEYCn", true, 0x0F, "D:\\SUB\\DEEP", "E:\\", "", kExitIncomplete},
      {"the closing screen", NoSetup, "  YYEYC<swap>C<swap>C", false, 0x0F, "E:\\", "E:\\",
       Centred(""), kExitNormal},
  };
  for (const WayOut& way : cases) {
    SCOPED_TRACE(way.name);
    Rig rig;
    rig.d.MakeDir("SUB/DEEP");
    rig.e.MakeDir("OTHER");
    way.setup(rig);
    rig.StartIn('E', "\\OTHER");
    rig.StartIn('D', "\\SUB\\DEEP");
    rig.Keys(way.keys);
    const Ending ending = rig.Run();
    EXPECT_EQ(ending.status, way.status) << ending.message << " " << ending.where;
    EXPECT_EQ(rig.Cleared(way.attr), way.cleared);
    EXPECT_EQ(rig.console.attribute(), way.attr);
    EXPECT_EQ(rig.Where(), way.where);
    EXPECT_EQ(rig.WhereOn('E'), way.e_dir);
    if (!way.cleared) {
      EXPECT_EQ(rig.Text(11, 10, 69), way.row11);
    }
    EXPECT_TRUE(rig.keyboard.empty()) << "keys left over";
  }
}

TEST(Flow, StartInTheRootGivesASingleBackslash) {
  Rig rig;
  rig.Keys("  YN");
  rig.Run();
  EXPECT_EQ(rig.installer.state.StartDrive, "C:");
  EXPECT_EQ(rig.installer.state.StartDir, "\\");
  EXPECT_EQ(rig.installer.state.BlankLine, std::string(50, ' '));
  EXPECT_EQ(rig.Where(), "C:\\");
}

TEST(Flow, StartDirectoryThatIsGoneStillEnds) {
  Rig rig;
  rig.c.MakeDir("GONE");
  rig.StartIn('C', "\\GONE");
  rig.Keys("  Y");
  rig.Do([&] {
    rig.dos.ChangeDir("\\");
    std::filesystem::remove(rig.c / "GONE");
  });
  rig.Keys("N");
  EXPECT_EQ(rig.Run().status, kExitNothingDone);
  EXPECT_EQ(rig.Where(), "C:\\");
  EXPECT_TRUE(rig.Cleared(0x07));
}

// Keys typed ahead answer the next prompts; keys a prompt does not take are
// dropped, and a key without a character never counts as a letter.
TEST(Flow, TypeAheadAndIgnoredKeys) {
  Rig rig;
  rig.Keys(" ");
  rig.Key({0, platform::scan::kF1});  // any key ends the introduction
  for (auto scan : {platform::scan::kRight, platform::scan::kLeft, platform::scan::kUp}) {
    rig.Key({0, scan});
  }
  rig.Keys("xcd\r\x1B y");  // reminder: only the y counts
  rig.Keys("QEy");          // overview
  rig.Keys("ABHd");         // drive prompt: A, B and H do nothing
  rig.Snapshot("confirm");
  EXPECT_EQ(rig.Run().status, kExitKeysRanOut);
  ASSERT_TRUE(rig.shots.count("confirm"));
  EXPECT_EQ(rig.installer.state.TargetDrive, "D:");
  EXPECT_EQ(rig.Text(11, 25, 54), "You MUST have a fixed Drive D:");
}

TEST(Flow, HelpReturnsToTheMenuThatStartedIt) {
  Rig rig;
  rig.Keys("  H");
  rig.Keys(std::string(HelpPageCount() - 1, 'Y'));  // every page but the last
  rig.Key({0, platform::scan::kF1});
  rig.Snapshot("reminder again");
  rig.Keys("yh");
  rig.Keys("n");
  rig.Snapshot("overview again");
  EXPECT_EQ(rig.Run().status, kExitKeysRanOut);
  trv::golden::ExpectGolden("install_reminder",
                            trv::golden::RenderScreen(rig.shots.at("reminder again")));
  trv::golden::ExpectGolden("install_overview",
                            trv::golden::RenderScreen(rig.shots.at("overview again")));
}

TEST(Flow, HelpKeysOfTheMenusDoNothingOnAPage) {
  Rig rig;
  rig.Keys("HhE\r\x1B");
  rig.Key({0, platform::scan::kF1});
  rig.Snapshot("still page 1");
  rig.Catch([&] {
    rig.console.SetColors(15, 0);  // as both menus leave it
    ShowHelp(rig.installer);
    throw ProgramEnd{};
  });
  ASSERT_TRUE(rig.shots.count("still page 1"));
  trv::golden::ExpectGolden("install_help1",
                            trv::golden::RenderScreen(rig.shots.at("still page 1")));
}

TEST(Flow, NoSuchDriveSoundsTheToneAndAsksAgain) {
  Rig rig;
  rig.Keys(kToDrivePrompt);
  rig.Keys("GY");  // no drive G
  rig.Snapshot("asked again");
  rig.Keys("EN");
  EXPECT_EQ(rig.Run().status, kExitNothingDone);
  EXPECT_EQ(rig.Tones(), std::vector<std::string>{std::string(kLowTone2)});
  trv::golden::ExpectGolden("install_drive_prompt",
                            trv::golden::RenderScreen(rig.shots.at("asked again")));
}

// A complete installation on E, started in a subdirectory of C.
TEST(Flow, CompleteInstallation) {
  Rig rig;
  rig.c.MakeDir("GAMES");
  rig.StartIn('C', "\\GAMES");
  rig.Keys(kToDrivePrompt);
  rig.Keys("eyc<swap>C<swap>c");
  const Ending ending = rig.Run();
  ASSERT_EQ(ending.status, kExitNormal) << ending.message << " " << ending.where;

  EXPECT_EQ(expected::DataDirectoryDiff(rig.e / "TRV/AIRPORT", true), "");
  EXPECT_EQ(expected::DataDirectoryDiff(rig.e / "TRV/AIRCRAFT", false), "");
  EXPECT_TRUE(std::filesystem::is_empty(rig.e / "TRV/ADV"));
  for (const DiskFile& file : kCopied) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(rig.e.ReadFile("TRV/" + std::string(file.name)), DiskFileBytes(file.name));
    EXPECT_EQ(std::filesystem::last_write_time(rig.e / ("TRV/" + std::string(file.name))),
              rig.file_time);
  }
  for (const DiskFile& file : kNotCopied)
    EXPECT_FALSE(rig.e.Exists("TRV/" + std::string(file.name)));
  EXPECT_EQ(rig.e.ReadFile("PARM.OVL"), expected::kParmOvl);
  EXPECT_FALSE(rig.e.Exists("TRV/PARM.OVL"));
  EXPECT_EQ(rig.installer.state.FgColor, 15);
  EXPECT_EQ(rig.installer.state.BgColor, 0);
  EXPECT_EQ(rig.installer.state.BlankLine, std::string(60, ' '));
  // One tone after AIRCRAFT (the first disk prompt's), then disks 2 and 3.
  EXPECT_EQ(rig.Tones(), (std::vector<std::string>{std::string(kLowTone3), std::string(kLowTone3),
                                                   std::string(kLowTone3)}));
  EXPECT_EQ(rig.Where(), "E:\\");
  EXPECT_EQ(rig.WhereOn('C'), "C:\\GAMES");
  // Nothing but the tree and PARM.OVL on E.
  std::vector<std::string> root;
  for (const auto& entry : std::filesystem::directory_iterator(rig.e.path())) {
    root.push_back(entry.path().filename().string());
  }
  std::sort(root.begin(), root.end());
  EXPECT_EQ(root, (std::vector<std::string>{"PARM.OVL", "TRV"}));
}

TEST(Flow, InstallsOnTheStartDriveWhateverItsCurrentDirectory) {
  Rig rig;
  rig.c.MakeDir("GAMES/FLIGHT");
  rig.StartIn('C', "\\GAMES\\FLIGHT");
  rig.Keys(kToDrivePrompt);
  rig.Keys("CYC<swap>C<swap>C");
  ASSERT_EQ(rig.Run().status, kExitNormal);
  EXPECT_EQ(expected::DataDirectoryDiff(rig.c / "TRV/AIRPORT", true), "");
  EXPECT_FALSE(rig.c.Exists("GAMES/FLIGHT/TRV"));
  EXPECT_EQ(rig.c.ReadFile("PARM.OVL"), expected::kParmOvl);
  EXPECT_EQ(rig.Where(), "C:\\");
}

// Disk 1 without TRVU.DOC: TRVU.EXE is copied, then the retry prompt; Y with
// the same disk asks again; Y after the right disk copies both.
TEST(Flow, RetryPromptCopiesTheDiskAgainFromItsFirstFile) {
  Rig rig;
  trv::test::TempDrive short_disk{"trv-short"};
  short_disk.WriteFile("TRVU.EXE", DiskFileBytes("TRVU.EXE"));
  rig.media.insert(rig.media.begin(), short_disk.path());
  rig.Keys(kToDrivePrompt);
  rig.Keys("EYC");
  rig.Do([&] {
    EXPECT_TRUE(rig.e.Exists("TRV/TRVU.EXE"));
    EXPECT_FALSE(rig.e.Exists("TRV/TRVU.DOC"));
    EXPECT_EQ(rig.Text(13, 10, 69), Centred("Place Disk #1 in drive A"));
    // Row 14 still holds the last progress line of AIRCRAFT around it.
    EXPECT_EQ(rig.Text(14, 34, 45), "Continue Y-N");
    std::filesystem::remove(rig.e / "TRV/TRVU.EXE");
  });
  rig.Keys("y");  // the same disk again
  rig.Do([&] { EXPECT_TRUE(rig.e.Exists("TRV/TRVU.EXE")) << "copied again"; });
  rig.Swap();
  rig.Keys("Y");
  rig.Swap();
  rig.Keys("C");
  rig.Swap();
  rig.Keys("C");
  const Ending ending = rig.Run();
  ASSERT_EQ(ending.status, kExitNormal) << ending.message;
  EXPECT_EQ(rig.e.ReadFile("TRV/TRVU.DOC"), DiskFileBytes("TRVU.DOC"));
  EXPECT_EQ(rig.Tones(), (std::vector<std::string>{std::string(kLowTone3), std::string(kHighTone2),
                                                   std::string(kHighTone2), std::string(kLowTone3),
                                                   std::string(kLowTone3)}));
  EXPECT_EQ(rig.Text(12, 24, 55), "You are now ready to run TARVEN.");
}

TEST(Flow, RefusalTouchesNothingOnTheDrive) {
  Rig rig;
  rig.e.WriteFile("TRV/TARVN.EXE", "old");
  rig.e.WriteFile("TRV/AIRPORT/A.IDX", "old");
  rig.Keys(kToDrivePrompt);
  rig.Keys("EY");
  EXPECT_EQ(rig.Run().status, kExitNothingDone);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.e.path())) {
    files.push_back(std::filesystem::relative(entry.path(), rig.e.path()).string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files,
            (std::vector<std::string>{"TRV", "TRV/AIRPORT", "TRV/AIRPORT/A.IDX", "TRV/TARVN.EXE"}));
  EXPECT_EQ(rig.e.ReadFile("TRV/AIRPORT/A.IDX"), "old");
  EXPECT_EQ(rig.Text(12, 10, 69), Centred("We can not write over existing dirctories."));
}

}  // namespace
}  // namespace trv::install::test
