// The screen writer's bytes decoded by libvterm: after every update the
// terminal shows each cell's glyph and colours (a blank's foreground aside),
// in every colour mode, with and without erasing in the background colour
// and tabs,
// through screens that change a little, a lot, by rectangles, by blink, and
// after someone else wrote to the terminal.
#include <vterm.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/cga_palette.h"
#include "platform/cp437.h"
#include "platform/term/screen_writer.h"

namespace trv::platform::term {
namespace {

// libvterm with the terminal's modes as the program sets them.
class Vterm {
 public:
  Vterm() : vt_(vterm_new(26, 80)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    Write("\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J");
  }
  ~Vterm() { vterm_free(vt_); }
  Vterm(const Vterm&) = delete;
  Vterm& operator=(const Vterm&) = delete;
  void Write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // The first differences between what libvterm shows and `want`.
  std::string Diff(const Screen& want, bool blink_lit, ColorMode mode) const {
    std::string out;
    for (int i = 0; i < kCells; ++i) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{i / kColumns, i % kColumns}, &cell);
      ScreenWriter::Glyph w = ShownGlyph(want[i], blink_lit, mode);
      char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      bool ok = got == w.ch && Color(cell.bg, false, mode) == w.bg &&
                (w.fg < 0 || Color(cell.fg, cell.attrs.bold, mode) == w.fg);
      if (mode == ColorMode::kMonochrome) {
        // No colour at all: the terminal's own, bold and reverse video.
        const int reverse = static_cast<int>(cell.attrs.reverse);
        const int bold = static_cast<int>(cell.attrs.bold);
        ok = got == w.ch && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) &&
             VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && reverse == w.bg && (w.fg < 0 || bold == w.fg);
      }
      if (!ok && out.size() < 400) {
        out += "cell " + std::to_string(i) + " (ch " + std::to_string(want[i].ch) + " attr " +
               std::to_string(want[i].attr) + ") shows U+" + std::to_string(got) + " fg " +
               std::to_string(Color(cell.fg, cell.attrs.bold, mode)) + " bg " +
               std::to_string(Color(cell.bg, false, mode)) + "\n";
      }
    }
    return out;
  }

 private:
  // The CGA colour a libvterm colour stands for; -1 for none.
  static int Color(VTermColor c, bool bold, ColorMode mode) {
    if (VTERM_COLOR_IS_RGB(&c)) {
      std::uint32_t rgb = (std::uint32_t{c.rgb.red} << 16) | (c.rgb.green << 8) | c.rgb.blue;
      for (int cga = 0; cga < 16; ++cga) {
        if (kCgaRgb[cga] == rgb) return cga;
      }
      return -1;
    }
    if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
    int ansi = c.indexed.idx + (mode == ColorMode::kEight && bold ? 8 : 0);
    for (int cga = 0; cga < 16; ++cga) {
      if (CgaToAnsi(cga) == ansi) return cga;
    }
    return -1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
};

// A screen of random cells; `blank_share` of them blanks (bytes 0, 32, 255).
Screen RandomScreen(std::mt19937& random, int blank_share_percent) {
  Screen s;
  for (ScreenCell& cell : s) {
    static constexpr std::uint8_t kBlanks[] = {0, ' ', 0xFF};
    static constexpr std::uint8_t kGlyphs[] = {'A', 'z', 0xB0, 0xB1, 0xBA, 0xC9, 0xCD, 0xDB, 0x01};
    cell.ch = static_cast<int>(random() % 100) < blank_share_percent ? kBlanks[random() % 3]
                                                                     : kGlyphs[random() % 9];
    cell.attr = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 0x1F);
  }
  return s;
}

// A step: the next screen from the one before; `forget` when someone else
// wrote to the terminal before it.
struct Step {
  std::function<void(Screen&, std::mt19937&)> change;
  bool blink_lit = true;
  bool someone_else_wrote = false;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// `extras`: the terminal erases in the background colour and has tabs
// every 8 columns.
void RunCase(const Case& c, ColorMode mode, bool extras) {
  SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(static_cast<int>(mode)) +
               (extras ? " with ECH and tabs" : " without ECH and tabs"));
  std::mt19937 random(7);
  Vterm vt;
  ScreenWriter writer(mode, extras, extras);
  Screen screen{};
  for (std::size_t n = 0; n < c.steps.size(); ++n) {
    const Step& step = c.steps[n];
    step.change(screen, random);
    if (step.someone_else_wrote) {
      vt.Write("\x1b[26;1H\x1b[0;90;1;4mstatus\x1b[0m\x1b[K\x1b[7;3H");
      writer.ForgetTerminalState();
    }
    vt.Write(writer.Update(screen, step.blink_lit));
    ASSERT_EQ(vt.Diff(screen, step.blink_lit, mode), "") << "after step " << n;
  }
}

