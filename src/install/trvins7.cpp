// TRVINS7: start-up, the introduction screen, the reminder and overview
// menus, and the ways out that belong to them.
#include "install/trvins7.h"

#include <string>
#include <string_view>

#include "core/ending.h"
#include "install/install_steps.h"
#include "services/drive_services.h"

namespace trv::install {

namespace {

// Row 22 of the introduction: the series, the distribution label, the
// author and the bulletin board that carried the disks. Exactly 69
// characters, the width of the block above it.
constexpr std::string_view kCreditLine =
    "TARVEN Series 7 \"Free Flyer\" by Odell Marsh - Cloud Nine BBS 555-0147";
static_assert(kCreditLine.size() == 69);

constexpr PaddedLine kIntroductionLines[] = {
    {6, "This utility will automatically install all of the TARVEN SYSTEM", 69},
    {7, "files and properly prepare all of the directories and sub-directories", 69},
    {8, "necessary for operating TARVEN (Series 7) with 3 system disks.", 69},
    {10, "You must install all of the files on a fixed drive labeled as any", 69},
    {11, "logical drive C/D/E/F/G. If you have already installed TARVEN", 69},
    {12, "then, this program will abort. It will not allow you to write over", 69},
    {13, "existing directories. This protects your TARVEN data files.", 69},
    {15, "If you downloaded TARVEN from a BBS as an archived file, then please", 69},
    {16, "un-arc the 3 TARVEN archives to 3 seperate disks labeled 1-3.", 69},
    {17, "Once you have installed TARVEN, you can erase the disks if you wish.", 69},
    {20, "Press Any Key", 13},
    {22, kCreditLine, 69},
};

constexpr PaddedLine kReminderLines[] = {
    {5, "REMEMBER: If you choose to use this AUTOMATIC INSTALL program,", 65},
    {6, "you must use FLOPPY disks in DRIVE A to install. Otherwise,", 65},
    {7, "you must create your own directories using DOS and copy the", 65},
    {8, "appropriate files to their respective directories and subs.", 65},
    {10, "Be sure to have the following disks available before proceeding.", 65},
    {12, "===== THESE FILES MUST BE ON THESE DISKS =========", 50},
    {14, "  Disk #1 - TRVINS.EXE, TRVU.EXE, TRVU.DOC, STARTUP.BAT", 66},
    {15, "  Disk #2 - TARVN.EXE, TVDIR.EXE, TARVN.HLP, TARVN.DOC", 66},
    {16, "  Disk #3 - TVACD.EXE, TVFP.EXE, TVFP.HLP, LANDINGS.ARC, ADVKIT1", 65},
    {20, "Do you want to continue Y-N", 27},
    {21, " H for more HELP ", 17},
};

constexpr PaddedLine kOverviewLines[] = {
    {2, "WHAT THIS INSTALL PROGRAM WILL DO", 33},
    {4, "Before Series 7 can run, we must have some DIRECTORIES", 59},
    {5, "and SUB-DIRECTORIES properly formatted to accept our data.", 59},
    {6, "You MUST install on a logical FIXED DRIVE C/D/E/F/G", 59},
    {18, "Series 7 of TARVEN comes on 3 floppy disks.", 43},
    {19, "Please have these disks available before proceeding.", 52},
    {21, "Disk #1 - SYSTEM # 1    - 1 of 2", 32},
    {22, "Disk #2 - SYSTEM # 2    - 2 of 2", 32},
    {23, "Disk #3 - SYSTEM # 3    - 3 of 3", 32},
};

constexpr std::string_view kInstallTitle = " INSTALL TARVEN ";

void ShowIntroduction(Installer& installer) {
  console::Console& console = installer.console;
  console.ClearScreen();
  DrawInstallWindow(installer, 4, 4, 18, 77, -1, -1, std::string(kInstallTitle));
  WriteLines(console, kIntroductionLines);
  console.WaitAnyKey();
}

// Returns after Y; N ends the program; H shows help and draws the menu again.
void RunReminderMenu(Installer& installer) {
  console::Console& console = installer.console;
  const InstallState& state = installer.state;
  for (;;) {
    console.ClearScreen();
    DrawInstallWindow(installer, 4, 4, 18, 77, -1, -1, std::string(kInstallTitle));
    WriteLines(console, kReminderLines);
    console.SetColors(state.FgColor, state.BgColor);
    const std::string key = console.WaitKeyFrom("YNH");
    if (key == "Y") return;
    if (key == "N") {
      // Nothing on any disk, drive or directory has changed yet.
      console.SetColors(7, 0);
      console.ClearScreen();
      EndProgram(kExitNothingDone);
    }
    ShowHelp(installer);
  }
}

// Y starts the installation (which never comes back); N puts the start
// drive and directory back; H shows help and draws the menu again.
[[noreturn]] void RunOverviewMenu(Installer& installer) {
  console::Console& console = installer.console;
  const InstallState& state = installer.state;
  for (;;) {
    console.ClearScreen();
    DrawInstallWindow(installer, 2, 2, 24, 76, 0, -1, "");
    WriteLines(console, kOverviewLines);
    DrawInstallWindow(installer, 10, 10, 14, 70, -1, -1, std::string(kInstallTitle));
    // The question stands out in the installer's colours swapped.
    console.SetColors(state.BgColor, state.FgColor);
    console.CenterLine(12, "Do you want to continue Y-N");
    console.CenterLine(14, " H for Help ");
    console.SetColors(state.FgColor, state.BgColor);
    const std::string key = console.WaitKeyFrom("YNH");
    if (key == "Y") RunInstall(installer);  // the menu stays on screen for it
    if (key == "N") {
      console.ClearScreen();
      console.SetColors(7, 0);
      RestoreAndExit(installer, kExitNothingDone);
    }
    ShowHelp(installer);
  }
}

}  // namespace

void RunProgram(Installer& installer) {
  InstallState& state = installer.state;
  state.FgColor = 15;
  state.BgColor = 0;
  state.BlankLine = std::string(50, ' ');

  std::string drive = "x:";
  services::CurrentDrive(installer.dos, drive);
  state.StartDrive = drive;
  std::string buffer(64, '\0');
  const int length = services::CurrentDir(installer.dos, buffer);
  state.StartDir = "\\" + buffer.substr(0, static_cast<std::size_t>(length));

  ShowSplash(installer);  // leaves the text colour at 15 on 0
  ShowIntroduction(installer);
  RunReminderMenu(installer);
  RunOverviewMenu(installer);
}

void RestoreAndExit(Installer& installer, int status) {
  installer.console.ClearScreen();
  services::SelectDrive(installer.dos, installer.state.StartDrive);
  // A start directory that is gone no longer matters: the program ends
  // either way, with the start drive current.
  static_cast<void>(services::ChangeDir(installer.dos, installer.state.StartDir));
  EndProgram(status);
}

void EndProgram(int status) { throw ProgramEnd{status, {}}; }

}  // namespace trv::install
