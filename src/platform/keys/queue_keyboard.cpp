/*
 * Hands out the queued keys in order, running the actions that stand before a key on the way to
 * it.
 */
#include "platform/keys/queue_keyboard.h"

#include "core/ending.h"

namespace trv::platform {

std::optional<Key> QueueKeyboard::Poll() {
  while (!entries_.empty()) {
    auto entry = std::move(entries_.front());
    // Removed before the action runs, so an action that throws is not run again.
    entries_.pop_front();
    if (auto* key = std::get_if<Key>(&entry)) return *key;
    std::get<Action>(entry)();
  }
  return std::nullopt;
}

Key QueueKeyboard::Wait() {
  if (auto key = Poll()) return *key;
  throw ProgramEnd{kExitKeysRanOut, "the key script ran out"};
}

}  // namespace trv::platform
