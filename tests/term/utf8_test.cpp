// The UTF-8 codec: each encoding back to its code point, and what a broken
// or unfinished character gives.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace trv::platform {
namespace {

TEST(Utf8Test, EncodesAndDecodesEveryLength) {
  for (char32_t cp : {U'A', U'\u00E9', U'\u2591', U'\U0001F600', U'\0', U'\u07FF', U'\uFFFF'}) {
    std::string bytes;
    AppendUtf8(bytes, cp);
    const Utf8Char c = DecodeUtf8(bytes + "x");
    EXPECT_EQ(c.status, Utf8Char::kComplete) << static_cast<unsigned>(cp);
    EXPECT_EQ(c.length, bytes.size()) << static_cast<unsigned>(cp);
    EXPECT_EQ(c.code_point, cp);
  }
}

TEST(Utf8Test, BrokenAndUnfinishedCharacters) {
  struct Case {
    std::string bytes;
    Utf8Char::Status status;
    std::size_t length;
  };
  const Case cases[] = {
      {"\x80", Utf8Char::kMalformed, 1},      // a continuation byte first
      {"\xC1\x81", Utf8Char::kMalformed, 1},  // C0, C1: never a lead byte
      {"\xF5\x80\x80\x80", Utf8Char::kMalformed, 1},
      {"\xFF", Utf8Char::kMalformed, 1},
      {"\xE2\x96"
       "A",
       Utf8Char::kMalformed, 2},  // dropped as far as it came
      {"\xC3"
       "A",
       Utf8Char::kMalformed, 1},
      {"\xE2\x96", Utf8Char::kIncomplete, 0},
      {"\xF0", Utf8Char::kIncomplete, 0},
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.status, c.status) << testing::PrintToString(c.bytes);
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace trv::platform
