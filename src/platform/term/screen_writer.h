// Turns the console's cells into the bytes an ECMA-48 terminal (xterm and
// its kin, the Linux console, tmux, screen) needs to show them, sending only
// the cells that changed since the last update, and as few bytes as it can.
//
// The screen sits at the terminal's top-left corner. Colours: the 16 CGA
// colours as the terminal's 16 indexed colours (bright ones as aixterm
// 90-97), as 8 colours with bold for bright, or as exact 24-bit RGB. A
// terminal without colours (or a user who asks for none) gets no colour at
// all: a background lighter than its foreground is reverse video, a bright
// foreground bold, and a glyph on its own colour (black on black) a blank.
// Blink is done in software: the caller passes the blink phase, and in its
// dark half a blinking cell shows only its background, as the PC's does.
//
// What is sent: a cell counts as changed only when what it shows changes (a
// blank - CGA bytes 0, 32, 255 - shows no foreground, so only its background
// counts). The cursor moves by the shortest of CUP, CR, CR LF, CUF, CUB,
// backspaces, CUD, CUU and tabs, or by sending again the few unchanged cells in
// between when that is shorter. SGR sets only the colours that differ from
// the terminal's. With erase_in_background (terminfo `bce`), runs of blanks are
// erased by EL or ECH in the current background.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace trv::platform::term {

enum class ColorMode { kMonochrome, kEight, kSixteen, kTrueColor };

class ScreenWriter {
 public:
  // `tabs_every_8`: HT moves to the next multiple of 8 columns (terminfo
  // `it#8` and `ht`, and the tty does not expand tabs).
  explicit ScreenWriter(ColorMode mode, bool erase_in_background = false, bool tabs_every_8 = false)
      : mode_(mode), erase_in_background_(erase_in_background), tabs_every_8_(tabs_every_8) {}

  // The bytes that take the terminal from what it shows to `cells`, with
  // blinking cells lit when `blink_lit`. Empty when nothing visible changed.
  // Pre: autowrap is off (DECAWM reset) and nothing else wrote to the
  // terminal since the last Update unless Invalidate or ForgetTerminalState
  // was called.
  std::string Update(const Screen& cells, bool blink_lit);
  // Forget what the terminal shows (it was cleared or resized); the next
  // Update sends every cell.
  void Invalidate();
  // Forget the terminal's colours and cursor position (someone else wrote
  // to it); what it shows on rows 1-25 is still known.
  void ForgetTerminalState();

  ColorMode mode() const { return mode_; }
  bool erase_in_background() const { return erase_in_background_; }
  static bool HasBlink(const Screen& cells);

  // A cell as the terminal shows it: the glyph and its CGA colours. In
  // monochrome fg is bold (1) or not (0), bg reverse video (1) or not (0).
  struct Glyph {
    char32_t ch = 0;
    std::int8_t fg = -1;  // -1 on a blank: its foreground shows nowhere
    std::int8_t bg = -1;  // -1 unknown
    friend bool operator==(const Glyph&, const Glyph&) = default;
  };
  // The terminal's SGR state: CGA colours, -1 unknown (or default).
  struct Pen {
    int fg = -1;
    int bg = -1;
    bool bold = false;  // eight-colour mode: bright foreground
    bool known = false;
  };
  // Where the terminal's cursor is: row -1 unknown; column -1 on a known
  // row after the last column was written (autowrap off: it stays at the
  // right margin, which this writer does not rely on).
  struct Cursor {
    int row = -1;
    int column = -1;
  };

 private:
  using Glyphs = std::array<Glyph, kCells>;

  // Appends the SGR that makes `pen` draw foreground `fg` (-1: any) on `bg`.
  void SetPen(std::string& out, Pen& pen, int fg, int bg) const;
  // Appends cells [from, to) of `want` (one row), colours included.
  void AppendCells(std::string& out, const Glyphs& want, int from, int to, Pen& pen) const;
  // The shortest way from cursor `at` to cell (row, column): a cursor
  // movement, or a movement and cells sent again. Updates `pen`.
  std::string MoveTo(const Cursor& at, int row, int column, const Glyphs& want, Pen& pen) const;
  // From `from` to `to` on one row (from <= to), by CUF or by sending again.
  std::string Forward(int row, int from, int to, const Glyphs& want, Pen& pen) const;
  // Where cell `i` starts a run of blanks of one background that ECH
  // erases in fewer bytes than sending its changed cells: erases it into
  // `out` and returns one past the run's end; otherwise -1.
  int EraseRun(const Glyphs& want, int i, std::string& out);
  std::string ColorCode(int color, bool background) const;

  ColorMode mode_;
  bool erase_in_background_;
  bool tabs_every_8_;
  bool valid_ = false;
  Glyphs shown_{};  // Invariant: when valid_, what rows 1-25 of the terminal show
  Pen pen_;
  Cursor cursor_;
};

// The attribute a cell is drawn with in the given blink phase: bit 7 cleared,
// and in the dark half the foreground replaced by the background.
std::uint8_t DrawnAttribute(std::uint8_t attr, bool blink_lit);

// The glyph and colours a cell shows (blink phase applied), in `mode`'s terms.
ScreenWriter::Glyph ShownGlyph(ScreenCell cell, bool blink_lit,
                               ColorMode mode = ColorMode::kSixteen);

}  // namespace trv::platform::term
