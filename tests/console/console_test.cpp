// The console: colours, centred lines, direct cell writes, key waits, the
// fatal stop for bad positions and colours, and the retrace pacing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/rig.h"
#include "core/ending.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/headless/headless_display.h"
#include "platform/keys/queue_keyboard.h"
#include "support/golden.h"

namespace trv::console {
namespace {

using platform::Key;
using namespace std::chrono_literals;

// Foreground 14 on background 4, the colours the tests set before clearing: 4 x 16 + 14 = 0x4E.
// The expected blanks depend on this match.
constexpr std::uint8_t kFill = 0x4E;  // a background that no case writes

// ---------------------------------------------------------------- colours

struct ColourCase {
  int fg, bg;
  int set_colors;      // SetColors' attribute
  int make_attribute;  // MakeAttribute's result
};

// Foregrounds 16-31 set the blink bit: 31 on 1 is 0x80 + 0x10 + 0x0F = 0x9F. SetColors keeps only
// the low three bits of the background, MakeAttribute all four, so 0 on 15 gives 0x70 from one and
// 0xF0 from the other.
TEST(Colours, SetColorsAndMakeAttribute) {
  const ColourCase cases[] = {
      {15, 0, 0x0F, 0x0F}, {0, 15, 0x70, 0xF0}, {31, 0, 0x8F, 0x8F},
      {7, 0, 0x07, 0x07},  {31, 1, 0x9F, 0x9F}, {0, 7, 0x70, 0x70},
      {16, 8, 0x80, 0x80}, {14, 9, 0x1E, 0x9E}, {0, 0, 0x00, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fg " << c.fg << " bg " << c.bg);
    Rig rig;
    rig.console.SetColors(c.fg, c.bg);
    EXPECT_EQ(rig.console.attribute(), c.set_colors);
    EXPECT_EQ(Console::MakeAttribute(c.fg, c.bg), c.make_attribute);
  }
}

// Colours apply to later output; cells already on the screen keep their attributes.
TEST(Colours, SetColorsLeavesTheScreen) {
  Rig rig;
  rig.console.ClearScreen();
  const auto before = rig.console.cells();
  rig.console.SetColors(0, 15);
  EXPECT_EQ(rig.console.cells(), before);
}

// Text in other colours and a moved position come first, so that the clear has something to undo
// in each respect.
TEST(Colours, ClearScreenFillsAllRowsAndHomesTheTextPosition) {
  Rig rig;
  rig.console.SetColors(0, 15);
  rig.console.ClearScreen();
  rig.console.MoveCursor(12, 30);
  rig.console.PutText("junk");
  rig.console.SetColors(7, 0);
  rig.console.ClearScreen();
  // An assertion stops at the first wrong cell instead of reporting up to 2,000 of them.
  for (const auto& cell : rig.console.cells()) ASSERT_EQ(cell, (ScreenCell{' ', 0x07}));
  EXPECT_EQ(rig.console.text_row(), 1);
  EXPECT_EQ(rig.console.text_column(), 1);
}

// ---------------------------------------------------------- centred lines

// The screen in kFill, then SetColors(15, 0) and CenterLine of `length`
// blanks-or-letters on row 12: exactly columns first..last change.
struct CentreCase {
  std::string text;
  // Both columns are inclusive, and blanks in the text count as written cells.
  int first, last;
};

// The first column is (80 - length) / 2 rounded down: 13 characters give 33.5, so 33, and the last
// is 33 + 13 - 1 = 45. Length 78 starts in column 1 and is the longest that fits this rule.
TEST(CenterLine, ColumnsFollowIntOfHalfTheRest) {
  const CentreCase cases[] = {
      {"More Help Y-N", 33, 45},
      {" Any Key ", 35, 43},
      {std::string(50, ' '), 15, 64},
      {std::string(68, 'x'), 6, 73},
      {std::string(69, 'x'), 5, 73},
      {std::string(72, 'x'), 4, 75},
      {std::string(78, 'x'), 1, 78},
      {"Y", 39, 39},
      {"YN", 39, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.text.size());
    Rig rig;
    rig.console.SetColors(14, 4);
    rig.console.ClearScreen();
    rig.console.SetColors(15, 0);
    rig.console.CenterLine(12, c.text);
    // The whole screen is compared, so a stray write on another row fails as well. Blanks of the
    // text are told from the background by attribute 0x0F against kFill.
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const bool inside = row == 12 && column >= c.first && column <= c.last;
        const ScreenCell want =
            inside ? ScreenCell{static_cast<std::uint8_t>(c.text[column - c.first]), 0x0F}
                   : ScreenCell{' ', kFill};
        ASSERT_EQ(rig.console.cell(row, column), want) << "row " << row << " column " << column;
      }
    }
    EXPECT_EQ(rig.console.text_row(), 12);
    // The position ends just after the text, as with ordinary output, and not at the start of the
    // next row.
    EXPECT_EQ(rig.console.text_column(), c.last + 1);
  }
}

// The same rule with length 0 gives (80 - 0) / 2 = 40. The move takes place even though there is
// nothing to write.
TEST(CenterLine, EmptyStringOnlyMovesTheTextPositionToColumn40) {
  Rig rig;
  rig.console.ClearScreen();
  const auto before = rig.console.cells();
  rig.console.CenterLine(7, "");
  EXPECT_EQ(rig.console.cells(), before);
  EXPECT_EQ(rig.console.text_row(), 7);
  EXPECT_EQ(rig.console.text_column(), 40);
}

// ------------------------------------------------------ the fatal stop

struct IllegalCase {
  const char* what;
  std::function<void(Console&)> call;
};

TEST(IllegalFunctionCall, OutOfRangePositionsColoursAndLengths) {
  // From 79 characters on, the centring rule yields a column below 1: (80 - 79) / 2 rounds down to
  // 0. An empty text does not excuse a bad row, as the last case shows.
  const IllegalCase cases[] = {
      {"SetColors(32, 0)", [](Console& c) { c.SetColors(32, 0); }},
      {"SetColors(0, 16)", [](Console& c) { c.SetColors(0, 16); }},
      {"SetColors(-1, 0)", [](Console& c) { c.SetColors(-1, 0); }},
      {"SetColors(0, -1)", [](Console& c) { c.SetColors(0, -1); }},
      {"MoveCursor(0, 1)", [](Console& c) { c.MoveCursor(0, 1); }},
      {"MoveCursor(26, 1)", [](Console& c) { c.MoveCursor(26, 1); }},
      {"MoveCursor(1, 0)", [](Console& c) { c.MoveCursor(1, 0); }},
      {"MoveCursor(1, 81)", [](Console& c) { c.MoveCursor(1, 81); }},
      {"MoveCursor(-3, -3)", [](Console& c) { c.MoveCursor(-3, -3); }},
      {"CenterLine 79 chars", [](Console& c) { c.CenterLine(5, std::string(79, 'x')); }},
      {"CenterLine 80 chars", [](Console& c) { c.CenterLine(5, std::string(80, 'x')); }},
      {"CenterLine 81 chars", [](Console& c) { c.CenterLine(5, std::string(81, 'x')); }},
      {"CenterLine 500 chars", [](Console& c) { c.CenterLine(5, std::string(500, 'x')); }},
      {"CenterLine row 0", [](Console& c) { c.CenterLine(0, "x"); }},
      {"CenterLine row 26", [](Console& c) { c.CenterLine(26, "x"); }},
      {"CenterLine row 26 empty", [](Console& c) { c.CenterLine(26, ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.console.SetColors(15, 0);
    rig.console.ClearScreen();
    // A position and an attribute that no case asks for, so that any partial change before the
    // stop becomes visible.
    rig.console.MoveCursor(3, 4);
    const auto before = rig.console.cells();
    try {
      c.call(rig.console);
      // Records the failure without leaving the test, so the state checks below and the remaining
      // cases still run.
      ADD_FAILURE() << "no fatal stop";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "Illegal function call");
    }
    // Nothing was changed on the way to the stop.
    EXPECT_EQ(rig.console.cells(), before);
    // Arguments must be checked before any state changes: a CenterLine that moved the text
    // position first and then stopped would fail here.
    EXPECT_EQ(rig.console.attribute(), 0x0F);
    EXPECT_EQ(rig.console.text_row(), 3);
    EXPECT_EQ(rig.console.text_column(), 4);
  }
}

TEST(IllegalFunctionCall, NamesTheCallersPlace) {
  Rig rig;
  // The expected line is counted from this one, so the CenterLine call must stay exactly two lines
  // below it. Do not put anything in between.
  const int line = __LINE__ + 2;
  try {
    rig.console.CenterLine(2, std::string(79, ' '));
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.where().line(), static_cast<unsigned>(line));
    // The compiler may give the file name with a directory in front, so only the name is searched
    // for.
    EXPECT_NE(std::string(e.where().file_name()).find("console_test.cpp"), std::string::npos);
  }
}

// The counterpart of the cases above: the last values inside each limit. A text of 78 characters
// is the longest accepted, as it starts in column 1.
TEST(IllegalFunctionCall, EdgesOfTheRangesAreAccepted) {
  Rig rig;
  EXPECT_NO_THROW(rig.console.SetColors(31, 15));
  EXPECT_NO_THROW(rig.console.SetColors(0, 0));
  EXPECT_NO_THROW(rig.console.MoveCursor(1, 1));
  EXPECT_NO_THROW(rig.console.MoveCursor(25, 80));
  EXPECT_NO_THROW(rig.console.CenterLine(25, std::string(78, ' ')));
}

// ------------------------------------------------------- direct writes

struct DirectCase {
  const char* what;
  std::string text;
  int row, column, attr, page, no_wait;
  std::vector<std::pair<int, int>> cells;  // (row, column) of each character, in order;
                                           // row 0 marks a character that is not stored
};

// A character's cell is ((row - 1) & 0xFF) x 80 + column - 1, counted on from there without regard
// to row ends. Row 3, column 78 is cell 237, so the fourth character lands on 240, which is row 4,
// column 1. Row 0 becomes 255 x 80, far past the 2,000 cells, and row 1, column 0 is cell -1.
TEST(WriteDirect, LinearAddressing) {
  const DirectCase cases[] = {
      {"wraps to the next row",
       "ABCDE",
       3,
       78,
       0x1F,
       0,
       0,
       {{3, 78}, {3, 79}, {3, 80}, {4, 1}, {4, 2}}},
      {"column 0 is column 80 above", "AB", 5, 0, 0x1F, 0, 0, {{4, 80}, {5, 1}}},
      {"column -1 is column 79 above", "A", 5, -1, 0x1F, 0, 0, {{4, 79}}},
      {"row 1 column 0 is before the screen", "AB", 1, 0, 0x1F, 0, 0, {{0, 0}, {1, 1}}},
      {"past the last cell", "ABC", 25, 79, 0x1F, 0, 0, {{25, 79}, {25, 80}, {0, 0}}},
      {"row 26 is not shown", "ABC", 26, 1, 0x1F, 0, 0, {{0, 0}, {0, 0}, {0, 0}}},
      // Only the low 8 bits of row - 1 are multiplied: row 257 is row 1,
      // row -254 is row 2, and row 0 lies far below the screen.
      {"row 257 is row 1", "A", 257, 10, 0x1F, 0, 0, {{1, 10}}},
      {"row -254 is row 2", "A", -254, 10, 0x1F, 0, 0, {{2, 10}}},
      {"row 0 is not shown", "A", 0, 10, 0x1F, 0, 0, {{0, 0}}},
      {"row -1 is not shown", "A", -1, 10, 0x1F, 0, 0, {{0, 0}}},
      {"page 1 is not shown", "AB", 1, 1, 0x1F, 1, 0, {{0, 0}, {0, 0}}},
      {"only the attribute's low byte", "A", 2, 2, 0x170, 0, 0, {{2, 2}}},
      {"no-wait stores the same", "AB", 2, 2, 0x1F, 0, 1, {{2, 2}, {2, 3}}},
      {"empty writes nothing", "", 2, 2, 0x1F, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.console.SetColors(14, 4);
    rig.console.ClearScreen();
    // The expectation starts as a copy of the cleared screen, so the final comparison also catches
    // writes to cells that are not listed.
    platform::Screen want = rig.console.cells();
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      const auto [row, column] = c.cells[i];
      // Skipping is needed as well as meaningful: row 0 would index before the start of the
      // screen.
      if (row == 0) continue;
      want[(row - 1) * 80 + (column - 1)] = ScreenCell{static_cast<std::uint8_t>(c.text[i]),
                                                       static_cast<std::uint8_t>(c.attr & 0xFF)};
    }
    rig.console.WriteDirect(c.text, c.row, c.column, c.attr, c.page, c.no_wait);
    EXPECT_EQ(rig.console.cells(), want);
  }
}

// PutText leaves the position at column 7. The direct write in between uses its own place and
// colour, so the C must still follow AB in attribute 0x0F.
TEST(WriteDirect, KeepsTextPositionAndAttribute) {
  Rig rig;
  rig.console.SetColors(15, 0);
  rig.console.ClearScreen();
  rig.console.MoveCursor(10, 5);
  rig.console.PutText("AB");
  rig.console.WriteDirect("XYZ", 1, 1, 0x4E);
  rig.console.PutText("C");
  EXPECT_EQ(rig.console.attribute(), 0x0F);
  EXPECT_EQ(rig.console.cell(10, 7), (ScreenCell{'C', 0x0F}));
  EXPECT_EQ(rig.console.cell(1, 1), (ScreenCell{'X', 0x4E}));
}

TEST(PutText, StopsAtColumn80) {
  // No caller writes past column 80; such characters are dropped.
  Rig rig;
  rig.console.SetColors(15, 0);
  rig.console.ClearScreen();
  rig.console.MoveCursor(3, 79);
  rig.console.PutText("ABCD");
  EXPECT_EQ(rig.console.cell(3, 79).ch, 'A');
  EXPECT_EQ(rig.console.cell(3, 80).ch, 'B');
  EXPECT_EQ(rig.console.cell(4, 1).ch, ' ');
  // Column 81 means the row is full. MoveCursor refuses that value, but PutText may leave it
  // behind, and further text is then dropped without wrapping to row 4.
  EXPECT_EQ(rig.console.text_column(), 81);
  rig.console.PutText("E");
  EXPECT_EQ(rig.console.cell(4, 1).ch, ' ');
}

// ------------------------------------------------------------- key waits

Key Char(char c) { return Key{static_cast<std::uint8_t>(c), 0}; }
// Enter and Esc carry a character and a scan code, while function and arrow keys have character 0.
// The waits below depend on this difference.
const Key kEnter{13, platform::scan::kEnter};
const Key kEsc{27, platform::scan::kEsc};
const Key kF1{0, platform::scan::kF1};
const Key kUp{0, platform::scan::kUp};
const Key kLeft{0, platform::scan::kLeft};

struct KeyCase {
  const char* what;
  std::vector<Key> keys;
  std::string allowed;
  std::string result;
  // Listed in the order in which they must still come out.
  std::vector<Key> left;  // still in the buffer afterwards
};

// A key is folded to upper case first and then looked up in the set. An empty set takes any key
// with a character, Enter included, but not keys with character 0. Folding covers ASCII letters
// only, so 0x82 comes back unchanged.
TEST(WaitKeyFrom, FoldsDropsAndKeepsTypeAhead) {
  const KeyCase cases[] = {
      {"y is Y", {Char('y')}, "YN", "Y", {}},
      {"n is N", {Char('n')}, "YN", "N", {}},
      {"others are dropped",
       {Char('x'), kEnter, kEsc, Char(' '), kF1, kUp, kLeft, Char('n')},
       "YN",
       "N",
       {}},
      {"d is D, A and B dropped", {Char('A'), Char('B'), Char('d')}, "CDEFG", "D", {}},
      {"empty set takes q", {kF1, kUp, Char('q')}, "", "Q", {}},
      {"empty set takes 7", {Char('7')}, "", "7", {}},
      {"empty set takes Enter", {kEnter}, "", "\r", {}},
      {"letters above 127 stay", {Char('\x82')}, "", "\x82", {}},
      {"type-ahead after the key stays", {Char('x'), Char('y'), Char('n')}, "YN", "Y", {Char('n')}},
      {"E at a disk prompt", {Char('c'), Char('e')}, "EC", "C", {Char('e')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    // All keys are queued before the wait begins, so those after the accepted one act as
    // type-ahead.
    for (const auto& key : c.keys) rig.keyboard.Push(key);
    EXPECT_EQ(rig.console.WaitKeyFrom(c.allowed), c.result);
    for (const auto& key : c.left) EXPECT_EQ(rig.keyboard.Poll(), key);
    EXPECT_TRUE(rig.keyboard.empty());
  }
}

// Both y and Y arrive as Y, which is not in the set, and are dropped; n becomes N and matches.
// Sets must therefore be given in upper case.
TEST(WaitKeyFrom, LowerCaseInTheSetNeverMatches) {
  Rig rig;
  rig.keyboard.PushText("yYn");
  EXPECT_EQ(rig.console.WaitKeyFrom("yN"), "N");
}

TEST(WaitKeyFrom, ScriptThatRanOutEndsTheRunWithStatus3) {
  Rig rig;
  // Both keys are refused, so the wait reaches an empty queue. It must end the run there, since a
  // scripted keyboard will deliver nothing more.
  rig.keyboard.PushText("xz");
  try {
    rig.console.WaitKeyFrom("YN");
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kExitKeysRanOut);
  }
}

TEST(WaitKeyFrom, PresentsTheScreenBeforeWaiting) {
  Rig rig;
  rig.keyboard.PushText("Y");
  rig.console.WaitKeyFrom("Y");
  // The key is already queued, yet the screen is still shown once before it is taken.
  EXPECT_EQ(rig.display.presented(), 1);
}

// Unlike WaitKeyFrom with an empty set, this wait also accepts keys with character 0, such as F1
// and the arrows.
TEST(WaitAnyKey, EndsOnAnyKeyAndConsumesIt) {
  const Key cases[] = {kF1, kUp, Char('a'), kEnter, Key{0, platform::scan::kF12}};
  for (const auto& key : cases) {
    SCOPED_TRACE(testing::Message() << "ch " << int(key.ch) << " scan " << int(key.scan));
    Rig rig;
    rig.keyboard.Push(key);
    // A second key checks that exactly one is consumed.
    rig.keyboard.PushText("z");
    rig.console.WaitAnyKey();
    EXPECT_EQ(rig.display.presented(), 1);
    EXPECT_EQ(rig.keyboard.Poll(), Char('z'));
  }
}

TEST(WaitAnyKey, ScriptThatRanOutEndsTheRunWithStatus3) {
  Rig rig;
  try {
    rig.console.WaitAnyKey();
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, kExitKeysRanOut);
  }
}

// ----------------------------------------------------------------- pacing

struct PaceCase {
  const char* what;
  bool paced;
  int cells;
  int no_wait;
  // Time slept in full once the write returns; what is still owed does not show here.
  platform::Nanos slept;
  int presented;
};

// One cell costs 32 microseconds, so 500 cells make a 16 ms frame. 1,250 cells cost 40 ms, of
// which two frames are slept and shown. 499 cells cost 15.968 ms and do not yet cause a sleep. A
// no-wait of 0x100 has a low byte of 0 and is paced.
TEST(Pacing, DirectWritesCostOneLinePeriodEach) {
  const PaceCase cases[] = {
      {"a frame's worth", true, 500, 0, 16ms, 1},
      {"two and a half frames", true, 1250, 0, 32ms, 2},  // 8 ms still owed
      {"less than a frame", true, 499, 0, 0ms, 0},
      {"only the no-wait low byte counts", true, 1000, 0x100, 32ms, 2},
      {"no-wait", true, 2000, 1, 0ms, 0},
      {"unpaced", false, 2000, 0, 0ms, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.paced);
    rig.console.WriteDirect(std::string(c.cells, 'x'), 1, 1, 0x07, 0, c.no_wait);
    EXPECT_EQ(rig.clock.Now(), c.slept);
    EXPECT_EQ(rig.display.presented(), c.presented);
  }
}

// Row 26 stores nothing, but the cost follows the characters handed over, not the cells that
// change.
TEST(Pacing, CellsOffTheScreenCostTheSame) {
  Rig rig(true);
  rig.console.WriteDirect(std::string(500, 'x'), 26, 1, 0x07);
  EXPECT_EQ(rig.clock.Now(), 16ms);
}

TEST(Pacing, DebtCarriesOverBetweenWrites) {
  Rig rig(true);
  // Each write costs 3.2 ms, too little to sleep for. The debt reaches 16 ms after the fifth and
  // again after the tenth, which makes 32 ms.
  for (int i = 0; i < 10; ++i) rig.console.WriteDirect(std::string(100, 'x'), 1, 1, 0x07);
  EXPECT_EQ(rig.clock.Now(), 32ms);
}

TEST(Pacing, PaceAddsDebtTheSameWay) {
  Rig rig(true);
  rig.console.Pace(10ms);
  EXPECT_EQ(rig.clock.Now(), 0ms);
  // The debt is now 20 ms, past the 16 ms frame, and is slept whole: one sleep and one
  // presentation, with nothing left over.
  rig.console.Pace(10ms);
  EXPECT_EQ(rig.clock.Now(), 20ms);
  EXPECT_EQ(rig.display.presented(), 1);

  Rig unpaced(false);
  unpaced.console.Pace(1000ms);
  EXPECT_EQ(unpaced.clock.Now(), 0ms);
}

// Only direct writes and Pace build up debt; ordinary output is free even on a paced console.
TEST(Pacing, ConsoleOutputCostsNothing) {
  Rig rig(true);
  for (int i = 0; i < 20; ++i) {
    rig.console.ClearScreen();
    rig.console.CenterLine(12, std::string(70, 'x'));
  }
  EXPECT_EQ(rig.clock.Now(), 0ms);
}

TEST(Pacing, EveryWaitOnTheClockPresentsTheFrame) {
  Rig rig;
  rig.waits.clock().SleepFor(5ms);
  // A sleep of no length still presents, so the count goes up for every call and not for time
  // passed.
  rig.waits.clock().SleepFor(0ms);
  EXPECT_EQ(rig.display.presented(), 2);
}

// A console that has ended is no longer presented by the idle step: the
// waits go on without it.
TEST(Pacing, AnEndedConsoleIsNoLongerPresentedOnWaits) {
  // These are declared before the consoles and outlive them, which lets the same waits be used
  // with no console, then with a second one.
  platform::VirtualClock clock;
  platform::HeadlessDisplay display;
  platform::QueueKeyboard keyboard;
  platform::Waits waits{clock, keyboard};
  {
    Console console(display, waits, /*paced=*/false);
    waits.clock().SleepFor(std::chrono::milliseconds(1));
    EXPECT_EQ(display.presented(), 1);
  }
  // The first console is gone here. Had it stayed attached to the waits, this sleep would reach a
  // destroyed object.
  waits.clock().SleepFor(std::chrono::milliseconds(1));
  EXPECT_EQ(display.presented(), 1);
  // A new console attaches itself to the same waits, and presenting resumes: the count goes from 1
  // to 2.
  Console again(display, waits, /*paced=*/false);
  waits.clock().SleepFor(std::chrono::milliseconds(1));
  EXPECT_EQ(display.presented(), 2);
}

}  // namespace
}  // namespace trv::console
