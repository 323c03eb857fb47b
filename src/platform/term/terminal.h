// The terminal a run is shown in: the Display, the Keyboard and the Clock of
// a terminal run in one object, because every wait must go on reading keys
// into the type-ahead buffer, handling resizes and blinking.
//
// The program's 80x25 screen sits at the terminal's top-left corner, on the
// normal screen (no alternate screen), so the last screen stays visible
// above the shell prompt after the run. A terminal smaller than 80x25 shows
// a notice until it is enlarged; nothing is lost meanwhile. A 26th row, when
// there is one, holds the host's status line.
//
// Blink is done in software: blinking cells are redrawn every 267 ms while
// the program waits (terminals' own blink is missing or off in many of them).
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

namespace trv::platform::term {

// The terminal cannot be used; what() is a one-line reason.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Terminal final : public Display, public Keyboard, public Clock {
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
    // Everything sent to the terminal is also recorded here.
    CastWriter* recorder = nullptr;
  };

  // Takes over the terminal: raw keys, the cursor hidden, the screen cleared.
  // Throws TerminalError when in_fd is not a terminal or TERM cannot show
  // the screen, or the locale names a character set other than UTF-8 (the C
  // and POSIX locales are written UTF-8).
  explicit Terminal(Options options);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back: the cursor on a new line below the screen and
  // shown, colours and modes as they were. Idempotent.
  void Restore();

  // The size of the terminal when it was opened (for a recording's header).
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  void Present(const Screen& cells) override;
  std::optional<Key> Poll() override;
  Key Wait() override;
  Nanos Now() override;
  // Records everything sent from now on, after what was sent before it (the
  // take-over, the title, the status line): the recording holds every byte
  // the terminal got but those a signal handler writes as the process ends
  // or stops.
  void SetRecorder(CastWriter* recorder);
  // Redraws the status line and the title (after a disk swap, say).
  void RefreshStatus();

 protected:
  void DoSleepUntil(Nanos deadline) override;

 private:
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
  void Draw();
  void DrawStatus();
  // Sets the window's title when its text changed (or always: `force`).
  void DrawTitle(bool force);
  void Send(const std::string& bytes);
  bool Fits() const { return rows_ >= kRows && columns_ >= kColumns; }
  // The bytes that give the terminal back, kept ready for a signal handler.
  std::string RestoreBytes() const;
  void UpdateRestoreBytes();

  Options options_;
  struct termios saved_ {};
  struct termios raw_ {};
  bool restored_ = false;
  int rows_ = 25;
  int columns_ = 80;
  ScreenWriter writer_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  Screen screen_{};
  bool have_screen_ = false;
  bool notice_shown_ = false;
  bool titles_ = false;      // the terminal has a title (TerminalTraits::titles)
  std::string title_shown_;  // the title last set
  // What was sent before a recorder was set, until the first screen.
  std::string opening_;
  bool opening_kept_ = true;
  bool blink_lit_ = true;
  Nanos next_blink_{0};
  std::chrono::steady_clock::time_point start_;
  int signal_pipe_[2] = {-1, -1};
};

}  // namespace trv::platform::term
