// The key decoder over byte strings: sequences whole, never letters; the
// lone Esc after its delay; sequences split across reads; UTF-8.
#include "platform/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trv::platform {
namespace {

using namespace std::chrono_literals;

DecodedInput K(std::uint8_t ch, std::uint8_t scan_code) { return {Key{ch, scan_code}}; }
DecodedInput X(std::uint8_t scan_code) { return {Key{0, scan_code}}; }
DecodedInput Act(HostAction action) { return {Key{}, action}; }

std::string Show(const std::vector<DecodedInput>& inputs) {
  std::string out;
  for (const auto& in : inputs) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%d,%02X,a%d) ", in.key.ch, in.key.scan,
                  static_cast<int>(in.action));
    out += buf;
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// All bytes in one read, then time runs out.
std::vector<DecodedInput> DecodeAll(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  decoder.Feed(bytes, 0ms, out);
  decoder.Expire(1s, out);
  EXPECT_FALSE(decoder.pending()) << Hex(bytes);
  return out;
}

struct Case {
  std::string bytes;
  std::vector<DecodedInput> want;
};

TEST(KeyDecoder, DecodesSequencesWholeAndKeysAsThePcReportsThem) {
  const std::vector<Case> cases = {
      {"a", {K('a', 0x1E)}},
      {"Y", {K('Y', 0x15)}},
      {"7", {K('7', 0x08)}},
      {" ", {K(' ', 0x39)}},
      {"\r", {K(13, 0x1C)}},
      {"\x7f", {K(8, 0x0E)}},
      {"\x08", {K(8, 0x0E)}},
      {"\t", {K(9, 0x0F)}},
      // Arrows in normal and application mode, and with modifiers: never C or D.
      {"\x1b[A", {X(0x48)}},
      {"\x1b[B", {X(0x50)}},
      {"\x1b[C", {X(0x4D)}},
      {"\x1b[D", {X(0x4B)}},
      {"\x1bOC", {X(0x4D)}},
      {"\x1bOD", {X(0x4B)}},
      {"\x1b[1;5C", {X(0x4D)}},
      {"\x1b[1;2D", {X(0x4B)}},
      {"\x1b[C\x1b[Dy", {X(0x4D), X(0x4B), K('y', 0x15)}},
      // Home/End in their xterm, vt220, rxvt and Linux forms.
      {"\x1b[H", {X(0x47)}},
      {"\x1b[F", {X(0x4F)}},
      {"\x1bOH", {X(0x47)}},
      {"\x1b[1~", {X(0x47)}},
      {"\x1b[4~", {X(0x4F)}},
      {"\x1b[7~", {X(0x47)}},
      {"\x1b[8~", {X(0x4F)}},
      {"\x1b[2~", {X(0x52)}},
      {"\x1b[3~", {X(0x53)}},
      {"\x1b[5~", {X(0x49)}},
      {"\x1b[6~", {X(0x51)}},
      {"\x1b[5;5~", {X(0x49)}},
      // F1-F12: xterm SS3 and CSI forms, vt220 tilde forms, the Linux console.
      {"\x1bOP", {X(0x3B)}},
      {"\x1bOS", {X(0x3E)}},
      {"\x1b[11~", {X(0x3B)}},
      {"\x1b[15~", {X(0x3F)}},
      {"\x1b[17~", {X(0x40)}},
      {"\x1b[21~", {X(0x44)}},
      {"\x1b[23~", {X(0x85)}},
      {"\x1b[24~", {X(0x86)}},
      {"\x1b[[A", {X(0x3B)}},
      {"\x1b[[E", {X(0x3F)}},
      {"\x1b[1;2P", {X(0x54)}},   // Shift-F1
      {"\x1b[15;5~", {X(0x62)}},  // Ctrl-F5
      // Ctrl-F4, the disk swap, in the forms terminals send.
      {"\x1b[1;5S", {Act(HostAction::kNextDisk)}},
      {"\x1b[14;5~", {Act(HostAction::kNextDisk)}},
      {"\x1bO5S", {Act(HostAction::kNextDisk)}},
      {"\x1b[14^", {Act(HostAction::kNextDisk)}},
      // Ctrl-C and Ctrl-Z are the host's.
      {"\x03", {Act(HostAction::kInterrupt)}},
      {"\x1a", {Act(HostAction::kSuspend)}},
      // Unknown sequences and reports are dropped whole.
      {"\x1b[200~", {}},
      {"\x1b[<0;10;5M", {}},
      {"\x1b[I", {}},
      {"\x1b[99~x", {K('x', 0x2D)}},
      // Alt-letter: character 0, the letter's scan code.
      {"\x1bx", {X(0x2D)}},
      // Esc Esc: the first is a lone Esc.
      {"\x1b\x1b[A", {K(27, 0x01), X(0x48)}},
      // UTF-8: CP437 where the character exists, else dropped.
      {"\xc3\xa9", {K(0x82, 0)}},
      {"\xc3\x87", {K(0x80, 0)}},
      {"\xe2\x95\x90", {K(0xCD, 0)}},
      {"\xe2\x82\xac", {}},  // the euro sign is not in CP437
      {"\xf0\x9f\x98\x80y", {K('y', 0x15)}},
      {"\xc3y", {K('y', 0x15)}},  // a broken sequence drops what came
      {"\xffy", {K('y', 0x15)}},
      // Keypad in application mode.
      {"\x1bOM", {K(13, 0x1C)}},
      {"\x1bOq", {K('1', 0x02)}},
  };
  for (const Case& c : cases) {
    auto got = DecodeAll(c.bytes);
    EXPECT_EQ(Show(got), Show(c.want)) << "bytes: " << Hex(c.bytes);
  }
}

