// The console: cells, current attribute, text position, centred lines, the
// direct cell writes with their retrace pacing, and the two key waits.
#include "console/console.h"

#include <cstdint>

#include "core/arith.h"
#include "core/ascii.h"
#include "core/ending.h"

namespace trv::console {

namespace {

// Cells per display page: the BIOS page length of 80x25 colour text (4096
// bytes) in cells.
constexpr std::int64_t kPageCells = 2048;

}  // namespace

Console::Console(platform::Display& display, platform::Waits& waits, bool paced)
    : display_(display),
      waits_(waits),
      keyboard_(waits.keyboard()),
      clock_(waits.clock()),
      paced_(paced) {
  // Every key wait, delay and tone shows the current frame first.
  waits_.SetPresenter([this] { Present(); });
}

Console::~Console() { waits_.SetPresenter(nullptr); }

void Console::SetColors(int fg, int bg, std::source_location where) {
  // Negative colours are out of range as well: BASIC's COLOR refuses them.
  if (fg < 0 || fg > 31 || bg < 0 || bg > 15) throw FatalError(kIllegalFunctionCall, where);
  // Bit 3 of the background is dropped; bit 4 of the foreground is blink.
  attribute_ = static_cast<std::uint8_t>(((bg & 7) << 4) | (fg & 15) | ((fg & 16) ? 0x80 : 0));
}

void Console::ClearScreen() {
  cells_.fill(ScreenCell{' ', attribute_});
  text_row_ = 1;
  text_column_ = 1;
}

void Console::MoveCursor(int row, int column, std::source_location where) {
  if (row < 1 || row > platform::kRows || column < 1 || column > platform::kColumns) {
    throw FatalError(kIllegalFunctionCall, where);
  }
  text_row_ = row;
  text_column_ = column;
}

void Console::PutText(std::string_view text) {
  // No caller lets text run past column 80. Characters that would are
  // dropped and the text position stops just behind column 80 (column 81),
  // so console output never leaves its row or the 2000 cells.
  for (char c : text) {
    if (text_column_ > platform::kColumns) break;
    cells_[(text_row_ - 1) * platform::kColumns + (text_column_ - 1)] =
        ScreenCell{static_cast<std::uint8_t>(c), attribute_};
    ++text_column_;
  }
}

void Console::CenterLine(int row, std::string_view text, std::source_location where) {
  // INT((80 - length) / 2): an even length starts one column left of centre;
  // 79 characters or more give a column below 1 and the fatal stop.
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  const int column = length > 2 * platform::kColumns
                         ? -1
                         : FloorDiv(platform::kColumns - static_cast<int>(length), 2);
  MoveCursor(row, column, where);
  PutText(text);
}

std::uint8_t Console::MakeAttribute(int fg, int bg) {
  // Unlike SetColors, bit 3 of the background reaches the blink bit.
  return static_cast<std::uint8_t>(((bg & 15) << 4) | ((fg & 16) << 3) | (fg & 15));
}

void Console::WriteDirect(std::string_view text, int row, int column, int attr, int page,
                          int no_wait) {
  if (text.empty()) return;
  // Only the low 8 bits of row - 1 take part in the product, as in the PC
  // routine's byte multiply: row 257 lands on row 1, row 0 far below the
  // screen. Column 0 is column 80 of the row above.
  const std::int64_t start = static_cast<std::int64_t>((row - 1) & 0xFF) * platform::kColumns +
                             (static_cast<std::int64_t>(column) - 1) +
                             static_cast<std::int64_t>(page) * kPageCells;
  const bool wait = paced_ && (no_wait & 0xFF) == 0;
  const auto attr_byte = static_cast<std::uint8_t>(attr & 0xFF);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::int64_t index = start + static_cast<std::int64_t>(i);
    // Cells outside the displayed page 0 are not shown and change nothing.
    if (index >= 0 && index < platform::kCells) {
      cells_[static_cast<std::size_t>(index)] =
          ScreenCell{static_cast<std::uint8_t>(text[i]), attr_byte};
    }
    // The PC waited for a retrace before every cell, shown or not.
    if (wait) Pace(kCellPace);
  }
}

std::string Console::WaitKeyFrom(std::string_view allowed) {
  for (;;) {
    // Each wait presents the cells first; a script that ran out ends the run here.
    const platform::Key key = keyboard_.Wait();
    if (key.ch == 0) continue;  // function, cursor and Alt keys
    const std::uint8_t folded = AsciiUpper(key.ch);
    if (allowed.empty() || allowed.find(static_cast<char>(folded)) != std::string_view::npos) {
      return std::string(1, static_cast<char>(folded));
    }
  }
}

void Console::WaitAnyKey() {
  keyboard_.Wait();  // any key ends the wait, one without a character too
}

void Console::StoreCell(int index, ScreenCell cell) {
  if (index >= 0 && index < platform::kCells) cells_[index] = cell;
}

void Console::Pace(platform::Nanos span) {
  if (!paced_) return;
  pace_debt_ += span;
  if (pace_debt_ < kFramePace) return;
  // Invariant: the debt is cleared before sleeping, so the idle step (which
  // presents the cells) never sees a frame's worth of debt again.
  const platform::Nanos debt = pace_debt_;
  pace_debt_ = platform::Nanos{0};
  clock_.SleepFor(debt);  // presents the cells in the idle step
}

void Console::Present() { display_.Present(cells_); }

}  // namespace trv::console
