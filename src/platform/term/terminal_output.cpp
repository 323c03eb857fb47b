#include "platform/term/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace trv::platform::term {
namespace {

using namespace std::chrono_literals;

// The PC blinks at about 1.9 Hz: lit and dark for 267 ms each.
constexpr Nanos kBlinkHalfPeriod = 267ms;
// XTWINOPS: the window's title back from the terminal's title stack.
constexpr std::string_view kRestoreTitle = "\x1b[23;0t";

}  // namespace

TerminalOutput::TerminalOutput(Setup setup, ScreenWriter writer)
    : setup_(std::move(setup)),
      writer_(std::move(writer)),
      rows_(setup_.rows),
      columns_(setup_.columns),
      titles_(setup_.titles && static_cast<bool>(setup_.title_text)) {}

void TerminalOutput::Send(const std::string& bytes) {
  if (bytes.empty()) return;
  if (recorder_) {
    recorder_->Output(setup_.now(), bytes);
  } else if (opening_kept_) {
    opening_ += bytes;
  }
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0) {
    ssize_t n = ::write(setup_.out_fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd out {
        setup_.out_fd, POLLOUT, 0
      };
      ::poll(&out, 1, 100);
      continue;
    }
    if (n <= 0) return;  // the terminal is gone; input will tell
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void TerminalOutput::Present(const Screen& cells) {
  // A recorder comes, if at all, before the first screen.
  opening_kept_ = false;
  opening_.clear();
  screen_ = cells;
  have_screen_ = true;
  if (!ScreenWriter::HasBlink(screen_)) blink_lit_ = true;
  Draw();
}

void TerminalOutput::Draw() {
  if (stopped_) return;
  if (!Fits()) {
    if (notice_shown_) return;
    notice_shown_ = true;
    std::string lines[] = {
        "Enlarge the terminal to 80x25",
        "(it is " + std::to_string(columns_) + "x" + std::to_string(rows_) + " now).",
        "The installer waits; nothing is lost.",
    };
    std::string bytes = "\x1b[0m\x1b[H\x1b[2J";
    for (int row = 0; row < 3 && row < rows_; ++row) {
      bytes += "\x1b[" + std::to_string(row + 1) + ";1H" +
               lines[row].substr(0, static_cast<std::size_t>(columns_));
    }
    Send(bytes);
    writer_.Invalidate();
    return;
  }
  if (have_screen_) Send(writer_.Update(screen_, blink_lit_));
}

void TerminalOutput::DrawStatus() {
  if (stopped_ || !Fits() || rows_ <= kRows || !setup_.status_text) return;
  std::string text = setup_.status_text().substr(0, static_cast<std::size_t>(columns_));
  // Dim: dark grey where there are 16 colours, the faint attribute otherwise.
  const ColorMode mode = writer_.mode();
  const bool grey = mode == ColorMode::kSixteen || mode == ColorMode::kTrueColor;
  std::string dim = grey ? "\x1b[0;90m" : "\x1b[0;2m";
  Send("\x1b[26;1H" + dim + text + "\x1b[0m\x1b[K");
  writer_.ForgetTerminalState();
}

void TerminalOutput::DrawTitle(bool force) {
  if (stopped_ || !titles_) return;
  std::string text;
  // Control bytes would end the sequence early: they are left out.
  for (char c : setup_.title_text()) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) text += c;
  }
  if (!force && text == title_shown_) return;
  title_shown_ = text;
  Send("\x1b]2;" + text + "\x07");
}

void TerminalOutput::RefreshStatus() {
  DrawStatus();
  DrawTitle(false);
}

void TerminalOutput::SetRecorder(CastWriter* recorder) {
  recorder_ = recorder;
  if (recorder && !opening_.empty()) recorder->Output(setup_.now(), opening_);
  opening_kept_ = false;
  opening_.clear();
}

void TerminalOutput::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  writer_.Invalidate();
  notice_shown_ = false;
  Send("\x1b[0m\x1b[H\x1b[2J");
  Draw();
  DrawStatus();
}

std::optional<Nanos> TerminalOutput::Blink(Nanos now) {
  const bool blinking = have_screen_ && Fits() && ScreenWriter::HasBlink(screen_);
  if (!blinking) {
    blink_lit_ = true;
    next_blink_ = now + kBlinkHalfPeriod;
    return std::nullopt;
  }
  if (now >= next_blink_) {
    blink_lit_ = !blink_lit_;
    next_blink_ = now + kBlinkHalfPeriod;
    Draw();
  }
  return next_blink_;
}

std::string TerminalOutput::RestoreBytes() const {
  // CAN first: it ends any sequence that a signal cut short.
  std::string bytes = "\x18\x1b[0m\x1b[?7h";
  if (!Fits()) {
    bytes += "\x1b[H\x1b[2J";
  } else if (rows_ > kRows) {
    bytes += "\x1b[26;1H\x1b[2K";  // the status line goes; the prompt comes there
  } else {
    bytes += "\x1b[" + std::to_string(rows_) + ";1H\r\n";
  }
  if (titles_) bytes += kRestoreTitle;
  return bytes + "\x1b[?25h";
}

}  // namespace trv::platform::term
