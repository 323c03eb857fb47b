// BWINDOW: frames of the explode animation, border styles, titles, shadows
// and what DrawWindow does to its caller's variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/bwindow.h"
#include "console/rig.h"
#include "support/golden.h"

namespace trv::console {
namespace {

using namespace std::chrono_literals;

// FillScreen leaves nothing but blanks, so any cell with this character code must come from a
// shadow. The tests that count or rule out shadow cells depend on that.
constexpr std::uint8_t kShadow = 176;
constexpr std::uint8_t kFill = 0x4E;  // the screen under the windows

// Help page 1's window.
WindowArgs HelpPage1() {
  // Interior coordinates: rows 5-11 and columns 5-75, so h = 7 and w = 71. The border lies one
  // cell outside, on rows 4 and 12 and columns 4 and 76. Build new arguments for every draw,
  // because DrawWindow clears title, explode and shadow in the ones it is given.
  WindowArgs a;
  a.top = 5, a.left = 5, a.bottom = 11, a.right = 75;
  a.style = 2, a.fg = 15, a.bg = 0, a.explode = -1, a.shadow = -1, a.title_colour = 15;
  a.title = " HELP 1";
  return a;
}

// Foreground 14 on background 4 gives 4 x 16 + 14 = 0x4E, which is kFill, so the two must change
// together. An unusual colour also exposes blanks written by a window, which the character alone
// would not.
void FillScreen(Rig& rig) {
  rig.console.SetColors(14, 4);
  rig.console.ClearScreen();
}

// The cells on `row` from `first` to `last` as one string of characters.
std::string Chars(const Console& c, int row, int first, int last) {
  // Both ends are inclusive and columns count from 1. Attributes are lost here, so colour checks
  // have to compare whole cells instead.
  std::string out;
  for (int column = first; column <= last; ++column)
    out += static_cast<char>(c.cell(row, column).ch);
  return out;
}

// Every cell from (row, first) to (row, last) is `want`.
void ExpectRun(const Console& c, int row, int first, int last, ScreenCell want) {
  for (int column = first; column <= last; ++column) {
    EXPECT_EQ(c.cell(row, column), want) << "row " << row << " column " << column;
  }
}

// frames and screens run in parallel: screens[i] is the screen as it stood when frames[i] was
// reported.
struct Drawn {
  std::vector<WindowFrame> frames;
  std::vector<platform::Screen> screens;  // the cells after each frame
  int returned = 0;
};

// args is passed by reference so that the resets DrawWindow makes reach the test. The screen is
// stored by value inside the callback, since the next frame draws over it.
Drawn Draw(Rig& rig, WindowArgs& args) {
  Drawn d;
  d.returned = DrawWindow(rig.console, args, [&](const WindowFrame& f) {
    d.frames.push_back(f);
    d.screens.push_back(rig.console.cells());
  });
  return d;
}

// -------------------------------------------------------------- animation

struct ExplodeCase {
  const char* what;
  int top, left, bottom, right;
  int frames;
  WindowFrame first, second;
};

// The expected frames move out by one row and three columns a side, held at the final edges. Help
// page 1 starts at column 37 and needs 11 steps to reach 5 (37 - 33 = 4, held at 5), hence 12
// frames. A window of one cell or of zero width is a single frame.
TEST(Explode, FramesGrowFromTheCentre) {
  const ExplodeCase cases[] = {
      {"help page 1", 5, 5, 11, 75, 12, {7, 37, 9, 43}, {6, 34, 10, 46}},
      {"introduction", 4, 4, 18, 77, 13, {10, 38, 12, 43}, {9, 35, 13, 46}},
      {"single cell", 10, 40, 10, 40, 1, {10, 40, 10, 40}, {}},
      {"one row", 10, 30, 10, 50, 4, {10, 37, 10, 43}, {10, 34, 10, 46}},
      {"zero width", 10, 40, 12, 39, 1, {10, 40, 12, 39}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    WindowArgs args = HelpPage1();
    args.top = c.top, args.left = c.left, args.bottom = c.bottom, args.right = c.right;
    const Drawn d = Draw(rig, args);
    EXPECT_EQ(d.returned, c.frames);
    // This has to be an assertion that stops the test: front(), back() and frames[1] below would
    // read outside the vector if frames were missing.
    ASSERT_EQ(static_cast<int>(d.frames.size()), c.frames);
    EXPECT_EQ(d.frames.front(), c.first);
    // One-frame cases leave `second` empty, and there is no frames[1] to compare.
    if (c.frames > 1) {
      EXPECT_EQ(d.frames[1], c.second);
    }
    // Whatever the step size, the last frame must be exactly the requested interior, without
    // overshoot.
    EXPECT_EQ(d.frames.back(), (WindowFrame{c.top, c.left, c.bottom, c.right}));
  }
}

TEST(Explode, HelpPage1TitleFromTheSecondFrame) {
  Rig rig;
  FillScreen(rig);
  WindowArgs args = HelpPage1();
  const Drawn d = Draw(rig, args);
  // Stops here on a wrong count, since screens[0] and screens[1] are indexed below.
  ASSERT_EQ(d.screens.size(), 12u);
  // Frame 1: interior rows 7-9, columns 37-43, too narrow for the title.
  {
    const auto& s = d.screens[0];
    // The screen is a flat array of 80 cells a row, while rows and columns count from 1.
    auto at = [&](int row, int column) { return s[(row - 1) * 80 + (column - 1)]; };
    EXPECT_EQ(at(6, 36).ch, 201);
    EXPECT_EQ(at(6, 37).ch, 205);
    EXPECT_EQ(at(6, 44).ch, 187);
    EXPECT_EQ(at(8, 40), (ScreenCell{' ', 0x0F}));
    EXPECT_EQ(at(10, 36).ch, 200);
    EXPECT_EQ(at(11, 34), (ScreenCell{kShadow, 0x00}));  // bottom shadow row from l - 3
    EXPECT_EQ(at(11, 42), (ScreenCell{kShadow, 0x00}));  // ... to r - 1
    EXPECT_EQ(at(11, 43), (ScreenCell{' ', kFill}));
    EXPECT_EQ(at(7, 34), (ScreenCell{kShadow, 0x00}));
    EXPECT_EQ(at(6, 34), (ScreenCell{' ', kFill}));  // the strip starts on the second row
    // The title has 7 characters and needs an interior of 7 + 3 = 10 columns. This frame has 7,
    // the next one 13.
    for (int column = 36; column <= 44; ++column) EXPECT_NE(at(6, column).ch, '[');
  }
  // Frame 2: interior columns 34-46; "[" in column 34, the title from 35.
  {
    const auto& s = d.screens[1];
    std::string top;
    // Frame 2's interior begins on row 6, so its top border is row 5, at offset 4 x 80. Of the 13
    // interior columns, the title and its brackets take 9 and leave 4 line characters.
    for (int column = 33; column <= 47; ++column)
      top += static_cast<char>(s[4 * 80 + column - 1].ch);
    EXPECT_EQ(top, "\xC9[ HELP 1]\xCD\xCD\xCD\xCD\xBB");
  }
}

TEST(Explode, HelpPage1FinalCells) {
  Rig rig;
  FillScreen(rig);
  WindowArgs args = HelpPage1();
  DrawWindow(rig.console, args);
  const Console& c = rig.console;
  const ScreenCell shadow{kShadow, 0x00};
  EXPECT_EQ(c.cell(4, 4), (ScreenCell{201, 0x0F}));
  EXPECT_EQ(Chars(c, 4, 5, 13), "[ HELP 1]");
  // Title colour 15 on background 0 equals the window's own attribute, so this cannot tell a title
  // colour from a border colour. Title.FitsUpToWidthMinus3 covers that difference.
  for (int column = 5; column <= 13; ++column) EXPECT_EQ(c.cell(4, column).attr, 0x0F);
  ExpectRun(c, 4, 14, 75, ScreenCell{205, 0x0F});
  EXPECT_EQ(c.cell(4, 76), (ScreenCell{187, 0x0F}));
  for (int row = 5; row <= 11; ++row) {
    EXPECT_EQ(c.cell(row, 4), (ScreenCell{186, 0x0F}));
    ExpectRun(c, row, 5, 75, ScreenCell{' ', 0x0F});
    EXPECT_EQ(c.cell(row, 76), (ScreenCell{186, 0x0F}));
  }
  EXPECT_EQ(c.cell(12, 4), (ScreenCell{200, 0x0F}));
  ExpectRun(c, 12, 5, 75, ScreenCell{205, 0x0F});
  EXPECT_EQ(c.cell(12, 76), (ScreenCell{188, 0x0F}));
  // The shadow falls to the left and below. Its strip covers columns l - 3 and l - 2 on rows t to
  // b + 1, here columns 2-3 of rows 5-12; the bottom row b + 2 has w + 2 = 73 cells, columns 2-74.
  for (int row = 5; row <= 12; ++row) ExpectRun(c, row, 2, 3, shadow);
  ExpectRun(c, 13, 2, 74, shadow);
  // Nothing is left of the smaller frames: the whole screen is the golden.
  golden::ExpectGolden("help_page1_window", golden::RenderScreen(c.cells()));
}

// The animated and the direct picture must be identical, which holds only if later frames cover
// every border and shadow cell of the smaller ones.
TEST(Explode, ExplodeZeroDrawsTheFinalPictureAtOnce) {
  Rig grown, direct;
  FillScreen(grown);
  FillScreen(direct);
  WindowArgs a = HelpPage1();
  WindowArgs b = HelpPage1();
  b.explode = 0;
  DrawWindow(grown.console, a);
  const Drawn d = Draw(direct, b);
  EXPECT_EQ(d.returned, 1);
  EXPECT_EQ(d.frames, (std::vector<WindowFrame>{{5, 5, 11, 75}}));
  EXPECT_EQ(direct.console.cells(), grown.console.cells());
}

// ------------------------------------------------------------------ titles

struct TitleCase {
  // title_colour -1 leaves the title in the window's attribute; title_attr -1 marks a case in
  // which no title is drawn.
  const char* what;
  std::string title;
  int title_colour;
  std::string top;  // row 9, columns 9-30 (the whole top border)
  int title_attr;   // attribute of the title's first character
};

// Two brackets and at least one line character must fit beside the title: 17 + 2 + 1 = 20. A title
// of 18 would fill the border exactly and is left out whole, not cut. Colour 16 on background 1
// sets the blink bit: 0x80 + 0x10 = 0x90.
TEST(Title, FitsUpToWidthMinus3) {
  // Interior columns 10-29: w = 20.
  const std::string plain = "\xC9" + std::string(20, '\xCD') + "\xBB";
  const TitleCase cases[] = {
      {"w - 3 characters", std::string(17, 'T'), -1, "\xC9[" + std::string(17, 'T') + "]\xCD\xBB",
       0x1F},
      {"w - 2 characters", std::string(18, 'T'), -1, plain, -1},
      {"empty", "", 14, plain, -1},
      {"title colour", "AB", 14, "\xC9[AB]" + std::string(16, '\xCD') + "\xBB", 0x1E},
      {"title colour 16 blinks", "AB", 16, "\xC9[AB]" + std::string(16, '\xCD') + "\xBB", 0x90},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    FillScreen(rig);
    WindowArgs args;
    args.top = 10, args.left = 10, args.bottom = 12, args.right = 29;
    args.style = 2, args.fg = 15, args.bg = 1, args.title_colour = c.title_colour;
    args.title = c.title;
    DrawWindow(rig.console, args);
    EXPECT_EQ(Chars(rig.console, 9, 9, 30), c.top);
    // The brackets and border keep the window's attribute.
    for (int column = 9; column <= 30; ++column) {
      // The bracket stands in column 10, the first interior column, so the title text begins in
      // column 11.
      const bool title_text =
          c.title_attr >= 0 && column >= 11 && column < 11 + int(c.title.size());
      EXPECT_EQ(rig.console.cell(9, column).attr, title_text ? c.title_attr : 0x1F)
          << "column " << column;
    }
  }
}

// Widths grow by 6 a frame: 7, 13, 19, 25, 31, 37. The title is therefore absent through frame 5
// and present from frame 6 on.
TEST(Title, LongTitleAppearsFromTheFirstWideEnoughFrame) {
  Rig rig;
  WindowArgs args = HelpPage1();
  args.title = "Format New AIRPORT Disk/Directory";  // 33 characters: needs w >= 36
  const Drawn d = Draw(rig, args);
  for (std::size_t i = 0; i < d.frames.size(); ++i) {
    const auto& f = d.frames[i];
    const int w = f.right - f.left + 1;
    const auto& s = d.screens[i];
    // The top border is row f.top - 1, which makes the zero-based row f.top - 2. The bracket sits
    // in the first interior column.
    const bool shown = s[(f.top - 2) * 80 + (f.left - 1)].ch == '[';
    EXPECT_EQ(shown, w >= 36) << "frame " << i + 1 << " width " << w;
  }
}

// ----------------------------------------------------------------- shadows

TEST(Shadow, Attribute112IsBlackOnGrey) {
  Rig rig;
  FillScreen(rig);
  WindowArgs args = HelpPage1();
  // A shadow value of 112 is used as the attribute itself, 0x70, whereas -1 gives 0x00. The two
  // cells checked are the strip's first and the bottom row's last.
  args.explode = 0, args.shadow = 112;
  DrawWindow(rig.console, args);
  EXPECT_EQ(rig.console.cell(5, 2), (ScreenCell{kShadow, 0x70}));
  EXPECT_EQ(rig.console.cell(13, 74), (ScreenCell{kShadow, 0x70}));
}

TEST(Shadow, NoneLeavesTheCellsAround) {
  Rig rig;
  FillScreen(rig);
  WindowArgs args = HelpPage1();
  args.explode = 0, args.shadow = 0;
  DrawWindow(rig.console, args);
  for (const auto& cell : rig.console.cells()) EXPECT_NE(cell.ch, kShadow);
}

TEST(Shadow, Left2WrapsOntoTheRowAbove) {
  // The strip's columns -1 and 0 are columns 79 and 80 of the row above.
  Rig rig;
  FillScreen(rig);
  WindowArgs args;
  args.top = 5, args.left = 2, args.bottom = 10, args.right = 20, args.shadow = -1;
  DrawWindow(rig.console, args);
  const ScreenCell shadow{kShadow, 0x00};
  // The strip on rows 5-11 wraps to rows 4-10, and the first two cells of the bottom shadow row 12
  // wrap to row 11, so the run covers rows 4-11.
  for (int row = 4; row <= 11; ++row) ExpectRun(rig.console, row, 79, 80, shadow);
  EXPECT_EQ(rig.console.cell(3, 80), (ScreenCell{' ', kFill}));
  ExpectRun(rig.console, 12, 1, 19, shadow);  // w + 2 = 21 cells from column -1
  EXPECT_EQ(rig.console.cell(12, 20), (ScreenCell{' ', kFill}));
}

TEST(Shadow, Bottom24PutsTheShadowRowOffTheScreen) {
  Rig rig;
  FillScreen(rig);
  WindowArgs args;
  args.top = 20, args.left = 10, args.bottom = 24, args.right = 70, args.shadow = -1;
  DrawWindow(rig.console, args);
  int shadow_cells = 0;
  for (const auto& cell : rig.console.cells()) shadow_cells += cell.ch == kShadow;
  // The bottom shadow would be row 24 + 2 = 26. Its cells must vanish rather than reappear
  // elsewhere, so the total is counted over the whole screen.
  EXPECT_EQ(shadow_cells, 2 * 6);  // the strip of rows 20-25 only
  ExpectRun(rig.console, 25, 7, 8, ScreenCell{kShadow, 0x00});
  EXPECT_EQ(rig.console.cell(25, 9).ch, 200);
}

// ------------------------------------------------------------------ styles

TEST(Style, BorderCharacters) {
  struct StyleCase {
    int style;
    std::string top, middle, bottom;  // columns 9-13 of rows 9, 10, 12
  };
  const StyleCase cases[] = {
      {1, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC"},
      {3, "\xD6\xC4\xC4\xC4\xB7", "\xBA   \xBA", "\xD3\xC4\xC4\xC4\xBD"},
      {4, "\xD5\xCD\xCD\xCD\xB8", "\xB3   \xB3", "\xD4\xCD\xCD\xCD\xBE"},
      {5, "     ", "     ", "     "},
      {0, "     ", "     ", "     "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style);
    Rig rig;
    FillScreen(rig);
    WindowArgs args;
    args.top = 10, args.left = 10, args.bottom = 11, args.right = 12, args.style = c.style;
    DrawWindow(rig.console, args);
    EXPECT_EQ(Chars(rig.console, 9, 9, 13), c.top);
    EXPECT_EQ(Chars(rig.console, 10, 9, 13), c.middle);
    EXPECT_EQ(Chars(rig.console, 11, 9, 13), c.middle);
    EXPECT_EQ(Chars(rig.console, 12, 9, 13), c.bottom);
    // Styles 5 and 0 have a ring of blanks. The attribute shows that the ring is really drawn,
    // since untouched cells would still hold kFill.
    for (int row = 9; row <= 12; ++row) {
      for (int column = 9; column <= 13; ++column)
        EXPECT_EQ(rig.console.cell(row, column).attr, 0x0F);
    }
    // A shadow would cover this cell, as its bottom row would run from column 7 to 11 on row 13.
    // The check thus also shows that a shadow is off unless asked for.
    EXPECT_EQ(rig.console.cell(13, 9), (ScreenCell{' ', kFill}));
    EXPECT_EQ(rig.console.cell(10, 14), (ScreenCell{' ', kFill}));
  }
}

TEST(Style, ZeroDrawsAsFiveWithTheTitleInItsRing) {
  Rig zero, five;
  FillScreen(zero);
  FillScreen(five);
  WindowArgs a = HelpPage1();
  WindowArgs b = HelpPage1();
  a.style = 0;
  b.style = 5;
  DrawWindow(zero.console, a);
  DrawWindow(five.console, b);
  EXPECT_EQ(zero.console.cells(), five.console.cells());
  EXPECT_EQ(Chars(zero.console, 4, 4, 15), " [ HELP 1]  ");
  // Style 0 is replaced by 5 in the caller's own variable, unlike styles 1 to 5, which need no
  // change.
  EXPECT_EQ(a.style, 5);
}

TEST(Style, OutsideZeroToFiveDrawsOnlyTheShadow) {
  for (int style : {-1, 6, 99}) {
    SCOPED_TRACE(testing::Message() << "style " << style);
    Rig rig;
    FillScreen(rig);
    const auto before = rig.console.cells();
    WindowArgs args = HelpPage1();
    args.style = style;
    args.shadow = 0;
    // The animation still runs through its 12 frames, although no cell of the box or title is
    // written.
    EXPECT_EQ(DrawWindow(rig.console, args), 12);
    EXPECT_EQ(rig.console.cells(), before);
    // The first draw has cleared title, explode and shadow, so the arguments are rebuilt before
    // the second.
    args = HelpPage1();
    args.style = style;
    DrawWindow(rig.console, args);
    EXPECT_EQ(rig.console.cell(5, 2), (ScreenCell{kShadow, 0x00}));
    EXPECT_EQ(rig.console.cell(4, 4), (ScreenCell{' ', kFill}));
    // The title would begin here with its leading blank, so it is the attribute, not the
    // character, that proves no title was drawn.
    EXPECT_EQ(rig.console.cell(4, 6), (ScreenCell{' ', kFill}));
  }
}

// ------------------------------------------------------ the caller's side

TEST(Args, TitleExplodeShadowAreResetOnReturn) {
  // Title, explode and shadow last for one call: a caller that reuses its variables gets a plain
  // window unless it sets them again. Position, style 2 and title colour stay.
  Rig rig;
  WindowArgs args = HelpPage1();
  DrawWindow(rig.console, args);
  EXPECT_EQ(args.title, "");
  EXPECT_EQ(args.explode, 0);
  EXPECT_EQ(args.shadow, 0);
  EXPECT_EQ(args.style, 2);
  EXPECT_EQ(args.top, 5);
  EXPECT_EQ(args.right, 75);
  EXPECT_EQ(args.title_colour, 15);
}

TEST(Args, ConsoleAttributeAndTextPositionStay) {
  Rig rig;
  // SetColors keeps three bits of the background, so 15 becomes 7 and the attribute is 0x70. The
  // window's own colours must not replace it.
  rig.console.SetColors(0, 15);
  rig.console.ClearScreen();
  rig.console.MoveCursor(20, 33);
  WindowArgs args = HelpPage1();
  DrawWindow(rig.console, args);
  EXPECT_EQ(rig.console.attribute(), 0x70);
  EXPECT_EQ(rig.console.text_row(), 20);
  EXPECT_EQ(rig.console.text_column(), 33);
}

TEST(Args, PageOneShowsNothing) {
  Rig rig;
  FillScreen(rig);
  const auto before = rig.console.cells();
  WindowArgs args = HelpPage1();
  args.page = 1;
  DrawWindow(rig.console, args);
  EXPECT_EQ(rig.console.cells(), before);
}

// ------------------------------------------------------------------ pacing

// The cells a frame at interior (t, l, b, r) writes with a title of
// `title` characters (when it fits) and a shadow.
int FrameCells(const WindowFrame& f, int title) {
  // The title is counted on top of the border cells it covers, because those are written twice;
  // the brackets are not counted extra. The final help page frame comes to 9 x 73 + 7 + 2 x 8 + 73
  // = 753 cells.
  const int w = f.right - f.left + 1;
  const int h = f.bottom - f.top + 1;
  const int title_cells = title <= w - 3 ? title : 0;
  return (h + 2) * (w + 2) + title_cells + 2 * (h + 1) + (w + 2);
}

TEST(Pacing, AnExplodingWindowTakesItsCellsTime) {
  Rig paced(true);
  WindowArgs args = HelpPage1();
  const Drawn d = Draw(paced, args);
  int cells = 0;
  for (const auto& f : d.frames) cells += FrameCells(f, 7);
  const auto total = cells * kCellPace;
  // The clock may lag behind the full cost by less than one frame period, since a remainder that
  // small stays owed and is not slept.
  EXPECT_LE(paced.clock.Now(), total);
  EXPECT_GT(paced.clock.Now(), total - kFramePace);
  EXPECT_GE(paced.display.presented(), 2);

  Rig unpaced(false);
  // Draw has reset the arguments, so they are rebuilt here to make this an exploding window again.
  args = HelpPage1();
  DrawWindow(unpaced.console, args);
  EXPECT_EQ(unpaced.clock.Now(), 0ms);

  Rig no_wait(true);
  args = HelpPage1();
  args.no_wait = 1;
  DrawWindow(no_wait.console, args);
  EXPECT_EQ(no_wait.clock.Now(), 0ms);
}

}  // namespace
}  // namespace trv::console
