/*
 * Turns script text into a list of entries, then loads such a list into a keyboard queue.
 * ParseKeyScript walks the UTF-8 text once from the front, taking either a <Name> token, looked up
 * in the key table, or one character mapped to code page 437. It queues nothing itself: a bad
 * token throws and the entries read so far are lost with it. QueueScript takes the finished list,
 * so a swap keeps its place between the keys around it.
 */
#include "platform/keys/key_script.h"

#include <algorithm>

#include "core/ascii.h"
#include "platform/cp437.h"
#include "platform/keys/key_decoder.h"
#include "platform/keys/queue_keyboard.h"
#include "platform/utf8.h"

namespace trv::platform {
namespace {

// The one table of key names: the parser reads it, and the key lists of
// --help, the man page and the README are checked against it.
struct NamedKey {
  std::string_view name;  // as the help texts show it; matched in any case
  ScriptEntry entry;
};

// The table is built on the first call and not changed afterwards. Its names view string literals,
// so the views KeyScriptNames hands out stay valid.
const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> kNames = {
      {"Enter", Key{13, scan::kEnter}},  {"Esc", Key{27, scan::kEsc}},
      {"Tab", Key{9, scan::kTab}},       {"Backspace", Key{8, scan::kBackspace}},
      {"lt", Key{'<', ScanCodeOf('<')}}, {"F1", Key{0, scan::kF1}},
      {"F2", Key{0, scan::kF1 + 1}},     {"F3", Key{0, scan::kF1 + 2}},
      {"F4", Key{0, scan::kF1 + 3}},     {"F5", Key{0, scan::kF1 + 4}},
      {"F6", Key{0, scan::kF1 + 5}},     {"F7", Key{0, scan::kF1 + 6}},
      {"F8", Key{0, scan::kF1 + 7}},     {"F9", Key{0, scan::kF1 + 8}},
      {"F10", Key{0, scan::kF1 + 9}},    {"F11", Key{0, scan::kF11}},
      {"F12", Key{0, scan::kF12}},       {"Up", Key{0, scan::kUp}},
      {"Down", Key{0, scan::kDown}},     {"Left", Key{0, scan::kLeft}},
      {"Right", Key{0, scan::kRight}},   {"Home", Key{0, scan::kHome}},
      {"End", Key{0, scan::kEnd}},       {"PgUp", Key{0, scan::kPgUp}},
      {"PgDn", Key{0, scan::kPgDn}},     {"Ins", Key{0, scan::kIns}},
      {"Del", Key{0, scan::kDel}},       {"swap", SwapDisk{}},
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
  // Kept apart from pos, which counts bytes: in "éé<x>" the bad token starts at byte offset 4 but
  // is reported at position 3.
  std::size_t position = 1;  // in characters, for the messages
  while (pos < script.size()) {
    if (script[pos] == '<') {
      std::size_t close = script.find('>', pos + 1);
      std::size_t open = script.find('<', pos + 1);
      // A second '<' before the next '>' means the first was not closed: "<Up<F1>" has open 3 and
      // close 6, and fails at position 1. A '>' outside a token is an ordinary character.
      if (close == std::string_view::npos || (open != std::string_view::npos && open < close)) {
        throw KeyScriptError("unclosed '<' at position " + std::to_string(position) +
                                 " of --keys (write <lt> for a literal <)",
                             position);
      }
      std::string_view token = script.substr(pos, close - pos + 1);
      // The token holds at least its two brackets, so the length cannot wrap; "<>" gives an empty
      // name, which matches no key and is reported as unknown.
      std::string name = Lower(token.substr(1, token.size() - 2));
      auto& names = NamedKeys();
      auto it = std::find_if(names.begin(), names.end(),
                             [&](const NamedKey& k) { return Lower(k.name) == name; });
      if (it == names.end()) {
        throw KeyScriptError("unknown key " + std::string(token) + " at position " +
                                 std::to_string(position) + " of --keys",
                             position);
      }
      entries.push_back(it->entry);
      for (std::size_t i = pos; i <= close; ++i) {
        // UTF-8 continuation bytes (10xxxxxx) do not count, so position moves by characters.
        if ((static_cast<unsigned char>(script[i]) & 0xC0) != 0x80) ++position;
      }
      pos = close + 1;
      continue;
    }
    const Utf8Char c = DecodeUtf8(script.substr(pos));
    // A character cut off at the end of the script is an error too, as no more bytes can follow.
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
      // 'a' and 'A' both get scan code 0x1E; bytes from 0x80 up are on no key of the US layout and
      // get 0.
      entries.push_back(Key{*byte, *byte < 0x80 ? ScanCodeOf(*byte) : std::uint8_t{0}});
    }
    pos += length;
    ++position;
  }
  return entries;
}

std::vector<std::string_view> KeyScriptNames() {
  std::vector<std::string_view> names;
  for (const NamedKey& key : NamedKeys()) names.push_back(key.name);
  return names;
}

// Each action holds its own copy of `swap`, but what that refers to must live until the queue has
// been read.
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
