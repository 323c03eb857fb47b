// The 80x25 colour text console: 2000 cells, the current attribute and the
// text position, the operations every screen is built from, and the two key
// operations. Rows and columns count from 1.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/waits.h"

namespace trv::console {

using platform::Screen;
using platform::ScreenCell;

// Each cell stored through WriteDirect costs about one VGA line period, as
// the retrace wait made it cost on the PC; that pacing is what makes windows
// visibly explode.
inline constexpr platform::Nanos kCellPace = std::chrono::microseconds(32);
// The console presents its cells and sleeps once a frame's worth of paced
// cell time has gathered.
inline constexpr platform::Nanos kFramePace = std::chrono::milliseconds(16);

class Console {
 public:
  // `paced` false (--fast, tests) makes cell writes cost no time. Waits on
  // the keyboard and the clock of `waits`, and is what their idle step
  // presents until the console goes, so every key wait, delay and tone shows
  // the current frame first. Pre: `waits` outlives the console.
  Console(platform::Display& display, platform::Waits& waits, bool paced);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // current attribute = (bg AND 7) x 16 OR fg AND 15, OR 128 when fg AND 16.
  // Pre: 0 <= fg <= 31, 0 <= bg <= 15, else the fatal "Illegal function call".
  void SetColors(int fg, int bg, std::source_location where = std::source_location::current());
  // Every cell a blank in the current attribute; text position row 1, column 1.
  void ClearScreen();
  // Pre: 1 <= row <= 25, 1 <= column <= 80, else "Illegal function call".
  void MoveCursor(int row, int column,
                  std::source_location where = std::source_location::current());
  // The cursor is never shown; kept as the operation the window module calls.
  void HideCursor() {}
  // Stores each character at the text position in the current attribute.
  // No caller reaches past column 80; characters that would are dropped and
  // the text position stays at column 81, so output never leaves its row.
  void PutText(std::string_view text);
  // Column INT((80 - length) / 2); leaves the text position behind the text.
  void CenterLine(int row, std::string_view text,
                  std::source_location where = std::source_location::current());
  // (bg AND 15) x 16 OR (fg AND 16) x 8 OR fg AND 15.
  static std::uint8_t MakeAttribute(int fg, int bg);
  // Stores `text` into consecutive cells from (row, column) in linear
  // addressing: column 0 is column 80 of the row above; cells outside
  // 0..1999 change nothing. Text position and current attribute unchanged.
  // Paced per cell unless no_wait's low byte is nonzero.
  void WriteDirect(std::string_view text, int row, int column, int attr, int page = 0,
                   int no_wait = 0);

  // Waits for a key whose character, with a-z folded to A-Z, is in
  // `allowed` (any key with a character when empty); keys with character 0
  // and keys outside the set are dropped. Returns the folded character.
  std::string WaitKeyFrom(std::string_view allowed);
  // Waits for any key at all, function and cursor keys included.
  void WaitAnyKey();

  // Stores one cell by index as the screen wipe does, unpaced; an index
  // outside 0..1999 changes nothing.
  void StoreCell(int index, ScreenCell cell);
  // Adds `span` to the pacing debt (nothing when unpaced); once the debt
  // reaches kFramePace the cells are presented and the clock sleeps it off.
  // The screen wipe paces itself with this.
  void Pace(platform::Nanos span);
  // Shows the cells now.
  void Present();

  const Screen& cells() const { return cells_; }
  const ScreenCell& cell(int row, int column) const {
    return cells_[(row - 1) * platform::kColumns + (column - 1)];
  }
  std::uint8_t attribute() const { return attribute_; }
  int text_row() const { return text_row_; }
  int text_column() const { return text_column_; }
  bool paced() const { return paced_; }
  platform::Clock& clock() { return clock_; }
  platform::Keyboard& keyboard() { return keyboard_; }

 private:
  platform::Display& display_;
  platform::Waits& waits_;
  platform::Keyboard& keyboard_;
  platform::Clock& clock_;
  bool paced_;
  platform::Nanos pace_debt_{0};
  Screen cells_{};
  std::uint8_t attribute_ = 0x07;
  int text_row_ = 1;
  int text_column_ = 1;
};

}  // namespace trv::console
