// The two kinds of run the command line asks for, each built in one place:
// a run in the terminal, and a headless run (keys only from --keys).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/options.h"
#include "platform/machine.h"

namespace trv::host {

// Why the machine could not be built: a one-line reason, and whether a hint
// to --help belongs after it (a bad mount or --sound value, not an unusable
// terminal).
class MachineError : public std::runtime_error {
 public:
  MachineError(const std::string& reason, bool hint) : std::runtime_error(reason), hint_(hint) {}
  bool hint() const { return hint_; }

 private:
  bool hint_;
};

// The terminal run: the terminal is display, keyboard and clock (a virtual
// clock with --fast); --keys are typed ahead; --record records what the
// terminal is sent. Throws MachineError; the terminal is given back first.
std::unique_ptr<platform::Machine> MakeTerminalMachine(const HostOptions& options);

// The headless run: cells kept in memory (recorded with --record), keys from
// --keys only, the system clock (a virtual one with --fast); a terminating
// signal ends the run at its next wait. Throws MachineError.
std::unique_ptr<platform::Machine> MakeHeadlessMachine(const HostOptions& options);

// Either of the two, as --headless says.
std::unique_ptr<platform::Machine> MakeMachine(const HostOptions& options);

}  // namespace trv::host
