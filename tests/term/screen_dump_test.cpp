// The screen dump's JSON form as DESIGN gives it, and the SVG picture's cells.
#include "platform/dump/screen_dump.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/cp437.h"

namespace trv::platform {
namespace {

Screen Sample() {
  Screen s{};
  s[0] = {0xC9, 0x0F};         // ╔ white on black
  s[1] = {'A', 0x70};          // black on grey
  s[79] = {'"', 0x8F};         // blinking white
  s[80] = {0x82, 0x1E};        // é yellow on blue
  s[1999] = {0x00, 0x07};      // NUL shows as a blank
  return s;
}

TEST(ScreenDump, JsonHasTheDesignedFields) {
  std::string json = ScreenJson(Sample(), 24, 40);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(json, m, std::regex(R"re("chars": \[\s*"([0-9A-F]{160})")re")));
  EXPECT_EQ(m[1].str().substr(0, 6), "C94120");
  EXPECT_EQ(m[1].str().substr(158), "22");
  ASSERT_TRUE(std::regex_search(json, m, std::regex(R"re("attrs": \[\s*"([0-9A-F]{160})")re")));
  EXPECT_EQ(m[1].str().substr(0, 4), "0F70");
  EXPECT_EQ(m[1].str().substr(158), "8F");
  // 25 strings of each kind.
  for (const char* key : {"chars", "attrs"}) {
    std::regex block(std::string("\"") + key + R"re(": \[((\s*"[0-9A-F]{160}",?){25})\s*\])re");
    EXPECT_TRUE(std::regex_search(json, block)) << key;
  }
  EXPECT_NE(json.find("\"text\": [\n    \"\xe2\x95\x94" "A"), std::string::npos);
  EXPECT_NE(json.find("\\\"\",\n    \"\xc3\xa9 "), std::string::npos);  // the quote escaped
  EXPECT_NE(json.find("\"cursor\": [24, 40]"), std::string::npos);
  // Row 25 ends in the NUL cell, shown as a blank; its hex stays 00.
  std::string last_row;
  for (int i = 0; i < 79; ++i) last_row += "20";
  EXPECT_NE(json.find("\"" + last_row + "00\""), std::string::npos);
}

TEST(ScreenDump, SvgDrawsCellsInTheirCgaColours) {
  std::string svg = ScreenSvg(Sample());
  EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"500\""),
            std::string::npos);
  // The grey background run of cell 2, and é in yellow on the blue of row 2.
  EXPECT_NE(svg.find("<rect x=\"10\" y=\"0\" width=\"10\" height=\"20\" fill=\"#AAAAAA\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"20\" width=\"10\" height=\"20\" fill=\"#0000AA\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"0\" y=\"35\" fill=\"#FFFF55\">\xc3\xa9</text>"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"0\" y=\"15\" fill=\"#FFFFFF\">\xe2\x95\x94</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"10\" y=\"15\" fill=\"#000000\">A</text>"), std::string::npos);
  EXPECT_NE(svg.find("monospace"), std::string::npos);
}

TEST(Cp437, TableRoundTripsTheUpperHalfAndKnowsItsGlyphs) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    auto back = UnicodeToCp437(kCp437ToUnicode[byte]);
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
  EXPECT_EQ(Cp437Utf8(0xB0), "\xe2\x96\x91");  // ░
  EXPECT_EQ(Cp437Utf8(0xDB), "\xe2\x96\x88");  // █
  EXPECT_EQ(Cp437Utf8(0x01), "\xe2\x98\xba");  // ☺
  EXPECT_FALSE(UnicodeToCp437(U'\u20AC').has_value());
}

}  // namespace
}  // namespace trv::platform
