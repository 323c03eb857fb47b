// Golden screens: every screen of the installer as the user sees it when it
// waits for a key (and the screens that end the program), text and
// attributes cell for cell.
#include <gtest/gtest.h>

#include <algorithm>

#include "install/rig.h"

namespace trv::install::test {
namespace {

using trv::golden::ExpectGolden;
using trv::golden::RenderScreen;

// A snapshot is stored only when the program reads far enough into the key queue to reach it, so a
// run that stops early leaves its name out of the map. The assertion then returns from this helper
// alone, and the calling test goes on to its next shot.
void ExpectShot(const Rig& rig, const std::string& name) {
  auto shot = rig.shots.find(name);
  ASSERT_NE(shot, rig.shots.end()) << "no snapshot " << name;
  ExpectGolden("install_" + name, RenderScreen(shot->second));
}

TEST(Screens, IntroductionAndMenus) {
  Rig rig;
  rig.Keys(" ");
  rig.Snapshot("intro");
  rig.Keys(" ");
  rig.Snapshot("reminder");
  rig.Keys("Y");
  rig.Snapshot("overview");
  // No key follows the Y, so the run ends as the overview screen waits; its snapshot, queued
  // behind that Y, has already been taken.
  EXPECT_EQ(rig.Run().status, kExitKeysRanOut);
  ExpectShot(rig, "intro");
  ExpectShot(rig, "reminder");
  ExpectShot(rig, "overview");
}

TEST(Screens, TheOverviewQuestionIsInSwappedColours) {
  Rig rig;
  rig.Keys("  Y");
  rig.Run();
  EXPECT_EQ(rig.Text(12, 26, 52), "Do you want to continue Y-N");
  EXPECT_EQ(rig.Text(14, 34, 45), " H for Help ");
  for (int column = 26; column <= 52; ++column) EXPECT_EQ(rig.console.cell(12, column).attr, 0x70);
  for (int column = 34; column <= 45; ++column) EXPECT_EQ(rig.console.cell(14, column).attr, 0x70);
  // Columns 25 and 53 flank the 27-character question at 26 to 52, so the swapped bar must not
  // spill over either end.
  EXPECT_EQ(rig.console.cell(12, 25).attr, 0x0F);
  EXPECT_EQ(rig.console.cell(12, 53).attr, 0x0F);
  EXPECT_EQ(rig.console.cell(2, 24).attr, 0x0F);  // WHAT THIS INSTALL PROGRAM WILL DO
}

TEST(Screens, CreditLineFillsTheBlockWidth) {
  Rig rig;
  rig.Keys(" ");
  rig.Run();
  const std::string credit = rig.Text(22, 5, 73);
  EXPECT_NE(credit.front(), ' ');
  EXPECT_NE(credit.back(), ' ');
  EXPECT_NE(credit.find("555-01"), std::string::npos) << credit;
  EXPECT_EQ(std::count(credit.begin(), credit.end(), '"'), 2) << credit;
}

// Every page, each shot while it waits for its key: Y on each but the
// last, which takes any key.
TEST(Screens, HelpPages) {
  Rig rig;
  const int pages = HelpPageCount();
  for (int page = 1; page < pages; ++page) {
    // The snapshot is queued ahead of the page's own key; the other way round it would show the
    // following page.
    rig.Snapshot("help" + std::to_string(page));
    rig.Keys("Y");
  }
  rig.Snapshot("help" + std::to_string(pages));
  rig.Key({0, platform::scan::kF1});
  rig.Catch([&] {
    rig.console.SetColors(15, 0);  // as both menus leave it
    ShowHelp(rig.installer);
    // Catch reports a failure when its body returns, so the normal return of ShowHelp is turned
    // into an ending here.
    throw ProgramEnd{};
  });
  for (int page = 1; page <= pages; ++page) ExpectShot(rig, "help" + std::to_string(page));
  EXPECT_TRUE(rig.Cleared(0x0F));
}

TEST(Screens, HelpPage2PromptStandsInTheBottomBorder) {
  Rig rig;
  // Y turns page 1 and N leaves at page 2, whose screen is then read straight from the console.
  rig.Keys("YN");
  rig.Catch([&] {
    rig.console.SetColors(15, 0);  // as both menus leave it
    ShowHelp(rig.installer);
    throw ProgramEnd{};
  });
  // The codes are code page 437's double-line frame: 200 and 188 are the bottom corners, 205 the
  // horizontal line. The 13-character prompt interrupts that line at columns 33 to 45.
  EXPECT_EQ(rig.console.cell(14, 6).ch, 200);
  for (int column = 7; column <= 32; ++column) EXPECT_EQ(rig.console.cell(14, column).ch, 205);
  EXPECT_EQ(rig.Text(14, 33, 45), "More Help Y-N");
  for (int column = 46; column <= 77; ++column) EXPECT_EQ(rig.console.cell(14, column).ch, 205);
  EXPECT_EQ(rig.console.cell(14, 78).ch, 188);
}

TEST(Screens, HelpPage4PromptIsWipedAfterItsKey) {
  for (std::string_view key : {"N", "n"}) {
    Rig rig;
    // Three Ys lead to page 4, where the key under test answers; both cases must match the same
    // golden screen.
    rig.Keys("YYY");
    rig.Keys(key);
    rig.Catch([&] {
      rig.console.SetColors(15, 0);  // as both menus leave it
      ShowHelp(rig.installer);
      throw ProgramEnd{};
    });
    ExpectGolden("install_help4_wiped", RenderScreen(rig.console.cells()));
    EXPECT_EQ(rig.Text(23, 15, 64), std::string(50, ' ')) << key;
  }
}

// The installation's prompts, and the screens it ends on.
TEST(Screens, DrivePromptAndConfirmation) {
  Rig rig;
  rig.Keys(kToDrivePrompt);
  rig.Snapshot("drive_prompt");
  rig.Keys("e");
  rig.Snapshot("drive_confirm");
  EXPECT_EQ(rig.Run().status, kExitKeysRanOut);
  ExpectShot(rig, "drive_prompt");
  ExpectShot(rig, "drive_confirm");
}

TEST(Screens, DiskPromptsAndClosingScreen) {
  Rig rig;
  rig.Keys(kToDrivePrompt);
  rig.Keys("EY");
  rig.Snapshot("disk1_prompt");
  rig.Keys("C");
  // Queued after the C, the swap waits until the program reads its next key, so disk 1 stays in
  // the drive while its files are copied.
  rig.Swap();
  rig.Snapshot("disk2_prompt");
  rig.Keys("C");
  rig.Swap();
  rig.Snapshot("disk3_prompt");
  rig.Keys("C");
  EXPECT_EQ(rig.Run().status, kExitNormal);
  ExpectShot(rig, "disk1_prompt");
  ExpectShot(rig, "disk2_prompt");
  ExpectShot(rig, "disk3_prompt");
  // The run ends here without reading another key, so a queued snapshot would never fire; the
  // console still holds the last screen.
  ExpectGolden("install_closing", RenderScreen(rig.console.cells()));
}

TEST(Screens, RetryPrompt) {
  Rig rig;
  // The index counts from zero, so this is disk 2, and the file is gone before Run mounts the
  // disks.
  std::filesystem::remove(rig.disk[1] / "TARVN.HLP");
  rig.Keys(kToDrivePrompt);
  rig.Keys("EYC");
  rig.Swap();
  rig.Keys("C");
  rig.Snapshot("retry_prompt");
  EXPECT_EQ(rig.Run().status, kExitKeysRanOut);
  ExpectShot(rig, "retry_prompt");
}

TEST(Screens, RefusalAndWhoops) {
  {
    Rig rig;
    rig.e.MakeDir("TRV");
    rig.Keys(kToDrivePrompt);
    rig.Keys("EY");
    EXPECT_EQ(rig.Run().status, kExitNothingDone);
    ExpectGolden("install_refusal", RenderScreen(rig.console.cells()));
  }
  {
    Rig rig;
    // Both cases end with the same status, so only the golden screens tell an existing directory
    // from a file of that name.
    rig.e.WriteFile("TRV", "a file, not a directory");
    rig.Keys(kToDrivePrompt);
    rig.Keys("EY");
    EXPECT_EQ(rig.Run().status, kExitNothingDone);
    ExpectGolden("install_whoops", RenderScreen(rig.console.cells()));
  }
}

}  // namespace
}  // namespace trv::install::test
