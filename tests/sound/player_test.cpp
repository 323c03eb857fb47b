// The sound player on a virtual clock: when Tone and PlayTune return, where
// each entry lands on the timeline, the argument rules, and the end of a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ending.h"
#include "platform/clocks/virtual_clock.h"
#include "sound_rig.h"

namespace trv::sound_test {
namespace {

using platform::Nanos;
using services::PlayerTickStart;

constexpr char kSplashTune[] = "T240 o2 L4 E L6 G L2 G L6 F L6 E L6 D L2 EFF#G";

struct Rig {
  platform::VirtualClock clock;
  RecordingSpeaker speaker{clock};
  services::SoundPlayer player{clock, speaker};
  void AdvanceToTick(std::int64_t tick) { clock.Advance(PlayerTickStart(tick) - clock.Now()); }
};

TEST(PlayerTest, ToneOnAnIdlePlayerStartsAtTheNextTickAndReturnsAtOnce) {
  Rig rig;
  rig.AdvanceToTick(1000);
  rig.clock.Advance(Nanos(1));  // inside tick 1000
  const Nanos before = rig.clock.Now();
  rig.player.Tone(100, 2);
  EXPECT_EQ(rig.clock.Now(), before);
  // 100 Hz is divisor 11,931; 2 clock ticks are 44 units, 66 player ticks.
  ASSERT_EQ(rig.speaker.sounds.size(), 1u);
  EXPECT_EQ(rig.speaker.sounds[0], (Heard{1001, 66, 11'931, 1000}));
}

TEST(PlayerTest, ToneWaitsUntilThePlayingToneIsAtItsLastTick) {
  Rig rig;
  rig.player.Tone(100, 2);  // ticks 1..66
  rig.player.Tone(500, 3);  // waits for tick 66, follows without a gap
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(66));
  ASSERT_EQ(rig.speaker.sounds.size(), 2u);
  EXPECT_EQ(rig.speaker.sounds[1], (Heard{67, 99, 2'386, 66}));
  // A third tone at once: one note waits behind one at its last tick, so
  // it queues without waiting; a fourth waits for the second one's last tick.
  rig.player.Tone(100, 1);
  EXPECT_EQ(rig.speaker.sounds[2], (Heard{166, 33, 11'931, 66}));
  rig.player.Tone(100, 1);
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(165));
  EXPECT_EQ(rig.speaker.sounds[3], (Heard{199, 33, 11'931, 165}));
}

TEST(PlayerTest, ToneAtTheLastTickOrAfterTheEndDoesNotWait) {
  Rig rig;
  rig.player.Tone(100, 2);  // ticks 1..66
  rig.AdvanceToTick(66);
  rig.player.Tone(100, 2);
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(66));
  EXPECT_EQ(rig.speaker.sounds[1].start, 67);
  rig.AdvanceToTick(500);  // long after both ended: a new start
  rig.player.Tone(100, 2);
  EXPECT_EQ(rig.speaker.sounds[2].start, 501);
}

TEST(PlayerTest, ToneDurationRounding) {
  struct Case {
    float duration;
    std::int64_t ticks;
  };
  // units = round(22 d) half to even, ticks = floor(1.5 units), capped.
  const std::vector<Case> cases = {
      {1, 33},           {2, 66},
      {3, 99},           {0.6f, 19},
      {2.5f, 82},        {1.0f / 44, 0 /* rounds to 0: a stop, nothing queued */},
      {65'535, 65'535},  {65'535.4f, 65'535},
      {2978.8f, 65'535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("duration " + std::to_string(c.duration));
    Rig rig;
    rig.player.Tone(440, c.duration);
    if (c.ticks == 0) {
      EXPECT_TRUE(rig.speaker.sounds.empty());
    } else {
      ASSERT_EQ(rig.speaker.sounds.size(), 1u);
      EXPECT_EQ(rig.speaker.sounds[0].length, c.ticks);
    }
  }
}

TEST(PlayerTest, ToneArgumentRules) {
  struct Case {
    int freq_hz;
    float duration;
    bool fatal;
  };
  const std::vector<Case> cases = {
      {36, 2, true},        {1, 2, true},           {-1, 2, true},       {-100, 0, true},
      {37, 2, false},       {32'767, 2, false},     {0, 2, false},       {100, -0.1f, true},
      {100, -1, true},      {100, 65'535.5f, true}, {100, 65'536, true}, {100, 70'000, true},
      {100, 65'535, false}, {100, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Tone(" + std::to_string(c.freq_hz) + ", " + std::to_string(c.duration) + ")");
    Rig rig;
    try {
      rig.player.Tone(c.freq_hz, c.duration);
      EXPECT_FALSE(c.fatal) << "no fatal stop";
    } catch (const FatalError& error) {
      EXPECT_TRUE(c.fatal) << error.what();
      EXPECT_STREQ(error.what(), "Illegal function call");
    }
  }
}

TEST(PlayerTest, ToneOfZeroHertzIsSilenceForItsDuration) {
  Rig rig;
  rig.player.Tone(0, 2);
  rig.player.Tone(100, 2);
  ASSERT_EQ(rig.speaker.sounds.size(), 2u);
  EXPECT_EQ(rig.speaker.sounds[0], (Heard{1, 66, 0, 0}));
  // Playing, the silence has ticks left like any entry: the next tone waits.
  EXPECT_EQ(rig.speaker.sounds[1], (Heard{67, 66, 11'931, 66}));
}

TEST(PlayerTest, ZeroDurationStopsTheSoundAndEmptiesTheQueue) {
  Rig rig;
  rig.player.Tone(100, 3);  // ticks 1..99
  rig.player.Tone(200, 3);  // waits for tick 99, ticks 100..198
  rig.AdvanceToTick(120);
  rig.player.Tone(300, 0);
  EXPECT_EQ(rig.speaker.cuts, (std::vector<std::int64_t>{121}));
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(120));
  // The player is idle: the next tone starts at the next tick, no waiting.
  rig.player.Tone(300, 1);
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(120));
  EXPECT_EQ(rig.speaker.sounds.back().start, 121);
  // Stopping a player that plays nothing tells the speaker nothing.
  rig.AdvanceToTick(1000);
  rig.player.Tone(300, 0);
  EXPECT_EQ(rig.speaker.cuts.size(), 1u);
}

TEST(PlayerTest, SplashTuneReturnsAsItsLastNoteBegins) {
  Rig rig;
  rig.player.PlayTune(kSplashTune);
  // Ten notes, each with its silence: 2,031 ticks from tick 1. The last G
  // begins at tick 1 + 2031 - 299. PlayTune returns when only one note waits
  // and the entry playing is at its last tick: the F sharp's last tick, with
  // its silence (37 ticks) and the G still to come.
  ASSERT_EQ(rig.speaker.sounds.size(), 20u);
  const Heard& last = rig.speaker.sounds.back();
  EXPECT_EQ(last.start + last.length, 1 + 2031);
  EXPECT_EQ(rig.speaker.sounds[18].start, 1 + 2031 - 299);
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(1 + 2031 - 299 - 37 - 1));
  for (const Heard& heard : rig.speaker.sounds) EXPECT_EQ(heard.told_at, 0);
}

TEST(PlayerTest, TuneBehindAPlayingToneFollowsItAndWaitsForItsOwnEnd) {
  Rig rig;
  rig.player.Tone(100, 2);  // ticks 1..66
  rig.player.PlayTune("T240 O2 L4 E E");
  ASSERT_EQ(rig.speaker.sounds.size(), 5u);
  EXPECT_EQ(rig.speaker.sounds[1].start, 67);
  // E E: 148 + 148; the second E begins at 67 + 148 = 215, and the tune
  // returns at the last tick of the first E's sound (130 ticks from 67).
  EXPECT_EQ(rig.speaker.sounds[3].start, 215);
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(67 + 130 - 1));
}

TEST(PlayerTest, FullQueueStartsThePlayerAndWaitsBeforeTheNoteThatDidNotFit) {
  Rig rig;
  // 45 notes of 6 ticks and no silence (u = 5).
  rig.player.PlayTune("T255 L64 " + std::string(45, 'C'));
  ASSERT_EQ(rig.speaker.sounds.size(), 45u);
  // 38 notes fit in the queue of a stopped player; the 39th starts it (tick
  // 1) and waits until only the 38th waits, the 37th at its last tick.
  for (int i = 0; i < 38; ++i) EXPECT_EQ(rig.speaker.sounds[i].told_at, 0) << i;
  EXPECT_EQ(rig.speaker.sounds[38].told_at, 1 + 37 * 6 - 1);
  // Still without a gap, and the tune returns as its last note begins.
  for (int i = 0; i < 45; ++i) EXPECT_EQ(rig.speaker.sounds[i].start, 1 + 6 * i) << i;
  EXPECT_EQ(rig.clock.Now(), PlayerTickStart(1 + 44 * 6 - 1));
}

TEST(PlayerTest, FinishLetsQueuedSoundPlayOnForAtMostASecond) {
  {
    Rig rig;
    rig.player.Tone(100, 2);  // ticks 1..66
    rig.player.Finish();
    EXPECT_TRUE(rig.speaker.cuts.empty());
    EXPECT_EQ(rig.speaker.finishes, (std::vector<std::int64_t>{67}));
    rig.player.Finish();  // only the first call counts
    EXPECT_EQ(rig.speaker.finishes.size(), 1u);
  }
  {
    Rig rig;
    rig.player.PlayTune("T32 L1 C C");  // 4,499 ticks each
    const std::int64_t now = services::PlayerTickAt(rig.clock.Now());
    rig.player.Finish();
    EXPECT_EQ(rig.speaker.cuts, (std::vector<std::int64_t>{now + services::kFinishTailTicks}));
    EXPECT_EQ(rig.speaker.finishes, (std::vector<std::int64_t>{now + services::kFinishTailTicks}));
  }
  {
    Rig rig;  // nothing played: the run ends where the clock stands
    rig.AdvanceToTick(5000);
    rig.player.Finish();
    EXPECT_EQ(rig.speaker.finishes, (std::vector<std::int64_t>{5000}));
  }
}

}  // namespace
}  // namespace trv::sound_test
