// The screen dump's JSON form as DESIGN gives it, and the SVG picture's cells.
#include "platform/dump/screen_dump.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/cp437.h"

namespace trv::platform {
namespace {

Screen Sample() {
  Screen s{};
  s[0] = {0xC9, 0x0F};     // ╔ white on black
  s[1] = {'A', 0x70};      // black on grey
  s[79] = {'"', 0x8F};     // blinking white
  s[80] = {0x82, 0x1E};    // é yellow on blue
  s[1999] = {0x00, 0x07};  // NUL shows as a blank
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
  EXPECT_NE(json.find("\"text\": [\n    \"\xe2\x95\x94"
                      "A"),
            std::string::npos);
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
  // The blinking quote is drawn lit, in its own run at the end of row 1.
  EXPECT_NE(svg.find("<text x=\"790\" y=\"15\" fill=\"#FFFFFF\">\"</text>"), std::string::npos);
  EXPECT_NE(svg.find("monospace"), std::string::npos);
  EXPECT_NE(svg.find("xml:space=\"preserve\""), std::string::npos);
}

TEST(ScreenDump, SvgTextIsOneElementPerRunOfOneColourOnTheGrid) {
  Screen s{};
  const std::string row_text = "  Do you <want> & more";
  for (std::size_t i = 0; i < row_text.size(); ++i) {
    s[80 * 3 + i] = {static_cast<std::uint8_t>(row_text[i]), 0x07};
  }
  s[80 * 3 + 6] = {'X', 0x00};   // black on black: invisible, a blank in the run
  s[80 * 3 + 20] = {'r', 0x0E};  // another colour ends the run
  s[80 * 3 + 21] = {'e', 0x0E};
  std::string svg = ScreenSvg(s);
  EXPECT_NE(svg.find("<title>TRVINS7 screen: Do y u &lt;want&gt; &amp; more</title>"),
            std::string::npos)
      << svg.substr(0, 400);
  // Every character at its own cell's x, the row's baseline, the first run
  // from its first glyph to its last glyph of that colour.
  std::string xs;
  for (int column = 2; column <= 19; ++column) {
    xs += (xs.empty() ? "" : " ") + std::to_string(column * 10);
  }
  EXPECT_NE(svg.find("<text x=\"" + xs +
                     "\" y=\"75\" fill=\"#AAAAAA\">Do y u &lt;want&gt; &amp; mo</text>"),
            std::string::npos);
  EXPECT_NE(svg.find("<text x=\"200 210\" y=\"75\" fill=\"#FFFF55\">re</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">X<"), std::string::npos);
  std::size_t texts = 0;
  for (auto at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    ++texts;
  }
  EXPECT_EQ(texts, 2u);
  // A screen without words is titled all the same.
  EXPECT_NE(ScreenSvg(Screen{}).find("<title>TRVINS7 screen</title>"), std::string::npos);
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
