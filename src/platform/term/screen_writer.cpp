#include "platform/term/screen_writer.h"

#include <algorithm>

#include "platform/cga_palette.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace trv::platform::term {
namespace {

// Cells sent again in place of a cursor movement: at most this many (a CUF
// is at most 5 bytes and every cell at least 1).
constexpr int kMaxResent = 5;

// CSI n final, with n left out where it is 1 (the default).
std::string Csi(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

std::string Cup(int row, int column) {
  if (row == 0 && column == 0) return "\x1b[H";
  if (column == 0) return "\x1b[" + std::to_string(row + 1) + "H";
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string Backward(int n) {
  std::string csi = Csi(n, 'D');
  return static_cast<std::size_t>(n) <= csi.size() ? std::string(static_cast<std::size_t>(n), '\b')
                                                   : csi;
}

// How light a CGA colour looks: its luma (ITU-R BT.601 weights) times 1000.
int Lightness(int cga) {
  const std::uint32_t rgb = kCgaRgb[cga & 15];
  return static_cast<int>(299 * (rgb >> 16) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF));
}

}  // namespace

std::uint8_t DrawnAttribute(std::uint8_t attr, bool blink_lit) {
  auto drawn = static_cast<std::uint8_t>(attr & 0x7F);
  if ((attr & 0x80) && !blink_lit) drawn = static_cast<std::uint8_t>((drawn & 0x70) | (drawn >> 4));
  return drawn;
}

ScreenWriter::Glyph ShownGlyph(ScreenCell cell, bool blink_lit, ColorMode mode) {
  std::uint8_t attr = DrawnAttribute(cell.attr, blink_lit);
  char32_t ch = kCp437ToUnicode[cell.ch];
  bool blank = ch == U' ' || ch == U'\u00A0';
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  if (mode != ColorMode::kMonochrome) {
    return {ch, static_cast<std::int8_t>(blank ? -1 : fg), static_cast<std::int8_t>(bg)};
  }
  // A glyph in its own background's colour shows nothing, as on the PC.
  if (fg == bg) return {U' ', -1, 0};
  auto reverse = static_cast<std::int8_t>(Lightness(bg) > Lightness(fg) ? 1 : 0);
  return {ch, static_cast<std::int8_t>(blank ? -1 : fg >= 8 ? 1 : 0), reverse};
}

bool ScreenWriter::HasBlink(const Screen& cells) {
  for (const ScreenCell& cell : cells) {
    if (cell.attr & 0x80) return true;
  }
  return false;
}

void ScreenWriter::Invalidate() {
  valid_ = false;
  ForgetTerminalState();
}

void ScreenWriter::ForgetTerminalState() {
  pen_ = Pen{};
  cursor_ = Cursor{};
}

std::string ScreenWriter::ColorCode(int color, bool background) const {
  if (mode_ == ColorMode::kMonochrome) {
    if (background) return color ? "7" : "27";
    return color ? "1" : "22";
  }
  if (mode_ == ColorMode::kTrueColor) {
    std::uint32_t c = kCgaRgb[color];
    return std::string(background ? "48;2;" : "38;2;") + std::to_string(c >> 16) + ";" +
           std::to_string((c >> 8) & 0xFF) + ";" + std::to_string(c & 0xFF);
  }
  int ansi = CgaToAnsi(color);
  if (background) return std::to_string(40 + (ansi & 7));
  if (mode_ == ColorMode::kSixteen && ansi >= 8) return std::to_string(90 + ansi - 8);
  return std::to_string(30 + (ansi & 7));
}

void ScreenWriter::SetPen(std::string& out, Pen& pen, int fg, int bg) const {
  bool need_fg = fg >= 0 && (!pen.known || pen.fg != fg);
  bool need_bg = !pen.known || pen.bg != bg;
  if (!need_fg && !need_bg) return;
  std::string codes;
  auto add = [&codes](const std::string& code) {
    if (!codes.empty()) codes += ';';
    codes += code;
  };
  if (!pen.known) {
    // Whatever else the terminal had set goes too: the colours are then the
    // terminal's defaults (no CGA colour), in monochrome plain video.
    add("0");
    pen = mode_ == ColorMode::kMonochrome ? Pen{0, 0, false, true} : Pen{-1, -1, false, true};
    need_fg = fg >= 0 && pen.fg != fg;
    need_bg = pen.bg != bg;
  }
  if (need_fg) {
    if (mode_ == ColorMode::kEight) {
      bool bold = CgaToAnsi(fg) >= 8;
      if (bold != pen.bold) add(bold ? "1" : "22");
      pen.bold = bold;
    }
    add(ColorCode(fg, false));
    pen.fg = fg;
  }
  if (need_bg) {
    add(ColorCode(bg, true));
    pen.bg = bg;
  }
  out += "\x1b[" + codes + "m";
}

void ScreenWriter::AppendCells(std::string& out, const Glyphs& want, int from, int to,
                               Pen& pen) const {
  for (int i = from; i < to; ++i) {
    SetPen(out, pen, want[i].fg, want[i].bg);
    AppendUtf8(out, want[i].ch);
  }
}

std::string ScreenWriter::Forward(int row, int from, int to, const Glyphs& want, Pen& pen) const {
  if (to == from) return "";
  std::string move = Csi(to - from, 'C');
  if (to - from > kMaxResent) return move;
  std::string again;
  Pen after = pen;
  AppendCells(again, want, row * kColumns + from, row * kColumns + to, after);
  if (again.size() >= move.size()) return move;
  pen = after;
  return again;
}

std::string ScreenWriter::MoveTo(const Cursor& at, int row, int column, const Glyphs& want,
                                 Pen& pen) const {
  std::string best = Cup(row, column);
  Pen best_pen = pen;
  auto consider = [&](const std::string& prefix, int from) {
    Pen p = pen;
    std::string bytes = prefix;
    if (from <= column) {
      bytes += Forward(row, from, column, want, p);
    } else {
      bytes += Backward(from - column);
    }
    if (bytes.size() < best.size()) {
      best = std::move(bytes);
      best_pen = p;
    }
    // Up to three tabs first, then the rest of the way; a tab never goes
    // past the last column here.
    std::string tabs = prefix;
    for (int stop = from; tabs_every_8_ && tabs.size() < prefix.size() + 3;) {
      stop = (stop / 8 + 1) * 8;
      if (stop >= kColumns) break;
      tabs += '\t';
      Pen q = pen;
      std::string via =
          tabs + (stop <= column ? Forward(row, stop, column, want, q) : Backward(stop - column));
      if (via.size() < best.size()) {
        best = std::move(via);
        best_pen = q;
      }
    }
  };
  if (at.row == row) {
    if (at.column >= 0) consider("", at.column);
    consider("\r", 0);
  } else if (at.row >= 0) {
    int rows = row > at.row ? row - at.row : at.row - row;
    std::string vertical = Csi(rows, row > at.row ? 'B' : 'A');
    if (at.column >= 0) consider(vertical, at.column);
    consider(vertical + "\r", 0);
    // CR LF, not a bare LF: the tty may turn LF into CR LF (ONLCR) or not.
    // The target row is never the last row of the terminal, so LF never
    // scrolls.
    if (row > at.row && rows <= 3) {
      std::string newlines;
      for (int i = 0; i < rows; ++i) newlines += "\r\n";
      consider(newlines, 0);
    }
  }
  pen = best_pen;
  return best;
}

int ScreenWriter::EraseRun(const Glyphs& want, int i, std::string& out) {
  auto changed = [&](int j) { return !valid_ || shown_[j] != want[j]; };
  const int row = i / kColumns;
  const int column = i % kColumns;
  const Glyph& glyph = want[i];
  // A run of spaces of one background: ECH erases it in the current
  // background without moving the cursor, when that and a CUF past the run
  // are shorter than sending its changed cells (each gap between them
  // crossed by a CUF or by its blanks sent again) and reaching its end. ECH
  // leaves spaces, so a no-break space is not part of a run.
  const int row_end = (row + 1) * kColumns;
  auto gap = [](int count) {
    return count == 0 ? std::size_t{0}
                      : std::min(static_cast<std::size_t>(count), Csi(count, 'C').size());
  };
  int end = i;
  int sent_to = i;  // where sending the changed blanks leaves the cursor
  std::size_t send_bytes = 0;
  while (end < row_end && want[end].ch == U' ' && want[end].bg == glyph.bg) {
    if (changed(end)) {
      send_bytes += gap(end - sent_to) + 1;
      sent_to = end + 1;
    }
    ++end;
  }
  std::string erase = Csi(end - i, 'X');
  std::size_t erase_bytes = erase.size();
  if (end < row_end) {
    erase_bytes += Csi(end - i, 'C').size();
    send_bytes += gap(end - sent_to);
  }
  if (erase_bytes >= send_bytes) return -1;
  out += MoveTo(cursor_, row, column, want, pen_);
  SetPen(out, pen_, -1, glyph.bg);
  out += erase;
  for (int j = i; j < end; ++j) shown_[j] = want[j];
  cursor_ = Cursor{row, column};
  return end;
}

std::string ScreenWriter::Update(const Screen& cells, bool blink_lit) {
  Glyphs want;
  for (int i = 0; i < kCells; ++i) want[i] = ShownGlyph(cells[i], blink_lit, mode_);
  auto changed = [&](int i) { return !valid_ || shown_[i] != want[i]; };

  std::string out;
  for (int i = 0; i < kCells; ++i) {
    if (!changed(i)) continue;
    const int row = i / kColumns;
    const int column = i % kColumns;
    const Glyph& glyph = want[i];
    // Reverse video is no background colour that ECH could be trusted to
    // erase in, so monochrome erases only plain blanks.
    if (erase_in_background_ && glyph.ch == U' ' &&
        (mode_ != ColorMode::kMonochrome || glyph.bg == 0)) {
      if (const int end = EraseRun(want, i, out); end >= 0) {
        i = end - 1;
        continue;
      }
    }
    out += MoveTo(cursor_, row, column, want, pen_);
    SetPen(out, pen_, glyph.fg, glyph.bg);
    AppendUtf8(out, glyph.ch);
    shown_[i] = glyph;
    // Autowrap is off: after the last column the cursor stays at the right
    // margin; where exactly is not relied on.
    cursor_ = column == kColumns - 1 ? Cursor{row, -1} : Cursor{row, column + 1};
  }
  valid_ = true;
  return out;
}

}  // namespace trv::platform::term