TEST(KeyDecoder, LoneEscIsKnownOnlyAfterItsDelay) {
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  decoder.Feed("\x1b", 1000ms, out);
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(decoder.Deadline().has_value());
  EXPECT_EQ(*decoder.Deadline(), 1050ms);
  decoder.Expire(1049ms, out);
  EXPECT_TRUE(out.empty());
  decoder.Expire(1050ms, out);
  EXPECT_EQ(Show(out), Show({K(27, 0x01)}));
  EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(KeyDecoder, EscFollowedByKeysAfterTheDelayIsEscThenThoseKeys) {
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  decoder.Feed("\x1b", 0ms, out);
  decoder.Expire(60ms, out);
  decoder.Feed("[C", 70ms, out);  // typed by hand, not a sequence
  EXPECT_EQ(Show(out), Show({K(27, 0x01), K('[', 0x1A), K('C', 0x2E)}));
}

TEST(KeyDecoder, SequencesSplitAcrossReadsWaitForTheirRest) {
  const std::vector<std::vector<std::string>> splits = {
      {"\x1b", "[C"},
      {"\x1b[", "C"},
      {"\x1b[1;", "5C"},
      {"\x1b", "O", "C"},
  };
  for (const auto& parts : splits) {
    KeyDecoder decoder;
    std::vector<DecodedInput> out;
    std::string all;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      decoder.Feed(parts[i], std::chrono::milliseconds(10 * i), out);
      all += parts[i];
    }
    decoder.Expire(10s, out);
    EXPECT_EQ(Show(out), Show({X(0x4D)})) << Hex(all);
  }
  // UTF-8 split between reads.
  KeyDecoder decoder;
  std::vector<DecodedInput> out;
  decoder.Feed("\xc3", 0ms, out);
  EXPECT_TRUE(out.empty());
  decoder.Feed("\xa9", 1ms, out);
  EXPECT_EQ(Show(out), Show({K(0x82, 0)}));
}

TEST(KeyDecoder, ScanCodesOfTheUsLayout) {
  EXPECT_EQ(ScanCodeOf('q'), 0x10);
  EXPECT_EQ(ScanCodeOf('Q'), 0x10);
  EXPECT_EQ(ScanCodeOf('m'), 0x32);
  EXPECT_EQ(ScanCodeOf('/'), 0x35);
  EXPECT_EQ(ScanCodeOf('!'), 0x02);
  EXPECT_EQ(ScanCodeOf(0x80), 0);
}

}  // namespace
}  // namespace trv::platform
