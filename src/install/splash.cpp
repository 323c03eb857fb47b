// The splash screen: a framed block-letter banner with "Press Any Key", a
// wipe, then a second banner in two frames with the tune. Our own artwork.
#include <array>
#include <string>
#include <string_view>

#include "console/wipe_screen.h"
#include "install/trvins7.h"
#include "platform/cp437.h"
#include "platform/utf8.h"
#include "services/sound.h"

namespace trv::install {

namespace {

// The artwork is written here in the glyphs the PC shows for its code page
// 437 bytes: frame and banner of 72 characters, from 186 (double vertical
// bar), 177 (medium shade), 179 (single bar), 176 (light shade), 219 (full
// block), 220 (lower half) and 223 (upper half), after two blanks.
constexpr std::string_view kFrameLine =
    "  ║▒▒│░▒│▒▒░│░▒│▒░░│▒▒│░▒│▒▒░│░▒│▒░░│▒▒│░▒│▒▒░│░▒│▒░░│▒▒│░▒│▒▒░│░▒│▒░░│║";

constexpr std::array<std::string_view, 6> kFirstBanner = {
    "  ║▒▒▄▄▄▄▄▄▄▄▒│▒▒▒▄▄▄▄▒▒▒│▒▄▄▄▄▄▄▄▒▒│▒▄▄▒▒▒▒▒▄▄▒│▒▄▄▄▄▄▄▄▄▒│▒▄▄▒▒▒▒▄▄▒▒║",
    "  ║▒▒▀▀▀██▀▀▀▒│▒▄██▀▀██▄▒│▒██▀▀▀▀██▒│▒██▒▒▒▒▒██▒│▒██▀▀▀▀▀▀▒│▒███▄▒▒██▒▒║",
    "  ║▒▒▒▒▒██▒▒▒▒│▒██▒▒▒▒██▒│▒██▄▄▄▄█▀▒│▒▀██▒▒▒██▀▒│▒██▄▄▄▄▒▒▒│▒██▒█▄▒██▒▒║",
    "  ║▒▒▒▒▒██▒▒▒▒│▒████████▒│▒██▀▀██▄▒▒│▒▒▀██▄██▀▒▒│▒██▀▀▀▀▒▒▒│▒██▒▒█▄██▒▒║",
    "  ║▒▒▒▒▒██▒▒▒▒│▒██▒▒▒▒██▒│▒██▒▒▒▀██▒│▒▒▒▀███▀▒▒▒│▒██▄▄▄▄▄▄▒│▒██▒▒▒▀██▒▒║",
    "  ║▒▒▒▒▒▀▀▒▒▒▒│▒▀▀▒▒▒▒▀▀▒│▒▀▀▒▒▒▒▀▀▒│▒▒▒▒▀▀▀▒▒▒▒│▒▀▀▀▀▀▀▀▀▒│▒▀▀▒▒▒▒▀▀▒▒║",
};

// The second banner: 66 characters, letters of 219 with a 176 edge, and two
// double rules of 205, 60 long after two blanks, on its second and sixth
// rows. The first frame shows the upper rule whole and the strokes cutting
// through the lower one; the second frame the other way round, so the
// letters seem to weave through the rules.
constexpr std::array<std::string_view, 7> kSecondBanner = {
    "  ████████░  ██████░  ███████░  ██░    ██░ ████████░ ██░   ██░    ",
    "",  // upper rule
    "     ██░    ██░   ██░ ██░   ██░  ██░  ██░  ██░       ████░ ██░    ",
    "     ██░    ████████░ ███████░   ██░  ██░  ██████░   ██░██░██░    ",
    "     ██░    ██░   ██░ ██░ ██░     ██░██░   ██░       ██░ ████░    ",
    "",  // lower rule
    "     ██░    ██░   ██░ ██░   ██░    ███░    ████████░ ██░   ██░    ",
};
constexpr std::string_view kRule =
    "  ════════════════════════════════════════════════════════════    ";
constexpr std::string_view kUpperRuleCut =
    "  ═══██░════██░═══██░═██░═══██░═██░════██░═██░═══════███░══██░    ";
constexpr std::string_view kLowerRuleCut =
    "  ═══██░════██░═══██░═██░══██░════█████░═══██░═══════██░══███░    ";

constexpr char kTune[] = "T240 o2 L4 E L6 G L2 G L6 F L6 E L6 D L2 EFF#G";

// The code page 437 bytes of a line written in its glyphs (UTF-8).
std::string Cp437(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const platform::Utf8Char c = platform::DecodeUtf8(utf8.substr(i));
    if (c.status != platform::Utf8Char::kComplete) {
      bytes += '?';
      i += c.status == platform::Utf8Char::kMalformed ? c.length : utf8.size() - i;
      continue;
    }
    bytes += static_cast<char>(platform::UnicodeToCp437(c.code_point).value_or('?'));
    i += c.length;
  }
  return bytes;
}

// Rows 10 to 16: frame 1 has the upper rule whole, frame 2 the lower one.
void DrawSecondBanner(console::Console& console, int frame) {
  for (int i = 0; i < 7; ++i) {
    std::string_view row = kSecondBanner[i];
    if (i == 1) row = frame == 1 ? kRule : kUpperRuleCut;
    if (i == 5) row = frame == 1 ? kLowerRuleCut : kRule;
    console.CenterLine(10 + i, Cp437(row));
  }
}

}  // namespace

void ShowSplash(Installer& installer) {
  console::Console& console = installer.console;
  console.SetColors(15, 0);
  console.ClearScreen();
  const std::uint8_t wipe_attr = console::Console::MakeAttribute(15, 0);

  const std::string frame_line = Cp437(kFrameLine);
  for (int row : {8, 9, 10}) console.CenterLine(row, frame_line);
  for (int i = 0; i < 6; ++i) console.CenterLine(11 + i, Cp437(kFirstBanner[i]));
  for (int row : {17, 19}) console.CenterLine(row, frame_line);
  console.CenterLine(23, "Press Any Key");
  console.WaitAnyKey();

  console::WipeScreen(console, wipe_attr);
  DrawSecondBanner(console, 1);
  services::DelaySeconds(installer.clock, 1);
  console::WipeScreen(console, wipe_attr);
  DrawSecondBanner(console, 2);
  installer.sound.PlayTune(kTune);
  services::DelaySeconds(installer.clock, 3);
}

}  // namespace trv::install
