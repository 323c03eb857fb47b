#include "host/run.h"

#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "core/ending.h"
#include "host/machine.h"
#include "install/trvins7.h"
#include "platform/dump/screen_dump.h"
#include "platform/headless/headless_signals.h"
#include "platform/utf8.h"
#include "services/fatal.h"
#include "services/sound.h"

namespace trv::host {
namespace {

// A reason may repeat what the user gave (a folder, a file name, TERM):
// its control bytes are shown escaped.
void Complain(const std::string& reason, bool hint) {
  std::fprintf(stderr, "trvins7: %s%s\n", platform::EscapeControls(reason).c_str(),
               hint ? " (see trvins7 --help)" : "");
}

// The fatal stop's line: its message and where it happened. A held-back
// write that failed on its way to the host (at a wait, or at the ending) is
// the fatal stop of the step that made it, its message the services'.
std::string FatalLine(const FatalError& e) {
  if (const auto* held = dynamic_cast<const platform::HeldWriteError*>(&e)) {
    return std::string(services::HeldWriteMessage(*held)) + " " + e.WhereText();
  }
  return std::string(e.what()) + " " + e.WhereText();
}

// How the installer ended.
struct Ending {
  int status = kExitNormal;
  std::string fatal;  // the fatal stop's line, printed after the screen
  std::string note;   // why the run ended otherwise, for stderr
};

Ending RunInstaller(install::Installer& installer) {
  Ending ending;
  try {
    install::RunProgram(installer);
  } catch (const ProgramEnd& end) {
    ending.status = end.status;
    // Ctrl-C needs no word; a script that ran out is worth one.
    if (end.status != kExitNormal && end.status != kExitInterrupted) ending.note = end.reason;
  } catch (const FatalError& e) {
    ending.status = kExitFatal;
    ending.fatal = FatalLine(e);
  } catch (const std::exception& e) {
    ending.status = kExitFatal;
    ending.note = std::string("internal error: ") + e.what();
  } catch (...) {
    ending.status = kExitFatal;
    ending.note = "internal error";
  }
  // Every ending writes out what the drive table holds back. A write that
  // fails there is the fatal stop that it would have been when it was made,
  // before any of what followed it.
  try {
    installer.dos.FlushHeldWrites();
  } catch (const FatalError& e) {
    ending = Ending{kExitFatal, FatalLine(e), ""};
  }
  return ending;
}

// After the run: the last screen shown and the host given back, the fatal
// message on a new line below the screen, the sound finished, the screen
// dump written. Returns the exit status.
int EndRun(const HostOptions& options, const Ending& ending, platform::Machine& machine,
           console::Console& console, services::SoundPlayer& sound) {
  int status = ending.status;
  // The program's own endings do not wait for a key after their last
  // screen, so it is shown here, before the terminal is given back.
  console.Present();
  machine.Release();
  if (!ending.fatal.empty()) {
    std::printf("%s\n", ending.fatal.c_str());
    std::fflush(stdout);
  }
  if (!ending.note.empty()) Complain(ending.note, false);
  try {
    sound.Finish();
    if (std::string error = machine.speaker().Error(); !error.empty()) {
      Complain("sound: " + error, false);
    }
  } catch (const std::exception& e) {
    Complain(std::string("sound: ") + e.what(), false);
  }
  if (!options.dump_screen.empty()) {
    try {
      platform::WriteScreenDump(options.dump_screen, console.cells(), console.text_row(),
                                console.text_column());
    } catch (const std::exception& e) {
      Complain(e.what(), false);
      if (status == kExitNormal) status = kExitFatal;
    }
  }
  return status;
}

}  // namespace

int Run(const HostOptions& options) {
  std::unique_ptr<platform::Machine> machine;
  try {
    machine = MakeMachine(options);
  } catch (const MachineError& e) {
    Complain(e.what(), e.hint());
    return kExitBadOptions;
  }
  console::Console console(machine->display(), machine->waits(), !options.fast);
  services::SoundPlayer sound(machine->clock(), machine->speaker());
  install::Installer installer{{}, console, machine->drives(), sound, machine->clock()};
  const Ending ending = RunInstaller(installer);
  const int status = EndRun(options, ending, *machine, console, sound);
  // A signal that came after the run's last wait, while its last bytes were
  // written or the ending made, ends it all the same, now that they are on
  // the disk.
  const int sig = machine->CaughtSignal();
  if (sig == 0 || status == 128 + sig) return status;
  // As at a wait: Ctrl-C needs no word.
  if (128 + sig != kExitInterrupted) {
    Complain(std::string("ended by ") + platform::headless::SignalName(sig), false);
  }
  return 128 + sig;
}

}  // namespace trv::host
