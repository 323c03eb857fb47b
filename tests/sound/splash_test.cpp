// The splash screen: its two pages as presented, cell by cell; the key it
// takes; the delays and the tune; the colours it leaves.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "install/trvins7.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/keyboard.h"
#include "platform/keys/queue_keyboard.h"
#include "sound_rig.h"

namespace trv::sound_test {
namespace {

using platform::Screen;
using platform::ScreenCell;

class FilmDisplay final : public platform::Display {
 public:
  void Present(const Screen& cells) override { frames.push_back(cells); }
  std::vector<Screen> frames;
};

struct SplashRig {
  platform::VirtualClock clock;
  FilmDisplay display;
  platform::QueueKeyboard keyboard;
  platform::Waits waits{clock, keyboard};
  console::Console console{display, waits, /*paced=*/false};
  platform::DosDrives dos;
  RecordingSpeaker speaker{clock};
  services::SoundPlayer sound{waits.clock(), speaker};
  install::Installer installer{{}, console, dos, sound, waits.clock()};

  // Runs the splash with the keys typed ahead (an "x" when none). Frames:
  // [0] the first page as the key is awaited, [1] the first frame of the
  // second banner during the one-second delay, [2] its second frame while
  // the tune plays.
  void Run() {
    if (keyboard.empty()) keyboard.PushText("x");
    install::ShowSplash(installer);
    ASSERT_GE(display.frames.size(), 3u);
  }
};

std::uint8_t At(const Screen& s, int row, int column) { return s[(row - 1) * 80 + column - 1].ch; }

// Every cell outside rows first..last, columns left..right is blank 0Fh,
// and every cell at all has attribute 0Fh.
void ExpectBlankOutside(const Screen& s, int first, int last, int left, int right) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const ScreenCell& cell = s[(row - 1) * 80 + column - 1];
      EXPECT_EQ(cell.attr, 0x0F) << row << "," << column;
      if (row < first || row > last || column < left || column > right) {
        EXPECT_EQ(cell.ch, ' ') << row << "," << column;
      }
    }
  }
}

// Characters of columns from..to of a row, each in `allowed`.
void ExpectOnly(const Screen& s, int row, int from, int to, const std::set<int>& allowed) {
  for (int column = from; column <= to; ++column) {
    EXPECT_TRUE(allowed.count(At(s, row, column)))
        << "row " << row << " column " << column << " holds " << int{At(s, row, column)};
  }
}

int Count(const Screen& s, int row, std::uint8_t ch) {
  int n = 0;
  for (int column = 1; column <= 80; ++column) n += At(s, row, column) == ch ? 1 : 0;
  return n;
}

TEST(SplashTest, FirstPageFrameBannerAndPrompt) {
  SplashRig rig;
  rig.Run();
  const Screen& page = rig.display.frames[0];
  // Rows 8 to 19 and row 23; the 72-character lines start in column 4.
  ExpectBlankOutside(page, 8, 23, 4, 75);
  for (int row = 8; row <= 22; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    if (row == 18 || row > 19) {
      for (int column = 1; column <= 80; ++column) EXPECT_EQ(At(page, row, column), ' ');
      continue;
    }
    EXPECT_EQ(At(page, row, 4), ' ');
    EXPECT_EQ(At(page, row, 5), ' ');
    EXPECT_EQ(At(page, row, 6), 186);
    EXPECT_EQ(At(page, row, 75), 186);
    if (row <= 10 || row >= 17) {
      ExpectOnly(page, row, 7, 74, {177, 179, 176});
      for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(At(page, row, column), At(page, 8, column)) << "frame lines differ";
      }
    } else {
      // Banner lines: opened and closed by 186 and 177, letters of blocks
      // and half blocks on shade, separated by single bars.
      EXPECT_EQ(At(page, row, 7), 177);
      EXPECT_EQ(At(page, row, 74), 177);
      ExpectOnly(page, row, 8, 73, {177, 179, 219, 220, 223});
      EXPECT_GT(Count(page, row, 219) + Count(page, row, 220) + Count(page, row, 223), 10);
      EXPECT_EQ(Count(page, row, 179), 5);
    }
  }
  std::string prompt;
  for (int column = 33; column <= 45; ++column) prompt += static_cast<char>(At(page, 23, column));
  EXPECT_EQ(prompt, "Press Any Key");
}

