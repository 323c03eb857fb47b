#include "platform/dump/screen_dump.h"

#include <cstdio>
#include <string>

#include "core/ascii.h"
#include "platform/cga_palette.h"
#include "platform/cp437.h"
#include "platform/dump/atomic_file.h"
#include "platform/utf8.h"

namespace trv::platform {
namespace {

constexpr int kCellWidthPx = 10;
constexpr int kCellHeightPx = 20;

void AppendHex(std::string& out, std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

std::string Colour(int cga) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(kCgaRgb[cga & 15]));
  return buf;
}

// `code_point` as text inside an XML element or a JSON string.
void AppendEscaped(std::string& out, char32_t code_point, bool xml) {
  if (xml) {
    switch (code_point) {
      case U'&': out += "&amp;"; return;
      case U'<': out += "&lt;"; return;
      case U'>': out += "&gt;"; return;
      default: break;
    }
  } else if (code_point == U'"' || code_point == U'\\') {
    out += '\\';
  }
  AppendUtf8(out, code_point);
}

// The colour a cell's glyph is drawn in (blinking cells lit), or -1 where
// it shows no glyph: a blank, or a foreground on its own background colour.
int SvgInk(const ScreenCell& cell) {
  char32_t glyph = kCp437ToUnicode[cell.ch];
  int fg = cell.attr & 15;
  if (glyph == U' ' || glyph == U'\u00A0' || fg == ((cell.attr >> 4) & 7)) return -1;
  return fg;
}

// The picture's title: the first row with a letter or digit on it, without
// the blanks and frame characters around it.
std::u32string SvgTitle(const Screen& cells) {
  for (int row = 0; row < kRows; ++row) {
    const ScreenCell* line = &cells[row * kColumns];
    auto shown = [&](int i) { return SvgInk(line[i]) < 0 ? U' ' : kCp437ToUnicode[line[i].ch]; };
    auto frame = [&](int i) { return shown(i) == U' ' || shown(i) >= U'\u2500'; };
    bool has_word = false;
    for (int i = 0; i < kColumns; ++i) {
      char32_t c = shown(i);
      has_word = has_word || (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') ||
                 (c >= U'a' && c <= U'z');
    }
    if (!has_word) continue;
    int first = 0, last = kColumns - 1;
    while (frame(first)) ++first;
    while (frame(last)) --last;
    std::u32string text = U"TRVINS7 screen: ";
    for (int i = first; i <= last; ++i) text += shown(i);
    return text;
  }
  return U"TRVINS7 screen";
}

}  // namespace

std::string ScreenJson(const Screen& cells, int cursor_row, int cursor_column) {
  std::string chars, attrs, text;
  for (int row = 0; row < kRows; ++row) {
    std::string sep = row + 1 < kRows ? ",\n    " : "";
    chars += '"';
    attrs += '"';
    text += '"';
    for (int column = 0; column < kColumns; ++column) {
      const ScreenCell& cell = cells[row * kColumns + column];
      AppendHex(chars, cell.ch);
      AppendHex(attrs, cell.attr);
      AppendEscaped(text, kCp437ToUnicode[cell.ch], false);
    }
    chars += '"' + sep;
    attrs += '"' + sep;
    text += '"' + sep;
  }
  return "{\n  \"chars\": [\n    " + chars + "\n  ],\n  \"attrs\": [\n    " + attrs +
         "\n  ],\n  \"text\": [\n    " + text + "\n  ],\n  \"cursor\": [" +
         std::to_string(cursor_row) + ", " + std::to_string(cursor_column) + "]\n}\n";
}

namespace {

// The backgrounds: one rectangle per run of equal colour on a row.
void AppendSvgBackgrounds(std::string& out, const Screen& cells) {
  for (int row = 0; row < kRows; ++row) {
    int column = 0;
    while (column < kColumns) {
      int bg = (cells[row * kColumns + column].attr >> 4) & 7;
      int end = column + 1;
      while (end < kColumns && ((cells[row * kColumns + end].attr >> 4) & 7) == bg) ++end;
      out += "<rect x=\"" + std::to_string(column * kCellWidthPx) + "\" y=\"" +
             std::to_string(row * kCellHeightPx) + "\" width=\"" +
             std::to_string((end - column) * kCellWidthPx) + "\" height=\"" +
             std::to_string(kCellHeightPx) + "\" fill=\"" + Colour(bg) + "\"/>\n";
      column = end;
    }
  }
}

// The glyphs of row `row`: one text element per run of cells drawn in one
// colour, blanks and invisible cells inside it as spaces, so that a viewer
// finds and selects the screen's words. Every character has its own x:
// fonts differ in width (and a fallback font for the box characters may
// differ from the rest), the grid must not.
void AppendSvgRow(std::string& out, const Screen& cells, int row) {
  const ScreenCell* line = &cells[row * kColumns];
  int column = 0;
  while (column < kColumns) {
    int fg = SvgInk(line[column]);
    if (fg < 0) {
      ++column;
      continue;
    }
    int end = column + 1;  // one past the run's last cell drawn in fg
    for (int next = column + 1; next < kColumns; ++next) {
      int ink = SvgInk(line[next]);
      if (ink == fg) end = next + 1;
      if (ink >= 0 && ink != fg) break;
    }
    out += "<text x=\"";
    for (int i = column; i < end; ++i) {
      if (i > column) out += ' ';
      out += std::to_string(i * kCellWidthPx);
    }
    out += "\" y=\"" + std::to_string(row * kCellHeightPx + 15) + "\" fill=\"" + Colour(fg) + "\">";
    for (int i = column; i < end; ++i) {
      AppendEscaped(out, SvgInk(line[i]) < 0 ? U' ' : kCp437ToUnicode[line[i].ch], true);
    }
    out += "</text>\n";
    column = end;
  }
}

}  // namespace

std::string ScreenSvg(const Screen& cells) {
  const int width = kColumns * kCellWidthPx;
  const int height = kRows * kCellHeightPx;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
      std::to_string(width) + " " + std::to_string(height) + "\">\n<title>";
  for (char32_t code_point : SvgTitle(cells)) AppendEscaped(out, code_point, true);
  out += "</title>\n<g shape-rendering=\"crispEdges\">\n";
  AppendSvgBackgrounds(out, cells);
  // 16.61 px: DejaVu Sans Mono's advance (1233/2048 em) is then one cell, so
  // that a renderer that ignores per-character positions (librsvg) still
  // draws a run of it on the grid.
  out +=
      "</g>\n<g font-family=\"DejaVu Sans Mono, Liberation Mono, Menlo, Consolas, monospace\" "
      "font-size=\"16.61\" xml:space=\"preserve\">\n";
  for (int row = 0; row < kRows; ++row) AppendSvgRow(out, cells, row);
  return out + "</g>\n</svg>\n";
}

std::string ScreenDumpTargetError(const std::filesystem::path& file) {
  return AtomicTargetError(file);
}

void WriteScreenDump(const std::filesystem::path& file, const Screen& cells, int cursor_row,
                     int cursor_column) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = AsciiLower(c);
  const std::string body =
      ext == ".svg" ? ScreenSvg(cells) : ScreenJson(cells, cursor_row, cursor_column);
  WriteFileAtomically(file, body, "the screen dump");
}

}  // namespace trv::platform
