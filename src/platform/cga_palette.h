// The 16 colours of the PC's colour text modes (CGA, EGA and VGA default
// palette) as 24-bit RGB, and their places in the ANSI colour order.
#pragma once

#include <array>
#include <cstdint>

namespace trv::platform {

inline constexpr std::array<std::uint32_t, 16> kCgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// CGA numbers blue as 1 and red as 4; ANSI the other way round.
// Index: CGA colour 0-7; value: the ANSI colour 0-7 (bright adds 8).
inline constexpr std::array<int, 8> kCgaToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

inline constexpr int CgaToAnsi(int cga) { return kCgaToAnsi[cga & 7] + (cga & 8); }

}  // namespace trv::platform
