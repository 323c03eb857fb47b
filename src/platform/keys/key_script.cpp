#include "platform/keys/key_script.h"

#include <algorithm>

#include "core/ascii.h"
#include "platform/cp437.h"
#include "platform/keys/key_decoder.h"
#include "platform/utf8.h"

namespace trv::platform {
namespace {

struct NamedKey {
  std::string_view name;
  ScriptEntry entry;
};

const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> kNames = {
      {"enter", Key{13, scan::kEnter}},
      {"esc", Key{27, scan::kEsc}},
      {"tab", Key{9, scan::kTab}},
      {"backspace", Key{8, scan::kBackspace}},
      {"lt", Key{'<', ScanCodeOf('<')}},
      {"f1", Key{0, scan::kF1}},
      {"f2", Key{0, scan::kF1 + 1}},
      {"f3", Key{0, scan::kF1 + 2}},
      {"f4", Key{0, scan::kF1 + 3}},
      {"f5", Key{0, scan::kF1 + 4}},
      {"f6", Key{0, scan::kF1 + 5}},
      {"f7", Key{0, scan::kF1 + 6}},
      {"f8", Key{0, scan::kF1 + 7}},
      {"f9", Key{0, scan::kF1 + 8}},
      {"f10", Key{0, scan::kF1 + 9}},
      {"f11", Key{0, scan::kF11}},
      {"f12", Key{0, scan::kF12}},
      {"up", Key{0, scan::kUp}},
      {"down", Key{0, scan::kDown}},
      {"left", Key{0, scan::kLeft}},
      {"right", Key{0, scan::kRight}},
      {"home", Key{0, scan::kHome}},
      {"end", Key{0, scan::kEnd}},
      {"pgup", Key{0, scan::kPgUp}},
      {"pgdn", Key{0, scan::kPgDn}},
      {"ins", Key{0, scan::kIns}},
      {"del", Key{0, scan::kDel}},
      {"swap", SwapDisk{}},
  };
  return kNames;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace

std::vector<ScriptEntry> ParseKeyScript(std::string_view script) {
  std::vector<ScriptEntry> entries;
  std::size_t pos = 0;
  std::size_t position = 1;  // in characters, for the messages
  while (pos < script.size()) {
    if (script[pos] == '<') {
      std::size_t close = script.find('>', pos + 1);
      std::size_t open = script.find('<', pos + 1);
      if (close == std::string_view::npos || (open != std::string_view::npos && open < close)) {
        throw KeyScriptError("unclosed '<' at position " + std::to_string(position) +
                                 " of --keys (write <lt> for a literal <)",
                             position);
      }
      std::string_view token = script.substr(pos, close - pos + 1);
      std::string name = Lower(token.substr(1, token.size() - 2));
      auto& names = NamedKeys();
      auto it = std::find_if(names.begin(), names.end(),
                             [&](const NamedKey& k) { return k.name == name; });
      if (it == names.end()) {
        throw KeyScriptError("unknown key " + std::string(token) + " at position " +
                                 std::to_string(position) + " of --keys",
                             position);
      }
      entries.push_back(it->entry);
      for (std::size_t i = pos; i <= close; ++i) {
        if ((static_cast<unsigned char>(script[i]) & 0xC0) != 0x80) ++position;
      }
      pos = close + 1;
      continue;
    }
    const Utf8Char c = DecodeUtf8(script.substr(pos));
    if (c.status != Utf8Char::kComplete) {
      throw KeyScriptError("malformed UTF-8 at position " + std::to_string(position) + " of --keys",
                           position);
    }
    const std::size_t length = c.length;
    auto byte = UnicodeToCp437(c.code_point);
    if (!byte) {
      throw KeyScriptError("character '" + std::string(script.substr(pos, length)) +
                               "' at position " + std::to_string(position) +
                               " of --keys is not in code page 437",
                           position);
    }
    // Control characters as the terminal would type them (a newline is Enter).
    if (*byte == '\n' || *byte == '\r') {
      entries.push_back(Key{13, scan::kEnter});
    } else if (*byte == '\t') {
      entries.push_back(Key{9, scan::kTab});
    } else {
      entries.push_back(Key{*byte, *byte < 0x80 ? ScanCodeOf(*byte) : std::uint8_t{0}});
    }
    pos += length;
    ++position;
  }
  return entries;
}

void QueueScript(const std::vector<ScriptEntry>& entries, QueueKeyboard& keyboard,
                 const std::function<void()>& swap) {
  for (const ScriptEntry& entry : entries) {
    if (const Key* key = std::get_if<Key>(&entry)) {
      keyboard.Push(*key);
    } else {
      keyboard.PushAction(swap);
    }
  }
}

}  // namespace trv::platform
