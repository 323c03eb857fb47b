// The terminal a run is shown in: the tty taken over (raw modes, signals,
// given back on every way out) and three pieces, each behind its interface:
// its display (TerminalOutput, terminal_output.h), its key source (the keys
// decoded from its input, after those typed ahead) and its wait (a clock
// whose sleeps go on reading keys into the type-ahead buffer, handling
// resizes and signals and blinking the screen).
//
// Signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT restore the terminal and end
// the process by the signal; SIGTSTP restores it and stops; Ctrl-Z sends
// SIGTSTP to the whole foreground process group (a wrapper script stops
// too); on SIGCONT the modes come back and the screen is redrawn; SIGWINCH
// redraws.
#pragma once

#include <termios.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keys/key_decoder.h"
#include "platform/keys/queue_keyboard.h"
#include "platform/term/cast_writer.h"
#include "platform/term/screen_writer.h"
#include "platform/term/terminal_output.h"

namespace trv::platform::term {

// The terminal cannot be used; what() is a one-line reason.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Terminal final {
 public:
  struct Options {
    int in_fd = 0;
    int out_fd = 1;
    // Keys typed ahead (--keys): read before any key of the terminal.
    QueueKeyboard* typed_ahead = nullptr;
    // Ctrl-F4: the next disk into drive A.
    std::function<void()> next_disk;
    // The host status line's text (row 26, when the terminal has one).
    std::function<std::string()> status_text;
    // The window's title, where the terminal has one (OSC 2); the title it
    // had is saved at start and put back at the end (XTWINOPS 22 and 23).
    std::function<std::string()> title_text;
  };

  // Takes over the terminal: raw keys, the cursor hidden, the screen cleared.
  // Throws TerminalError when in_fd is not a terminal or TERM cannot show
  // the screen, or the locale names a character set other than UTF-8 (the C
  // and POSIX locales are written UTF-8).
  explicit Terminal(Options options);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back: the cursor on a new line below the screen and
  // shown, colours and modes as they were. Idempotent.
  void Restore();

  Display& display() { return *output_; }
  Keyboard& keyboard() { return keys_; }
  Clock& clock() { return wait_; }

  // The size of the terminal when it was opened (for a recording's header).
  int rows() const { return output_->rows(); }
  int columns() const { return output_->columns(); }
  // Records everything sent from now on, after what was sent before it (the
  // take-over, the title, the status line): the recording holds every byte
  // the terminal got but those a signal handler writes as the process ends
  // or stops.
  void SetRecorder(CastWriter* recorder) { output_->SetRecorder(recorder); }
  // Redraws the status line and the title (after a disk swap, say).
  void RefreshStatus() { output_->RefreshStatus(); }

 private:
  // The keys of the terminal, after those typed ahead.
  class KeySource final : public Keyboard {
   public:
    explicit KeySource(Terminal& terminal) : terminal_(terminal) {}
    std::optional<Key> Poll() override;
    Key Wait() override;

   private:
    Terminal& terminal_;
  };
  // The terminal's time; its sleeps pump the terminal.
  class Wait final : public Clock {
   public:
    explicit Wait(Terminal& terminal) : terminal_(terminal) {}
    Nanos Now() override { return terminal_.Now(); }

   protected:
    void DoSleepUntil(Nanos deadline) override { terminal_.Pump(deadline, false); }

   private:
    Terminal& terminal_;
  };

  Nanos Now();
  // Reads and handles input and signals until `deadline` or, when
  // `until_key`, until a key is in the buffer. Without either it returns
  // after one look at what is waiting.
  void Pump(std::optional<Nanos> deadline, bool until_key);
  void HandleInput(const std::vector<DecodedInput>& inputs);
  void HandleSignalBytes();
  // Ctrl-Z: stops the terminal's foreground process group, as the terminal
  // driver does outside raw mode.
  void Suspend();
  void Resized();
  // The bytes that give the terminal back, kept ready for a signal handler.
  void UpdateRestoreBytes();

  Options options_;
  struct termios saved_ {};
  struct termios raw_ {};
  bool restored_ = false;
  std::unique_ptr<TerminalOutput> output_;
  KeySource keys_{*this};
  Wait wait_{*this};
  KeyDecoder decoder_;
  std::deque<Key> typed_;  // keys of the terminal not yet read
  std::chrono::steady_clock::time_point start_;
  int signal_pipe_[2] = {-1, -1};
};

}  // namespace trv::platform::term
