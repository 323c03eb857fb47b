// The screen wipe: every cell blanked, in stripes, paced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/wipe_screen.h"
#include "platform/clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keys/queue_keyboard.h"

namespace trv::console {
namespace {

using platform::Nanos;

// Keeps a copy of the cells at every Present.
class FilmDisplay final : public platform::Display {
 public:
  void Present(const platform::Screen& cells) override { frames.push_back(cells); }
  std::vector<platform::Screen> frames;
};

struct WipeRig {
  explicit WipeRig(bool paced) : console(display, waits, paced) {
    console.SetColors(14, 1);
    console.WriteDirect(std::string(2000, 'X'), 1, 1, 0x1E, 0, /*no_wait=*/1);
    console.MoveCursor(7, 33);
    display.frames.clear();
  }
  platform::VirtualClock clock;
  FilmDisplay display;
  platform::QueueKeyboard keyboard;
  platform::Waits waits{clock, keyboard};
  Console console;
};

TEST(WipeTest, BlanksEveryCellAndLeavesTextPositionAndAttribute) {
  WipeRig rig(/*paced=*/false);
  WipeScreen(rig.console, 0x0F);
  for (int i = 0; i < platform::kCells; ++i) {
    ASSERT_EQ(rig.console.cells()[i], (platform::ScreenCell{' ', 0x0F})) << "cell " << i;
  }
  EXPECT_EQ(rig.console.text_row(), 7);
  EXPECT_EQ(rig.console.text_column(), 33);
  EXPECT_EQ(rig.console.attribute(), 0x1E);
}

TEST(WipeTest, PassesGoFromTheOuterColumnsOfEachGroupOfEightInwards) {
  WipeRig rig(/*paced=*/true);
  const Nanos start = rig.clock.Now();
  WipeScreen(rig.console, 0x0F);
  // About 0.1 to 0.25 ms a cell, so the dissolve is seen.
  const Nanos took = rig.clock.Now() - start;
  EXPECT_GE(took, 2'000 * Nanos(100'000));
  EXPECT_LE(took, 2'000 * Nanos(250'000));
  // The columns (1 to 80) blanked in each presented frame come pass by pass
  // in the order 1, 8, 2, 7, 3, 6, 4, 5 (modulo 8), each pass row by row.
  const std::vector<int> pass_columns = {1, 8, 2, 7, 3, 6, 4, 5};
  ASSERT_GE(rig.display.frames.size(), 8u);
  for (const platform::Screen& frame : rig.display.frames) {
    int blanks = 0;
    for (const auto& cell : frame) blanks += cell.ch == ' ' ? 1 : 0;
    const int full_passes = blanks / 250;
    for (int i = 0; i < platform::kCells; ++i) {
      const int column = i % 80 + 1;
      const int group_column = (column - 1) % 8 + 1;
      int pass = 0;
      while (pass_columns[pass] != group_column) ++pass;
      const bool blank = frame[i].ch == ' ';
      if (pass < full_passes) {
        ASSERT_TRUE(blank) << "cell " << i << " with " << blanks << " blanked";
      } else if (pass > full_passes) {
        ASSERT_FALSE(blank) << "cell " << i << " with " << blanks << " blanked";
      } else {
        ASSERT_EQ(blank, i / 8 < blanks % 250) << "cell " << i << " with " << blanks << " blanked";
      }
    }
  }
}

TEST(WipeTest, FirstPassBlanksColumnsOneNineToSeventyThree) {
  WipeRig rig(/*paced=*/true);
  WipeScreen(rig.console, 0x0F);
  // A frame shown after the first pass and before the end of the second.
  const platform::Screen* shown = nullptr;
  for (const platform::Screen& frame : rig.display.frames) {
    int blanks = 0;
    for (const auto& cell : frame) blanks += cell.ch == ' ' ? 1 : 0;
    if (blanks >= 250 && blanks < 500) shown = &frame;
  }
  ASSERT_NE(shown, nullptr);
  const platform::Screen& frame = *shown;
  for (int row = 0; row < 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const platform::ScreenCell& cell = frame[row * 80 + column - 1];
      if (column % 8 == 1) {
        EXPECT_EQ(cell, (platform::ScreenCell{' ', 0x0F})) << row + 1 << "," << column;
      } else if (column % 8 != 0) {
        EXPECT_EQ(cell.ch, 'X') << row + 1 << "," << column;
      }
    }
  }
}

}  // namespace
}  // namespace trv::console
