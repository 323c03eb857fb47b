// What a terminal run shows: the program's 80x25 screen at the terminal's
// top-left corner (on the normal screen, so the last screen stays above the
// shell prompt), a notice while the terminal is smaller than 80x25 (nothing
// is lost meanwhile), the host's status line on a 26th row when there is
// one, and the window's title. Blink is done here in software: blinking
// cells are redrawn every 267 ms while the program waits. Every byte goes
// out through Send, and a recording gets each of them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/term/cast_writer.h"
#include "platform/term/screen_writer.h"

namespace trv::platform::term {

class TerminalOutput final : public Display {
 public:
  struct Setup {
    int out_fd = 1;
    int rows = 25;
    int columns = 80;
    bool titles = false;  // the terminal has a title (TerminalTraits::titles)
    std::function<std::string()> status_text;
    std::function<std::string()> title_text;
    std::function<Nanos()> now;  // the run's time, for a recording
  };
  TerminalOutput(Setup setup, ScreenWriter writer);

  void Present(const Screen& cells) override;
  // The bytes to the terminal (and to the recording).
  void Send(const std::string& bytes);
  // The screen (or the notice) as it should be now.
  void Draw();
  void DrawStatus();
  // Sets the window's title when its text changed (or always: `force`).
  void DrawTitle(bool force);
  // The status line and the title again (after a disk swap, say).
  void RefreshStatus();
  // Records everything sent from now on, after what was sent before it.
  void SetRecorder(CastWriter* recorder);
  // The terminal has `rows` x `columns` now: cleared and drawn again.
  void Resize(int rows, int columns);
  // Blinks the blinking cells when their half period is up at `now`; the
  // moment of the next change, or nothing when nothing blinks.
  std::optional<Nanos> Blink(Nanos now);
  // The bytes that give the terminal back: the cursor below the screen,
  // the status line gone, the title put back.
  std::string RestoreBytes() const;
  // The terminal is given back: nothing is drawn from now on.
  void Stop() { stopped_ = true; }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool titles() const { return titles_; }
  bool Fits() const { return rows_ >= kRows && columns_ >= kColumns; }

 private:
  Setup setup_;
  ScreenWriter writer_;
  CastWriter* recorder_ = nullptr;
  int rows_;
  int columns_;
  bool titles_;
  bool stopped_ = false;
  Screen screen_{};
  bool have_screen_ = false;
  bool notice_shown_ = false;
  std::string title_shown_;  // the title last set
  // What was sent before a recorder was set, until the first screen.
  std::string opening_;
  bool opening_kept_ = true;
  bool blink_lit_ = true;
  Nanos next_blink_{0};
};

}  // namespace trv::platform::term
