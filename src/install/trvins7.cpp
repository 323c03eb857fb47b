// Placeholder until the front end is built.
#include "install/trvins7.h"

#include "platform/ending.h"

namespace trv::install {

void EndProgram() { throw ProgramEnd{}; }
void RunProgram(Installer&) { EndProgram(); }
void RestoreAndExit(Installer&) { EndProgram(); }
void ShowSplash(Installer&) {}
void ShowHelp(Installer&) {}
void RunInstall(Installer&) { EndProgram(); }

}  // namespace trv::install
