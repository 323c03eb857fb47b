#include "platform/cp437.h"

#include <algorithm>

#include "platform/utf8.h"

namespace trv::platform {

namespace {

// The upper half of the table (bytes 128-255) sorted by code point, for a
// binary search: bytes 1-31 and 127 stand for control codes when typed, so
// only the upper half maps back. Built at compile time.
struct Reverse {
  char32_t code_point;
  std::uint8_t byte;
};
constexpr std::array<Reverse, 128> kUpperHalfByCodePoint = [] {
  std::array<Reverse, 128> table{};
  for (int i = 0; i < 128; ++i) {
    table[i] = {kCp437ToUnicode[128 + i], static_cast<std::uint8_t>(128 + i)};
  }
  std::sort(table.begin(), table.end(),
            [](const Reverse& a, const Reverse& b) { return a.code_point < b.code_point; });
  return table;
}();

}  // namespace

std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  auto it = std::lower_bound(
      kUpperHalfByCodePoint.begin(), kUpperHalfByCodePoint.end(), code_point,
      [](const Reverse& entry, char32_t wanted) { return entry.code_point < wanted; });
  if (it == kUpperHalfByCodePoint.end() || it->code_point != code_point) return std::nullopt;
  return it->byte;
}

std::string Cp437Utf8(std::uint8_t byte) {
  std::string out;
  AppendUtf8(out, kCp437ToUnicode[byte]);
  return out;
}

}  // namespace trv::platform
