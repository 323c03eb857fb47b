#include "platform/term/screen_writer.h"

#include "platform/cga_palette.h"
#include "platform/cp437.h"

namespace trv::platform::term {

std::uint8_t DrawnAttribute(std::uint8_t attr, bool blink_lit) {
  auto drawn = static_cast<std::uint8_t>(attr & 0x7F);
  if ((attr & 0x80) && !blink_lit) drawn = static_cast<std::uint8_t>((drawn & 0x70) | (drawn >> 4));
  return drawn;
}

bool ScreenWriter::HasBlink(const Screen& cells) {
  for (const ScreenCell& cell : cells) {
    if (cell.attr & 0x80) return true;
  }
  return false;
}

void ScreenWriter::Invalidate() {
  valid_ = false;
  sgr_attr_ = -1;
}

std::string ScreenWriter::Sgr(std::uint8_t attr) const {
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  std::string s = "\x1b[0";
  switch (mode_) {
    case ColorMode::kTrueColor: {
      auto rgb = [](std::uint32_t c) {
        return std::to_string(c >> 16) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
               std::to_string(c & 0xFF);
      };
      s += ";38;2;" + rgb(kCgaRgb[fg]) + ";48;2;" + rgb(kCgaRgb[bg]);
      break;
    }
    case ColorMode::kSixteen: {
      int ansi = CgaToAnsi(fg);
      s += ";" + std::to_string(ansi < 8 ? 30 + ansi : 90 + ansi - 8);
      s += ";" + std::to_string(40 + CgaToAnsi(bg));
      break;
    }
    case ColorMode::kEight: {
      int ansi = CgaToAnsi(fg);
      if (ansi >= 8) s += ";1";
      s += ";" + std::to_string(30 + (ansi & 7)) + ";" + std::to_string(40 + CgaToAnsi(bg));
      break;
    }
  }
  return s + "m";
}

std::string ScreenWriter::Update(const Screen& cells, bool blink_lit) {
  std::string out;
  int cursor = -1;  // the cell index the terminal's cursor is at; -1 unknown
  for (int i = 0; i < kCells; ++i) {
    ScreenCell drawn{cells[i].ch, DrawnAttribute(cells[i].attr, blink_lit)};
    if (valid_ && shown_[i] == drawn) continue;
    if (cursor != i) {
      out += "\x1b[" + std::to_string(i / kColumns + 1) + ";" + std::to_string(i % kColumns + 1) +
             "H";
    }
    if (sgr_attr_ != drawn.attr) {
      out += Sgr(drawn.attr);
      sgr_attr_ = drawn.attr;
    }
    AppendUtf8(out, kCp437ToUnicode[drawn.ch]);
    shown_[i] = drawn;
    // After the last column the cursor stays there (autowrap is off), so the
    // next cell needs a move.
    cursor = (i % kColumns == kColumns - 1) ? -1 : i + 1;
  }
  valid_ = true;
  return out;
}

}  // namespace trv::platform::term
