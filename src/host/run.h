// One run of the installer on the machine the host options pick.
#pragma once

#include "host/options.h"

namespace trv::host {

// Builds the machine (terminal or headless, host/machine.h), the console,
// the sound player and the installer; runs the program; gives the terminal
// back; prints a fatal stop's message on a new line after the screen;
// finishes the sound; writes the screen dump. Returns the exit status.
int Run(const HostOptions& options);

}  // namespace trv::host
