// The 80x25 colour text screen as the PC keeps it: 2000 cells of a code page
// 437 character byte and an attribute byte (bits 0-3 foreground, 4-6
// background, 7 blink).
#pragma once

#include <array>
#include <cstdint>

namespace trv::platform {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kCells = kRows * kColumns;

struct ScreenCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

// Cell index = (row - 1) * 80 + (column - 1), row by row.
using Screen = std::array<ScreenCell, kCells>;

}  // namespace trv::platform
