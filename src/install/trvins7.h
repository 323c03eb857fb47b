// TRVINS7: the installer's state, its start-up, the introduction and menu
// screens, and the ways out of the program.
#pragma once

#include <string>

#include "console/console.h"
#include "core/ending.h"
#include "platform/clock.h"
#include "platform/dos_drives.h"
#include "services/sound.h"

namespace trv::install {

struct InstallState {
  int FgColor = 15;
  int BgColor = 0;
  std::string BlankLine = std::string(50, ' ');
  std::string StartDrive;  // "C:"
  std::string StartDir;    // "\" or "\GAMES\FLIGHT"
  std::string TargetDrive;
};

// The installer's context: its state and the machine it runs on.
struct Installer {
  InstallState state;
  console::Console& console;
  platform::DosDrives& dos;
  services::SoundPlayer& sound;
  platform::Clock& clock;
};

// The whole program: start-up to one of its ways out. Never returns normally;
// every ending throws ProgramEnd (or FatalError).
[[noreturn]] void RunProgram(Installer& installer);

// Clears the screen, puts the start drive and directory back, ends the
// program with exit status `status` (kExitNothingDone or kExitIncomplete).
[[noreturn]] void RestoreAndExit(Installer& installer, int status);

// Ends the program where it stands (one of its own ways out) with exit
// status `status`: kExitNormal only for the closing screen.
[[noreturn]] void EndProgram(int status);

void ShowSplash(Installer& installer);               // splash.cpp
void ShowHelp(Installer& installer);                 // help_pages.cpp
int HelpPageCount();                                 // help_pages.cpp: its rows
[[noreturn]] void RunInstall(Installer& installer);  // target_drive.cpp onward

}  // namespace trv::install
