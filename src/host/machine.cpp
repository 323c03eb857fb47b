/*
 * Builds everything one run needs from the parsed options. Either machine first mounts the drives
 * and queues the scripted keys, then sets up its display, keyboard and clock, and last hands these
 * to Attach together with a speaker made for the same clock. Failures on the way come out as
 * MachineError, whose hint flag separates a bad option value from a host that could not be set up.
 * The drives are shared state: a scripted disk change swaps the medium in A, and the terminal's
 * status line and title are worked out from them.
 */
#include "host/machine.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/media/media.h"
#include "platform/clocks/system_clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/headless/headless_display.h"
#include "platform/headless/headless_signals.h"
#include "platform/keys/queue_keyboard.h"
#include "platform/term/cast_writer.h"
#include "platform/term/recording_display.h"
#include "platform/term/terminal.h"

namespace trv::host {
namespace {

// The drive table the options describe. Without a mount for C, C: is the
// current folder; drive A is there as on every PC (without --floppy A it
// holds no disk).
void MountDrives(const HostOptions& options, media::Media& media, platform::DosDrives& drives) {
  try {
    bool have_c = false;
    // Compares with a capital C, so the letters must already be folded here, although MountFixed
    // folds them itself.
    for (const MountOption& mount : options.mounts) have_c = have_c || mount.letter == 'C';
    if (!have_c) media.MountFixed(drives, 'C', {std::filesystem::current_path()}, false);
    for (const MountOption& mount : options.mounts) {
      media.MountFixed(drives, mount.letter, {mount.source, mount.partition}, mount.read_only);
    }
    bool have_a = false;
    for (const FloppyOption& floppy : options.floppies) {
      media.MountFloppy(drives, floppy.letter, floppy.sources);
      have_a = have_a || floppy.letter == 'A';
    }
    // An empty list of sources gives a drive without any disk, so A: exists even when no floppy
    // was named.
    if (!have_a) media.MountFloppy(drives, 'A', {});
    // Comes after the mounts so that the start folder can lie on any of them.
    drives.SetStart(options.start.empty() ? std::string("C:\\") : options.start);
  } catch (const std::exception& e) {
    // The hint is true because the failing value came from a mount, floppy or start option.
    throw MachineError(e.what(), true);
  }
}

// The speaker --sound names. A --fast run's clock runs ahead of real time,
// so there "auto" is silence and no audio library is loaded.
std::unique_ptr<platform::Speaker> MakeSpeaker(const HostOptions& options, platform::Clock& clock) {
  try {
    return platform::MakeSpeaker(options.sound, clock, /*real_time=*/!options.fast);
  } catch (const std::exception& e) {
    throw MachineError(e.what(), true);
  }
}

// Which disk drive A holds, for the host status line (with the key that
// changes it) and the terminal's title.
std::string DriveAStatus(const platform::DosDrives& drives, bool with_key) {
  // Disks count from 1 and 0 means none is in the drive: medium 2 of 3 reads "A: disk 2 of 3".
  auto [medium, count] = drives.MediumOf('A');
  if (count == 0 || medium == 0) return "A: no disk";
  std::string text = "A: disk " + std::to_string(medium) + " of " + std::to_string(count);
  return with_key ? text + " - Ctrl-F4 next disk" : text;
}

class TerminalMachine final : public platform::Machine {
 public:
  explicit TerminalMachine(const HostOptions& options) {
    MountDrives(options, media_, drives());
    // The callback tests terminal_ because the script is queued before the terminal exists. Once
    // it does, the status has to be refreshed, as its text names the disk in A.
    platform::QueueScript(options.keys, script_keys_, [this] {
      drives().SwapMedium('A');
      if (terminal_) terminal_->RefreshStatus();
    });
    try {
      platform::term::Terminal::Options terminal_options;
      // Without --keys the terminal gets a null pointer rather than an empty queue.
      terminal_options.typed_ahead = options.have_keys ? &script_keys_ : nullptr;
      terminal_options.next_disk = [this] { drives().SwapMedium('A'); };
      terminal_options.status_text = [this] { return DriveAStatus(drives(), true); };
      terminal_options.title_text = [this] { return "TRVINS7 - " + DriveAStatus(drives(), false); };
      terminal_ = std::make_unique<platform::term::Terminal>(terminal_options);
      if (!options.record.empty()) {
        const char* term = std::getenv("TERM");
        cast_ = std::make_unique<platform::term::CastWriter>(options.record, terminal_->columns(),
                                                             terminal_->rows(), term ? term : "");
        // The terminal gets a plain pointer; cast_ keeps ownership of the writer.
        terminal_->SetRecorder(cast_.get());
      }
    } catch (const std::exception& e) {
      // The terminal may already be set up when the recording fails to open, so it is restored
      // before the error travels on to be reported.
      if (terminal_) terminal_->Restore();
      throw MachineError(e.what(), false);
    }
    // The cast gives both arms of the conditional the common type Clock&, so the chosen clock is
    // bound by reference and not copied.
    platform::Clock& clock =
        options.fast ? static_cast<platform::Clock&>(virtual_clock_) : terminal_->clock();
    // Stays outside the try above: MakeSpeaker throws a MachineError with the hint set, which that
    // catch would replace by one without it.
    Attach(terminal_->display(), terminal_->keyboard(), clock, MakeSpeaker(options, clock));
  }
  void Release() override { terminal_->Restore(); }

