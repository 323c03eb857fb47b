// The --keys script: every token, and bad tokens named by position.
#include "platform/keys/key_script.h"

#include <gtest/gtest.h>

#include "core/ending.h"
#include "platform/keys/queue_keyboard.h"

namespace trv::platform {
namespace {

// Flattens the entries to text, so that a mismatch prints readable keys rather than variants.
// Numbers are decimal: "y<swap>" parses to an entry list shown as "(121,21)<swap>".
std::string Show(const std::vector<ScriptEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (const Key* k = std::get_if<Key>(&e)) {
      out += "(" + std::to_string(k->ch) + "," + std::to_string(k->scan) + ")";
    } else {
      out += "<swap>";
    }
  }
  return out;
}

// A key that types no character, such as F1 or an arrow, has ch 0 and is told apart by its scan
// code alone.
Key K(std::uint8_t ch, std::uint8_t scan_code) { return {ch, scan_code}; }

TEST(KeyScript, EveryToken) {
  struct Case {
    std::string script;
    std::vector<ScriptEntry> want;
  };
  // Token names match in either case, a '>' outside a token is a plain key, and a character beyond
  // ASCII becomes its code page 437 byte with scan code 0.
  const std::vector<Case> cases = {
      {"", {}},
      {"yN", {K('y', 0x15), K('N', 0x31)}},
      {"<Enter><Esc><Tab><Backspace><lt>",
       {K(13, 0x1C), K(27, 0x01), K(9, 0x0F), K(8, 0x0E), K('<', 0x33)}},
      {"<F1><F2><F3><F4><F5><F6><F7><F8><F9><F10><F11><F12>",
       {K(0, 0x3B), K(0, 0x3C), K(0, 0x3D), K(0, 0x3E), K(0, 0x3F), K(0, 0x40), K(0, 0x41),
        K(0, 0x42), K(0, 0x43), K(0, 0x44), K(0, 0x85), K(0, 0x86)}},
      {"<Up><Down><Left><Right><Home><End><PgUp><PgDn><Ins><Del>",
       {K(0, 0x48), K(0, 0x50), K(0, 0x4B), K(0, 0x4D), K(0, 0x47), K(0, 0x4F), K(0, 0x49),
        K(0, 0x51), K(0, 0x52), K(0, 0x53)}},
      {"y<swap>c", {K('y', 0x15), SwapDisk{}, K('c', 0x2E)}},
      {"<ENTER><enter>", {K(13, 0x1C), K(13, 0x1C)}},
      {">", {K('>', 0x34)}},
      {"\xc3\xa9", {K(0x82, 0)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(ParseKeyScript(c.script)), Show(c.want)) << "script: " << c.script;
  }
}

TEST(KeyScript, BadTokensNameTheirPosition) {
  struct Case {
    std::string script;
    std::size_t position;
    std::string message;
  };
  // Positions start at 1 and count characters, not bytes: in "<Enter>x<F13>" seven characters and
  // the x put the bad token at 9, while the two-byte é counts once, so <x> is at 2. An unclosed
  // token is reported at its '<', and a second '<' before any '>' leaves the first one unclosed.
  const std::vector<Case> cases = {
      {"yn<Foo>", 3, "unknown key <Foo> at position 3 of --keys"},
      {"<Enter>x<F13>", 9, "unknown key <F13> at position 9 of --keys"},
      {"\xc3\xa9<x>", 2, "unknown key <x> at position 2 of --keys"},
      {"ab<Enter", 3, "unclosed '<' at position 3 of --keys (write <lt> for a literal <)"},
      {"<<Enter>", 1, "unclosed '<' at position 1 of --keys (write <lt> for a literal <)"},
      {"a\xe2\x82\xac", 2,
       "character '\xe2\x82\xac' at position 2 of --keys is not in code page 437"},
      {"a\xc3", 2, "malformed UTF-8 at position 2 of --keys"},
  };
  for (const Case& c : cases) {
    try {
      ParseKeyScript(c.script);
      // Reached only when the parse did not throw; it records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "no error for " << c.script;
    } catch (const KeyScriptError& e) {
      EXPECT_EQ(e.position(), c.position) << c.script;
      EXPECT_EQ(std::string(e.what()), c.message) << c.script;
    }
  }
}

TEST(KeyScript, QueuedSwapRunsBetweenTheKeysAroundIt) {
  QueueKeyboard keyboard;
  int swaps = 0;
  QueueScript(ParseKeyScript("a<swap>b"), keyboard, [&] { ++swaps; });
  EXPECT_EQ(keyboard.Wait().ch, 'a');
  // The swap is still pending once 'a' is delivered; the Wait that fetches 'b' runs it first.
  EXPECT_EQ(swaps, 0);
  EXPECT_EQ(keyboard.Wait().ch, 'b');
  EXPECT_EQ(swaps, 1);
  // With the queue empty, Wait throws ProgramEnd instead of blocking.
  try {
    keyboard.Wait();
    ADD_FAILURE() << "a script that ran out must end the run";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kExitKeysRanOut);
  }
}

}  // namespace
}  // namespace trv::platform
