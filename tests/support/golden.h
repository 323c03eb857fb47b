// Golden screens (namespace trv::golden): the 80x25 cells rendered as text
// and as attributes, and a comparison with tests/golden/NAME.txt. Run a test with
// TRV_UPDATE_GOLDEN=1 in the environment to (re)write its golden files; updating one is a reviewed
// change.
//
//   RenderText(cells)   25 lines of 80 glyphs, UTF-8 (code page 437 as the
//                       PC shows it; byte 0 as a blank), each ending in '\n'.
//   RenderAttrs(cells)  25 lines of 80 keys, one per cell, then one line
//                       "attrs: a=00 b=0F ..." naming each key's attribute
//                       byte in hex. Keys go a-z, A-Z, 0-9 in ascending
//                       attribute order; '?' past the 62nd distinct one.
//   RenderScreen(cells) RenderText + RenderAttrs.
//   ExpectGolden(name, text)  EXPECT that `text` equals tests/golden/NAME.txt.
//   PrintTo(ScreenCell)  gtest prints a cell as {ch 0xC9 attr 0x0F}.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace trv::platform {
inline void PrintTo(const ScreenCell& cell, std::ostream* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  *out << "{ch 0x" << kHex[cell.ch >> 4] << kHex[cell.ch & 15] << " '" << Cp437Utf8(cell.ch)
       << "' attr 0x" << kHex[cell.attr >> 4] << kHex[cell.attr & 15] << "}";
}
}  // namespace trv::platform

namespace trv::golden {

inline std::string RenderText(const platform::Screen& cells) {
  std::string out;
  for (int row = 0; row < platform::kRows; ++row) {
    for (int column = 0; column < platform::kColumns; ++column) {
      out += platform::Cp437Utf8(cells[row * platform::kColumns + column].ch);
    }
    out += '\n';
  }
  return out;
}

inline std::string RenderAttrs(const platform::Screen& cells) {
  static constexpr std::string_view kKeys =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<bool, 256> used{};
  for (const auto& cell : cells) used[cell.attr] = true;
  std::array<char, 256> key{};
  std::string legend = "attrs:";
  std::size_t next = 0;
  for (int attr = 0; attr < 256; ++attr) {
    if (!used[attr]) continue;
    key[attr] = next < kKeys.size() ? kKeys[next] : '?';
    ++next;
    static constexpr char kHex[] = "0123456789ABCDEF";
    legend += ' ';
    legend += key[attr];
    legend += '=';
    legend += kHex[attr >> 4];
    legend += kHex[attr & 15];
  }
  std::string out;
  for (int row = 0; row < platform::kRows; ++row) {
    for (int column = 0; column < platform::kColumns; ++column) {
      out += key[cells[row * platform::kColumns + column].attr];
    }
    out += '\n';
  }
  return out + legend + '\n';
}

inline std::string RenderScreen(const platform::Screen& cells) {
  return RenderText(cells) + RenderAttrs(cells);
}

inline std::filesystem::path GoldenPath(std::string_view name) {
  return std::filesystem::path(TRV_SOURCE_DIR) / "tests" / "golden" / (std::string(name) + ".txt");
}

// Compares `text` with the golden file NAME; with TRV_UPDATE_GOLDEN=1 writes
// the file instead.
inline void ExpectGolden(std::string_view name, const std::string& text) {
  const auto path = GoldenPath(name);
  const char* update = std::getenv("TRV_UPDATE_GOLDEN");
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "no golden file " << path << " (run with TRV_UPDATE_GOLDEN=1 to write it)";
    return;
  }
  std::ostringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(golden.str(), text) << "golden " << name << " differs (" << path << ")";
}

}  // namespace trv::golden
