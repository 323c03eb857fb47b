// The key script of --keys: the keys typed ahead at start, and host actions
// between them.
//
// A character is that key (UTF-8, mapped to code page 437); <Name> is a
// named key, one of the table NamedKeys in key_script.cpp (KeyScriptNames
// lists them: --help shows them from there), <lt> being a literal < and
// <swap> the host action that puts the next disk into drive A. Names are
// matched without regard to case.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keyboard.h"
#include "platform/keys/queue_keyboard.h"

namespace trv::platform {

struct SwapDisk {
  friend bool operator==(const SwapDisk&, const SwapDisk&) = default;
};
using ScriptEntry = std::variant<Key, SwapDisk>;

// A bad token; what() names it and its position (1-based, in characters).
class KeyScriptError : public std::invalid_argument {
 public:
  KeyScriptError(const std::string& what, std::size_t position)
      : std::invalid_argument(what), position_(position) {}
  std::size_t position() const { return position_; }

 private:
  std::size_t position_;
};

// Throws KeyScriptError on the first bad token.
std::vector<ScriptEntry> ParseKeyScript(std::string_view script);

// The names of the named keys as the help texts show them ("Enter", "F1",
// "swap"), in the order they are listed.
std::vector<std::string_view> KeyScriptNames();

// Queues the entries: keys as keys, <swap> as an action calling `swap`.
void QueueScript(const std::vector<ScriptEntry>& entries, QueueKeyboard& keyboard,
                 const std::function<void()>& swap);

}  // namespace trv::platform