// Random rectangles of one cell each drawn over the screen, as windows are.
void Rectangles(Screen& s, std::mt19937& random) {
  int top = static_cast<int>(random() % 20), left = static_cast<int>(random() % 70);
  int bottom = top + 1 + static_cast<int>(random() % 4),
      right = left + 2 + static_cast<int>(random() % 9);
  auto attr = static_cast<std::uint8_t>(random() % 128);
  for (int r = top; r <= bottom; ++r) {
    for (int col = left; col <= right; ++col) {
      bool edge = r == top || r == bottom || col == left || col == right;
      s[r * kColumns + col] = ScreenCell{static_cast<std::uint8_t>(edge ? 0xCD : ' '), attr};
    }
  }
}

void FewCells(Screen& s, std::mt19937& random) {
  Screen other = RandomScreen(random, 40);
  for (int n = 0; n < 30; ++n) {
    int i = static_cast<int>(random() % kCells);
    s[i] = other[i];
  }
}

// Every eighth cell from a start, as the screen wipe blanks them.
void Stripes(Screen& s, std::mt19937& random) {
  int start = static_cast<int>(random() % 8);
  for (int i = start; i < kCells; i += 8) s[i] = ScreenCell{' ', 0x0F};
}

std::vector<Case> Cases() {
  auto whole = [](Screen& s, std::mt19937& random) { s = RandomScreen(random, 50); };
  auto mostly_blank = [](Screen& s, std::mt19937& random) { s = RandomScreen(random, 95); };
  auto none = [](Screen&, std::mt19937&) {};
  std::vector<Case> cases = {
      {"whole screens", {{whole}, {whole}, {mostly_blank}, {whole}}},
      {"a few cells at a time", {{whole}, {FewCells}, {FewCells}, {FewCells}, {FewCells}}},
      {"rectangles", {{mostly_blank}, {Rectangles}, {Rectangles}, {Rectangles}, {Rectangles}}},
      {"stripes", {{whole}, {Stripes}, {Stripes}, {Stripes}, {Stripes}, {Stripes}}},
      {"blink phases", {{whole}, {none, false}, {none, true}, {FewCells, false}, {none, true}}},
      {"someone else wrote",
       {{whole}, {FewCells, true, true}, {Rectangles, true, true}, {none, true, true}}},
  };
  return cases;
}

TEST(ScreenWriter, TerminalShowsEveryCellInEveryMode) {
  for (const Case& c : Cases()) {
    for (ColorMode mode :
         {ColorMode::kSixteen, ColorMode::kEight, ColorMode::kTrueColor, ColorMode::kMonochrome}) {
      for (bool extras : {false, true}) RunCase(c, mode, extras);
    }
  }
}

TEST(ScreenWriter, SendsNothingWhenNothingVisibleChanged) {
  std::mt19937 random(3);
  Screen screen = RandomScreen(random, 50);
  for (ScreenCell& cell : screen) cell.attr &= 0x7F;
  ScreenWriter writer(ColorMode::kSixteen);
  EXPECT_NE(writer.Update(screen, true), "");
  EXPECT_EQ(writer.Update(screen, true), "");
  // A blank's foreground, and a blinking blank's phase, show nowhere.
  for (ScreenCell& cell : screen) {
    if (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) {
      cell.attr = static_cast<std::uint8_t>((cell.attr & 0x70) | 0x80 | ((cell.attr + 3) & 15));
    }
  }
  EXPECT_EQ(writer.Update(screen, true), "");
  EXPECT_EQ(writer.Update(screen, false), "");
}