TEST(SplashTest, SecondBannerFramesDifferOnlyOnTheirRules) {
  SplashRig rig;
  rig.Run();
  const Screen& first = rig.display.frames[1];
  const Screen& second = rig.display.frames[2];
  EXPECT_EQ(rig.console.cells(), second);
  // Nothing of the page before is left: all blank in 0Fh around the banner.
  ExpectBlankOutside(first, 10, 16, 9, 72);
  ExpectBlankOutside(second, 10, 16, 9, 72);
  for (const Screen* frame : {&first, &second}) {
    for (int row = 10; row <= 16; ++row) ExpectOnly(*frame, row, 9, 72, {32, 219, 176, 205});
    for (int row : {10, 12, 13, 14, 16}) {
      EXPECT_EQ(Count(*frame, row, 205), 0) << "row " << row;
      EXPECT_GT(Count(*frame, row, 219), 10) << "row " << row;
    }
  }
  for (int row : {10, 12, 13, 14, 16}) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(At(first, row, column), At(second, row, column)) << row << "," << column;
    }
  }
  // A whole rule: 60 of 205 from column 9 (after the line's two blanks),
  // then blanks. A cut rule: the same columns, strokes in place of some 205.
  auto expect_rule = [](const Screen& s, int row, bool whole) {
    SCOPED_TRACE("row " + std::to_string(row) + (whole ? " whole" : " cut"));
    if (whole) {
      for (int column = 9; column <= 68; ++column) EXPECT_EQ(At(s, row, column), 205) << column;
    } else {
      EXPECT_GT(Count(s, row, 205), 20);
      EXPECT_GT(Count(s, row, 219), 10);
    }
    for (int column = 69; column <= 72; ++column) EXPECT_EQ(At(s, row, column), ' ');
  };
  expect_rule(first, 11, true);
  expect_rule(first, 15, false);
  expect_rule(second, 11, false);
  expect_rule(second, 15, true);
  // The strokes through a rule continue the letters above and below it.
  for (int column = 9; column <= 72; ++column) {
    if (At(second, 11, column) == 219) {
      EXPECT_TRUE(At(second, 10, column) == 219 || At(second, 12, column) == 219) << column;
    }
    if (At(first, 15, column) == 219) {
      EXPECT_TRUE(At(first, 14, column) == 219 || At(first, 16, column) == 219) << column;
    }
  }
}

TEST(SplashTest, DelaysAndTuneInOrder) {
  SplashRig rig;
  rig.Run();
  // The tune is queued after the one-second delay (18 ticks from 0) ...
  ASSERT_EQ(rig.speaker.sounds.size(), 20u);
  const std::int64_t told = services::PlayerTickAt(platform::BiosTickStart(18));
  EXPECT_EQ(rig.speaker.sounds.front().told_at, told);
  EXPECT_EQ(rig.speaker.sounds.front().divisor, Div(330));
  // ... returns as the last G waits (its F sharp at its last tick), then 3
  // seconds, during which the G sounds out.
  const std::int64_t returned = told + 1 + 2031 - 299 - 37 - 1;
  const platform::Nanos end =
      platform::BiosTickStart(platform::BiosTicksAt(services::PlayerTickStart(returned)) + 54);
  EXPECT_EQ(rig.clock.Now(), end);
  EXPECT_LT(services::PlayerTickStart(told + 1 + 2031), end);
}

TEST(SplashTest, AnyKeyEndsTheFirstPageAndIsConsumed) {
  const std::vector<platform::Key> keys = {{'x', 0x2D},
                                           {0, platform::scan::kF1},
                                           {0, platform::scan::kUp},
                                           {13, platform::scan::kEnter},
                                           {27, platform::scan::kEsc}};
  for (const platform::Key& key : keys) {
    SCOPED_TRACE("key " + std::to_string(key.ch) + "/" + std::to_string(key.scan));
    SplashRig rig;
    rig.console.SetColors(7, 1);
    rig.keyboard.Push(key);
    rig.keyboard.PushText("n");
    rig.Run();
    // The first key ended the page; the "n" is left for what follows.
    EXPECT_EQ(rig.keyboard.Poll(), (platform::Key{'n', 0}));
    EXPECT_EQ(rig.console.attribute(), 0x0F);
  }
}

}  // namespace
}  // namespace trv::sound_test
