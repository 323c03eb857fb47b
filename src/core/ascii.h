// Case of ASCII letters, the only case the program knows: DOS names, drive
// letters, prompt keys and the music notation fold a-z to A-Z and leave
// every other byte (code page 437's accented letters included) as it is.
// Unlike std::toupper, the host's locale plays no part.
#pragma once

#include <cstdint>

namespace trv {

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr std::uint8_t AsciiUpper(std::uint8_t c) {
  return static_cast<std::uint8_t>(AsciiUpper(static_cast<char>(c)));
}
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace trv
