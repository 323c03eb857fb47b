// The keyboard of headless runs (--keys) and tests.
#pragma once

#include <deque>
#include <functional>
#include <string_view>
#include <variant>

#include "platform/keyboard.h"

namespace trv::platform {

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
