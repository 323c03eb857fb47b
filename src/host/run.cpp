#include "host/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "core/ending.h"
#include "install/trvins7.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/dump/screen_dump.h"
#include "platform/headless/headless_signals.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/term/cast_writer.h"
#include "platform/term/recording_display.h"
#include "platform/term/terminal.h"
#include "services/sound.h"

namespace trv::host {
namespace {

void Complain(const std::string& reason, bool hint) {
  std::fprintf(stderr, "trvins7: %s%s\n", reason.c_str(), hint ? " (see trvins7 --help)" : "");
}

// The host status line: which disk drive A holds.
std::string DriveAStatus(const platform::DosDrives& drives) {
  auto [medium, count] = drives.MediumOf('A');
  if (count == 0 || medium == 0) return "A: no disk";
  std::string text = "A: disk " + std::to_string(medium) + " of " + std::to_string(count);
  return text + " - Ctrl-F4 next disk";
}

}  // namespace

int Run(const HostOptions& options) {
  platform::TreatFileSizeLimitAsDiskFull();
  platform::DosDrives drives;
  try {
    bool have_c = false;
    for (const MountOption& mount : options.mounts) have_c = have_c || mount.letter == 'C';
    if (!have_c) drives.Mount('C', std::filesystem::current_path(), false);
    for (const MountOption& mount : options.mounts) {
      drives.Mount(mount.letter, mount.folder, mount.read_only);
    }
    bool have_a = false;
    for (const FloppyOption& floppy : options.floppies) {
      drives.MountFloppy(floppy.letter, floppy.sources);
      have_a = have_a || floppy.letter == 'A';
    }
    // Drive A is there as on every PC; without --floppy A it holds no disk.
    if (!have_a) drives.MountFloppy('A', {});
    drives.SetStart(options.start.empty() ? std::string("C:\\") : options.start);
  } catch (const std::exception& e) {
    Complain(e.what(), true);
    return kExitBadOptions;
  }

  // The pieces of either kind of run; only those the run uses are set up.
  std::unique_ptr<platform::term::Terminal> terminal;
  platform::QueueKeyboard script_keys;
  platform::SystemClock system_clock;
  platform::VirtualClock virtual_clock;
  platform::HeadlessDisplay headless_display;
  std::unique_ptr<platform::term::HeadlessSignals> signals;
  std::unique_ptr<platform::term::SignalAwareClock> signal_clock;
  std::unique_ptr<platform::term::SignalAwareKeyboard> signal_keys;
  std::unique_ptr<platform::term::CastWriter> cast;
  std::unique_ptr<platform::term::RecordingDisplay> recording;
  platform::Display* display = nullptr;
  platform::Keyboard* keyboard = nullptr;
  platform::Clock* clock = nullptr;

  platform::QueueScript(options.keys, script_keys, [&] {
    drives.SwapMedium('A');
    if (terminal) terminal->RefreshStatus();
  });

  try {
    if (options.headless) {
      // A signal ends a headless run at its next wait, through the normal
      // ending (the terminal ends a terminal run on a signal itself).
      signals = std::make_unique<platform::term::HeadlessSignals>();
      platform::Clock& inner =
          options.fast ? static_cast<platform::Clock&>(virtual_clock) : system_clock;
      signal_clock =
          std::make_unique<platform::term::SignalAwareClock>(inner, *signals, !options.fast);
      signal_keys = std::make_unique<platform::term::SignalAwareKeyboard>(script_keys, *signals);
      clock = signal_clock.get();
      keyboard = signal_keys.get();
      display = &headless_display;
      if (!options.record.empty()) {
        cast = std::make_unique<platform::term::CastWriter>(
            options.record, platform::kColumns, platform::term::RecordingDisplay::kHeight,
            "xterm-256color");
        recording = std::make_unique<platform::term::RecordingDisplay>(*cast, *clock);
        display = recording.get();
      }
    } else {
      platform::term::Terminal::Options terminal_options;
      terminal_options.typed_ahead = options.have_keys ? &script_keys : nullptr;
      terminal_options.next_disk = [&] { drives.SwapMedium('A'); };
      terminal_options.status_text = [&] { return DriveAStatus(drives); };
      terminal = std::make_unique<platform::term::Terminal>(terminal_options);
      if (!options.record.empty()) {
        const char* term = std::getenv("TERM");
        cast = std::make_unique<platform::term::CastWriter>(options.record, terminal->columns(),
                                                            terminal->rows(), term ? term : "");
        terminal->SetRecorder(cast.get());
      }
      display = terminal.get();
      keyboard = terminal.get();
      clock = options.fast ? static_cast<platform::Clock*>(&virtual_clock) : terminal.get();
    }
  } catch (const std::exception& e) {
    if (terminal) terminal->Restore();
    Complain(e.what(), false);
    return kExitBadOptions;
  }

  std::unique_ptr<platform::Speaker> speaker;
  try {
    speaker = platform::MakeSpeaker(options.sound, *clock);
  } catch (const std::exception& e) {
    if (terminal) terminal->Restore();
    Complain(e.what(), true);
    return kExitBadOptions;
  }

  console::Console console(*display, *keyboard, *clock, !options.fast);
  services::SoundPlayer sound(*clock, *speaker);
  install::Installer installer{{}, console, drives, sound, *clock};

  int status = kExitNormal;
  std::string fatal;  // the fatal stop's line, printed after the screen
  std::string note;   // why the run ended otherwise, for stderr
  try {
    install::RunProgram(installer);
  } catch (const ProgramEnd& end) {
    status = end.status;
    // Ctrl-C needs no word; a script that ran out is worth one.
    if (status != kExitNormal && status != kExitInterrupted) note = end.reason;
  } catch (const FatalError& e) {
    status = kExitFatal;
    fatal = std::string(e.what()) + " " + e.WhereText();
  } catch (const std::exception& e) {
    status = kExitFatal;
    note = std::string("internal error: ") + e.what();
  } catch (...) {
    status = kExitFatal;
    note = "internal error";
  }

  // The ending stays what it was, whatever signal comes from now on.
  if (signals) signals->Disarm();
  // The program's own endings do not wait for a key after their last
  // screen, so it is shown here, before the terminal is given back.
  console.Present();
  if (terminal) terminal->Restore();
  if (recording) recording->Finish();
  if (!fatal.empty()) {
    std::printf("%s\n", fatal.c_str());
    std::fflush(stdout);
  }
  if (!note.empty()) Complain(note, false);
  try {
    sound.Finish();
    if (std::string error = speaker->Error(); !error.empty()) Complain("sound: " + error, false);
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

}  // namespace trv::host