TEST(ScreenWriter, ShortGapsAreSentAgainAndColoursOnlyWhereTheyChange) {
  // Two words on a row, one blank apart, in the colours already set: the
  // blank is sent again instead of a cursor movement, no second SGR.
  Screen screen{};
  for (ScreenCell& cell : screen) cell = ScreenCell{' ', 0x1F};
  ScreenWriter writer(ColorMode::kSixteen);
  writer.Update(screen, true);
  const std::string words = "Press Any";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != ' ')
      screen[5 * kColumns + 10 + static_cast<int>(i)].ch = static_cast<std::uint8_t>(words[i]);
  }
  EXPECT_EQ(writer.Update(screen, true), "\x1b[6;11H\x1b[97mPress Any");
  // Only the foreground changes: only the foreground is set.
  screen[5 * kColumns + 10].attr = 0x1E;
  EXPECT_EQ(writer.Update(screen, true), "\x1b[9D\x1b[93mP");
}

// Without colours: what each attribute becomes, and no colour is ever set.
TEST(ScreenWriter, MonochromeMapsAttributesToBoldAndReverseVideo) {
  struct MonoCase {
    std::uint8_t ch, attr;
    bool blink_lit;
    ScreenWriter::Glyph want;  // ch, bold, reverse
  };
  const MonoCase cases[] = {
      {'D', 0x70, true, {U'D', 0, 1}},    // black on grey: the menus' highlighted lines
      {' ', 0x70, true, {U' ', -1, 1}},   // the blanks between their words too
      {'a', 0x07, true, {U'a', 0, 0}},    // grey on black
      {'a', 0x0F, true, {U'a', 1, 0}},    // white on black: bright is bold
      {'a', 0x1F, true, {U'a', 1, 0}},    // white on blue: the background is darker
      {'a', 0x4E, true, {U'a', 1, 0}},    // yellow on red
      {'a', 0x78, true, {U'a', 1, 1}},    // dark grey on grey: reverse and bold
      {'X', 0x00, true, {U' ', -1, 0}},   // black on black stays invisible
      {'X', 0x77, true, {U' ', -1, 0}},   // as does any glyph on its own colour
      {'a', 0x8F, true, {U'a', 1, 0}},    // blinking, lit
      {'a', 0x8F, false, {U' ', -1, 0}},  // blinking, dark: the background only
  };
  for (const MonoCase& c : cases) {
    SCOPED_TRACE("ch " + std::to_string(c.ch) + " attr " + std::to_string(c.attr));
    ScreenWriter::Glyph got = ShownGlyph({c.ch, c.attr}, c.blink_lit, ColorMode::kMonochrome);
    EXPECT_EQ(got.ch, c.want.ch);
    EXPECT_EQ(got.fg, c.want.fg);
    EXPECT_EQ(got.bg, c.want.bg);
  }

  // Every SGR the writer sends over changing screens: plain, bold, reverse.
  std::mt19937 random(11);
  for (bool extras : {false, true}) {
    ScreenWriter writer(ColorMode::kMonochrome, extras, extras);
    std::string bytes;
    for (int n = 0; n < 6; ++n) {
      Screen screen = RandomScreen(random, 40);
      bytes += writer.Update(screen, n % 2 == 0);
    }
    std::regex sgr("\x1b\\[([0-9;]*)m");
    int count = 0;
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), sgr), end; it != end; ++it, ++count) {
      std::string params = (*it)[1];
      EXPECT_TRUE(std::regex_match(params, std::regex("((0|1|7|22|27);?)+"))) << params;
    }
    EXPECT_GT(count, 10);
  }
}

TEST(ScreenWriter, SparseBlanksOverABlankRunAreOneErase) {
  // The screen wipe's last pass: every eighth cell of a row that is blank
  // otherwise. Where the terminal erases in the background colour, one ECH
  // to the row's end is shorter than a move and a blank for each of them.
  Screen screen{};
  for (ScreenCell& cell : screen) cell = ScreenCell{' ', 0x1F};
  for (int column = 20; column < kColumns; column += 8) screen[5 * kColumns + column].ch = 0xDB;
  ScreenWriter writer(ColorMode::kSixteen, true, true);
  writer.Update(screen, true);
  for (int column = 20; column < kColumns; column += 8) screen[5 * kColumns + column].ch = ' ';
  EXPECT_EQ(writer.Update(screen, true), "\x1b[6;21H\x1b[60X");
}

}  // namespace
}  // namespace trv::platform::term
