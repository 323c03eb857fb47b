// DelaySeconds on the BIOS tick count, and the screen wipe.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "services/sound.h"

namespace trv::sound_test {
namespace {

using platform::BiosTicksAt;
using platform::BiosTickStart;
using platform::Nanos;

// A clock that counts its sleeps: a wait must be one sleep, never a spin.
class CountingClock final : public platform::Clock {
 public:
  Nanos Now() override { return now_; }
  void Set(Nanos t) { now_ = t; }
  int sleeps = 0;

 protected:
  void DoSleepUntil(Nanos deadline) override {
    ++sleeps;
    if (deadline > now_) now_ = deadline;
  }

 private:
  Nanos now_{0};
};

TEST(DelayTest, WaitsUntilTheFirstMomentOfTickT0PlusEighteenTimesN) {
  struct Case {
    std::uint16_t seconds;
    Nanos start;
  };
  const std::vector<Case> cases = {
      {1, Nanos(0)}, {1, Nanos(123'456'789)}, {3, Nanos(0)}, {3, BiosTickStart(1'000) - Nanos(1)},
      {3, BiosTickStart(1'000)}, {65'535, Nanos(86'400'000'000'000)},  // a day in: no wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s from " << c.start.count() << " ns");
    CountingClock clock;
    clock.Set(c.start);
    const std::int64_t t0 = BiosTicksAt(c.start);
    services::DelaySeconds(clock, c.seconds);
    EXPECT_EQ(clock.Now(), BiosTickStart(t0 + 18 * c.seconds));
    EXPECT_EQ(BiosTicksAt(clock.Now()), t0 + 18 * c.seconds);
    EXPECT_EQ(BiosTicksAt(clock.Now() - Nanos(1)), t0 + 18 * c.seconds - 1);
    EXPECT_EQ(clock.sleeps, 1);
  }
}

TEST(DelayTest, ZeroSecondsReturnsAtOnce) {
  CountingClock clock;
  clock.Set(Nanos(5'000));
  services::DelaySeconds(clock, 0);
  EXPECT_EQ(clock.Now(), Nanos(5'000));
  EXPECT_EQ(clock.sleeps, 0);
}

// Keeps a copy of the cells at every Present.
class FilmDisplay final : public platform::Display {
 public:
  void Present(const platform::Screen& cells) override { frames.push_back(cells); }
  std::vector<platform::Screen> frames;
};

struct WipeRig {
  explicit WipeRig(bool paced) : console(display, keyboard, clock, paced) {
    console.SetColors(14, 1);
    console.WriteDirect(std::string(2000, 'X'), 1, 1, 0x1E, 0, /*no_wait=*/1);
    console.MoveCursor(7, 33);
    display.frames.clear();
  }
  platform::VirtualClock clock;
  FilmDisplay display;
  platform::QueueKeyboard keyboard;
  console::Console console;
};

TEST(WipeTest, BlanksEveryCellAndLeavesTextPositionAndAttribute) {
  WipeRig rig(/*paced=*/false);
  services::WipeScreen(rig.console, 0x0F);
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
  services::WipeScreen(rig.console, 0x0F);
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
  services::WipeScreen(rig.console, 0x0F);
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
}  // namespace trv::sound_test
