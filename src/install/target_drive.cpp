// RunInstall and its first step: the target drive, its root made current,
// the refusal of an existing \TRV, and the directory tree.
#include <string>

#include "install/install_steps.h"
#include "install/trvins7.h"
#include "services/drive_services.h"

namespace trv::install {

namespace {

const std::string kBlanks70(70, ' ');
const std::string kBlanks30(30, ' ');

// The drive prompt and its confirmation, written into the overview menu's
// screen. Returns once the user has confirmed a drive; N ends the program.
void AskForDrive(Installer& installer) {
  console::Console& console = installer.console;
  InstallState& state = installer.state;
  // The disk list on rows 21 to 23 stays.
  for (int row = 2; row <= 7; ++row) console.CenterLine(row, kBlanks70);
  for (int row = 16; row <= 20; ++row) console.CenterLine(row, kBlanks70);
  for (int row = 11; row <= 13; ++row) console.CenterLine(row, state.BlankLine);
  console.CenterLine(11, "The first process will make the directories");
  console.CenterLine(12, "Enter Drive C/D/E/F/G to confirm available.");
  console.CenterLine(14, kBlanks30);  // removes " H for Help "
  state.TargetDrive = console.WaitKeyFrom("CDEFG") + ":";

  console.CenterLine(11, state.BlankLine);
  console.CenterLine(12, state.BlankLine);
  console.CenterLine(11, "You MUST have a fixed Drive " + state.TargetDrive);
  console.CenterLine(12, "Do you ?  Y-N");
  if (console.WaitKeyFrom("YN") == "N") {
    // No drive or directory has been changed yet.
    console.SetColors(7, 0);
    console.ClearScreen();
    EndProgram(kExitNothingDone);
  }
}

// Ends the program with a message on rows 11 and 12 left on the screen,
// with exit status `status`.
[[noreturn]] void EndWithMessage(Installer& installer, const std::string& line11,
                                 const std::string& line12, int status) {
  console::Console& console = installer.console;
  console.CenterLine(11, installer.state.BlankLine);
  console.CenterLine(12, installer.state.BlankLine);
  console.CenterLine(11, line11);
  if (!line12.empty()) console.CenterLine(12, line12);
  EndProgram(status);
}

}  // namespace

void ChooseTargetDrive(Installer& installer) {
  InstallState& state = installer.state;
  platform::DosDrives& dos = installer.dos;
  for (;;) {
    AskForDrive(installer);
    // -1 for a drive that is not there, 0 for a full one; one byte passes.
    if (services::FreeBytes(dos, state.TargetDrive) > 0) break;
    installer.sound.Tone(100, 2);
  }
  // From here on the target drive stays current with its root current.
  services::SelectDrive(dos, state.TargetDrive);
  services::RunCommand(dos, "CD\\");

  if (services::DirExists(dos, WithNul("TRV")) == -1) {
    // Nothing on the disk has been touched.
    EndWithMessage(installer, "Subdirectory " + state.TargetDrive + "\\TRV  already exists.",
                   "We can not write over existing dirctories.", kExitNothingDone);
  }
  bool made_any = false;
  for (const char* dir : {"TRV", "TRV\\AIRPORT", "TRV\\AIRCRAFT", "TRV\\ADV"}) {
    // Directories made before a failure stay on the disk: after the first,
    // the installation is left incomplete.
    if (services::MakeDir(dos, WithNul(dir)) != 0) {
      EndWithMessage(installer, "Whoops...sorry friend", "",
                     made_any ? kExitIncomplete : kExitNothingDone);
    }
    made_any = true;
  }
}

void RunInstall(Installer& installer) {
  ChooseTargetDrive(installer);
  PrepareDataDirectory(installer, DataKind::kAirport);
  PrepareDataDirectory(installer, DataKind::kAircraft);
  installer.sound.Tone(100, 3);  // the tone of the first disk prompt
  CopyFloppies(installer);
  WriteParameterFile(installer);
  ShowClosingScreen(installer);
}

}  // namespace trv::install