 private:
  media::Media media_;
  platform::QueueKeyboard script_keys_;
  platform::VirtualClock virtual_clock_;
  std::unique_ptr<platform::term::Terminal> terminal_;
  std::unique_ptr<platform::term::CastWriter> cast_;
};

// Keyboard and clock are wrapped in signal-aware versions that share one HeadlessSignals, so a key
// wait and a sleep both notice the same signal.
class HeadlessMachine final : public platform::Machine {
 public:
  explicit HeadlessMachine(const HostOptions& options) {
    MountDrives(options, media_, drives());
    platform::QueueScript(options.keys, script_keys_, [this] { drives().SwapMedium('A'); });
    // A signal ends a headless run at its next wait, through the normal
    // ending (the terminal ends a terminal run on a signal itself).
    platform::Display* display = &headless_display_;
    try {
      signals_ = std::make_unique<platform::headless::HeadlessSignals>();
      platform::Clock& inner =
          options.fast ? static_cast<platform::Clock&>(virtual_clock_) : system_clock_;
      signal_clock_ =
          std::make_unique<platform::headless::SignalAwareClock>(inner, *signals_, !options.fast);
      // Only the script feeds this keyboard; the host's own keys are not read.
      signal_keys_ =
          std::make_unique<platform::headless::SignalAwareKeyboard>(script_keys_, *signals_);
      if (!options.record.empty()) {
        // There is no terminal to ask for its size or type, so the recording gets fixed ones.
        cast_ = std::make_unique<platform::term::CastWriter>(
            options.record, platform::kColumns, platform::term::RecordingDisplay::kHeight,
            "xterm-256color");
        // Built last, since it refers to both the writer and the signal-aware clock.
        recording_ = std::make_unique<platform::term::RecordingDisplay>(*cast_, *signal_clock_);
        display = recording_.get();
      }
    } catch (const std::exception& e) {
      throw MachineError(e.what(), false);
    }
    Attach(*display, *signal_keys_, *signal_clock_, MakeSpeaker(options, *signal_clock_));
  }
  void Release() override {
    // A second call does nothing, so the recording is finished only once.
    if (released_) return;
    released_ = true;
    // The ending stays what it was, whatever signal comes from now on.
    signals_->Disarm();
    if (recording_) recording_->Finish();
  }
  int CaughtSignal() const override { return signals_ ? signals_->Caught() : 0; }

 private:
  // Members are destroyed in reverse order, so each must stand below those it refers to: the
  // recording goes before its writer and clock, the wrappers before the signals, keys and clocks
  // they use.
  media::Media media_;
  platform::QueueKeyboard script_keys_;
  platform::SystemClock system_clock_;
  platform::VirtualClock virtual_clock_;
  platform::HeadlessDisplay headless_display_;
  std::unique_ptr<platform::headless::HeadlessSignals> signals_;
  std::unique_ptr<platform::headless::SignalAwareClock> signal_clock_;
  std::unique_ptr<platform::headless::SignalAwareKeyboard> signal_keys_;
  std::unique_ptr<platform::term::CastWriter> cast_;
  std::unique_ptr<platform::term::RecordingDisplay> recording_;
  bool released_ = false;
};

}  // namespace

std::unique_ptr<platform::Machine> MakeTerminalMachine(const HostOptions& options) {
  return std::make_unique<TerminalMachine>(options);
}

std::unique_ptr<platform::Machine> MakeHeadlessMachine(const HostOptions& options) {
  return std::make_unique<HeadlessMachine>(options);
}

std::unique_ptr<platform::Machine> MakeMachine(const HostOptions& options) {
  // Called before any drive is mounted, and for both kinds of run; MakeTerminalMachine and
  // MakeHeadlessMachine do not do it themselves.
  platform::TreatFileSizeLimitAsDiskFull();
  return options.headless ? MakeHeadlessMachine(options) : MakeTerminalMachine(options);
}

}  // namespace trv::host
