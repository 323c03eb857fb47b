// The screen as a file: JSON for tests and scripts, SVG as a picture.
//
// JSON: {"chars": [25 strings of 160 hex digits], "attrs": [25 strings of
// 160 hex digits], "text": [25 strings of 80 characters, UTF-8],
// "cursor": [row, column]}, hex digits in upper case, the text through the
// CP437 table, the cursor the console's text position (counting from 1).
//
// SVG: 80x25 cells of 10x20 px, each with its CGA background and its glyph in
// its CGA foreground, in a monospace font; blinking cells are drawn lit. The
// glyphs are text: one <text> per run of cells drawn in one colour on a row
// (blanks and invisible cells inside it as spaces), every character at its
// cell's x; a <title> names the screen by its first line of words.
#pragma once

#include <filesystem>
#include <string>

#include "platform/screen.h"

namespace trv::platform {

std::string ScreenJson(const Screen& cells, int cursor_row, int cursor_column);
std::string ScreenSvg(const Screen& cells);

// Why a dump could not be written to `file`, or empty: its folder is
// missing or cannot take a new file, or `file` is a folder. Checked at start,
// so that a run is not spent on a dump that fails at the end.
std::string ScreenDumpTargetError(const std::filesystem::path& file);

// Writes the JSON or the SVG form, chosen by the file name's ending (.svg
// is the picture, anything else JSON), with WriteFileAtomically: `file` is
// the whole dump or what it was before, never a part, and nothing is left
// beside it. Throws std::runtime_error with a one-line reason when the
// file cannot be written.
void WriteScreenDump(const std::filesystem::path& file, const Screen& cells, int cursor_row,
                     int cursor_column);

}  // namespace trv::platform
