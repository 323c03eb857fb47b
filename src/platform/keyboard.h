// The keyboard as the BIOS keyboard service reports it: each key is a
// character byte (code page 437) and a scan code; keys without a character
// (function keys, cursor and editing keys) have character 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace trv::platform {

struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the keys that have no character (PC keyboard, set 1).
namespace scan {
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kBackspace = 0x0E;
}  // namespace scan

// The keyboard buffer. Keys typed ahead wait here in the order typed.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Removes and returns the next key, or nothing when none is waiting.
  virtual std::optional<Key> Poll() = 0;
  // Removes and returns the next key, waiting (idle, never spinning) until
  // one is typed. A keyboard that can never deliver another key (a headless
  // key script that ran out) throws ProgramEnd with kExitKeysRanOut.
  virtual Key Wait() = 0;
};

}  // namespace trv::platform
