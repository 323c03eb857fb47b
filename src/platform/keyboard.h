// The keyboard as the BIOS keyboard service reports it: each key is a
// character byte (code page 437) and a scan code; keys without a character
// (function keys, cursor and editing keys) have character 0.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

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

// A keyboard fed in advance: keys and host actions (a disk swap) in order.
// An action runs when the reader reaches it, so it happens between the keys
// around it. Used for headless runs (--keys) and in tests.
class QueueKeyboard : public Keyboard {
 public:
  using Action = std::function<void()>;
  void Push(Key key) { entries_.emplace_back(key); }
  void PushAction(Action action) { entries_.emplace_back(std::move(action)); }
  // Each byte a key with that character (scan code 0).
  void PushText(std::string_view text) {
    for (char c : text) Push(Key{static_cast<std::uint8_t>(c), 0});
  }
  bool empty() const { return entries_.empty(); }
  std::optional<Key> Poll() override;
  // Throws ProgramEnd{kExitKeysRanOut} when no key is left.
  Key Wait() override;

 private:
  std::deque<std::variant<Key, Action>> entries_;
};

}  // namespace trv::platform
