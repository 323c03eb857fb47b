// The floppy copy sequence: the three disk prompts, the nine files copied
// from drive A into \TRV with a retry prompt for a missing file, and the
// closing screen after the parameter file.
#include <string>
#include <string_view>

#include "install/install_steps.h"
#include "install/trvins7.h"
#include "services/drive_services.h"
#include "services/fatal.h"
#include "services/file_copy.h"
#include "services/record_file.h"

namespace trv::install {

namespace {

struct CopyEntry {
  int disk;
  std::string_view source;       // in the root of drive A
  std::string_view destination;  // below TargetDrive
};

// In the order of copying.
constexpr CopyEntry kCopyList[] = {
    {1, "A:\\TRVU.EXE", "\\TRV\\TRVU.EXE"},   {1, "A:\\TRVU.DOC", "\\TRV\\TRVU.DOC"},
    {2, "A:\\TARVN.EXE", "\\TRV\\TARVN.EXE"}, {2, "A:\\TARVN.DOC", "\\TRV\\TARVN.DOC"},
    {2, "A:\\TARVN.HLP", "\\TRV\\TARVN.HLP"}, {2, "A:\\TVDIR.EXE", "\\TRV\\TVDIR.EXE"},
    {3, "A:\\TVACD.EXE", "\\TRV\\TVACD.EXE"}, {3, "A:\\TVFP.EXE", "\\TRV\\TVFP.EXE"},
    {3, "A:\\TVFP.HLP", "\\TRV\\TVFP.HLP"},
};

constexpr PaddedLine kClosingLines[] = {
    {12, "You are now ready to run TARVEN.", 32},
    {14, "It is located on this drive in subdirectory TRV.", 48},
    {15, "Please EDIT PARAMETERS immediately upon using TARVEN", 54},
    {16, "for the 1st time. Use UTILITIES and SETUP @ main menu.", 54},
    {18, "And, please, please, please...   READ THE DOCS!", 47},
};

// The fatal message for a copy that failed although its source was there.
// A DOS error code (the source could not be opened after all) names its
// cause as for the record files; a short write is how a full disk shows; a
// target that could not be created or a failed read names its DOS error.
std::string CopyFailureMessage(std::int16_t result, const services::CopyFailure& failure) {
  using Kind = services::CopyFailure::Kind;
  if (result > 0) return services::FileErrorMessage(result);
  if (failure.kind == Kind::kShortWrite && failure.dos_error == 0)
    return services::fatal::kDiskFull;
  if (failure.dos_error != 0) return services::FileErrorMessage(failure.dos_error);
  return services::fatal::kAccessError;
}

// Copies every file of `disk` from its first; returns false at the first
// file missing on drive A.
bool CopyDisk(Installer& installer, int disk) {
  for (const CopyEntry& entry : kCopyList) {
    if (entry.disk != disk) continue;
    const std::string source = WithNul(entry.source);
    if (services::FileExists(installer.dos, source) == 0) return false;
    const std::string target =
        WithNul(installer.state.TargetDrive + std::string(entry.destination));
    services::CopyFailure failure;
    const std::int16_t result = services::CopyFile(installer.dos, source, target, failure);
    // A copy that fails once its source was found must not leave the user
    // on a closing screen that says all is ready: it is a fatal stop, and
    // the files copied so far stay as they are.
    if (result != 0) services::FatalFileError(CopyFailureMessage(result, failure));
  }
  return true;
}

void StartCopying(Installer& installer) {
  console::Console& console = installer.console;
  const InstallState& state = installer.state;
  for (int row = 11; row <= 13; ++row) console.CenterLine(row, state.BlankLine);
  console.SetColors(31, 0);
  console.CenterLine(12, "Working...");
  console.SetColors(state.FgColor, state.BgColor);
}

void InstallDisk(Installer& installer, int disk) {
  console::Console& console = installer.console;
  const InstallState& state = installer.state;
  const std::string number = std::to_string(disk);
  if (disk == 2) {
    console.ClearScreen();
    installer.sound.Tone(100, 3);
    DrawInstallWindow(installer, 10, 10, 14, 70, -1, -1, "");
  } else {
    // Disk 1's tone is the one after the AIRCRAFT directory; disk 3 uses
    // disk 2's window again.
    if (disk == 3) installer.sound.Tone(100, 3);
    for (int row = 11; row <= 13; ++row) console.CenterLine(row, state.BlankLine);
  }
  console.CenterLine(11, "Place SYSTEM disk #" + number + " in Drive A");
  console.CenterLine(12, "Close door and press C to continue");
  console.CenterLine(13, "E to exit C to Continue");
  if (console.WaitKeyFrom("EC") == "E") {
    console.ClearScreen();
    RestoreAndExit(installer, kExitIncomplete);
  }
  for (;;) {
    StartCopying(installer);
    if (CopyDisk(installer, disk)) return;
    // Row 14 is not wiped by the copy start: "Continue Y-N" stays on it
    // while the disk is copied again.
    console.CenterLine(13, state.BlankLine);
    console.CenterLine(13, "Place Disk #" + number + " in drive A");
    installer.sound.Tone(500, 2);
    console.CenterLine(14, "Continue Y-N");
    if (console.WaitKeyFrom("YN") == "N") {
      // The copy is abandoned: no parameter file, no closing screen. It
      // ends as E at a disk prompt does.
      console.ClearScreen();
      RestoreAndExit(installer, kExitIncomplete);
    }
  }
}

}  // namespace

void CopyFloppies(Installer& installer) {
  for (int disk = 1; disk <= 3; ++disk) InstallDisk(installer, disk);
}

void ShowClosingScreen(Installer& installer) {
  // The screen is blank (the parameter file step cleared it) and the text
  // colour is FgColor on BgColor. The target drive stays current.
  WriteLines(installer.console, kClosingLines);
  EndProgram(kExitNormal);
}

}  // namespace trv::install
