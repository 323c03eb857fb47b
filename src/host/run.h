// One run of the installer on the platform the host options pick.
#pragma once

#include "host/options.h"

namespace trv::host {

// Builds the DOS drives, the display, keyboard and clock (terminal or
// headless), the speaker, the console and the installer; runs the program;
// gives the terminal back; prints a fatal stop's message on a new line after
// the screen; finishes the sound; writes the screen dump. Returns the exit
// status.
int Run(const HostOptions& options);

}  // namespace trv::host
