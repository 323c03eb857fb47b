// The music notation: what each tune queues (pitch and length of every
// entry), and the tunes that stop the program.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ending.h"
#include "platform/clocks/virtual_clock.h"
#include "services/tune.h"
#include "sound_rig.h"

namespace trv::sound_test {
namespace {

// One queue entry: a note of freq_hz (0: a rest) lasting `ticks` player ticks.
struct Part {
  int freq_hz;
  std::int64_t ticks;
  friend bool operator==(const Part&, const Part&) = default;
};
void PrintTo(const Part& part, std::ostream* out) {
  *out << "{" << part.freq_hz << " Hz, " << part.ticks << " ticks}";
}

struct TuneCase {
  std::vector<std::string> tunes;  // played one after the other on one player
  std::vector<Part> parts;         // what the last tune queues
};

// Plays the tunes, then checks the last one's entries: pitch (as the timer
// divisor), length, and that they follow each other without a gap.
void ExpectTune(const TuneCase& c) {
  SCOPED_TRACE("tune \"" + c.tunes.back() + "\"");
  platform::VirtualClock clock;
  RecordingSpeaker speaker(clock);
  services::SoundPlayer player(clock, speaker);
  for (std::size_t i = 0; i + 1 < c.tunes.size(); ++i) player.PlayTune(c.tunes[i]);
  clock.Advance(std::chrono::seconds(100));  // everything before has played
  speaker.sounds.clear();
  player.PlayTune(c.tunes.back());
  std::vector<Part> heard;
  for (const Heard& h : speaker.sounds) {
    int freq = h.divisor == 0 ? 0 : -1;
    for (const Part& p : c.parts) {
      if (p.freq_hz != 0 && Div(p.freq_hz) == h.divisor) freq = p.freq_hz;
    }
    heard.push_back(Part{freq, h.length});
  }
  EXPECT_EQ(heard, c.parts);
  for (std::size_t i = 1; i < speaker.sounds.size(); ++i) {
    EXPECT_EQ(speaker.sounds[i].start, speaker.sounds[i - 1].start + speaker.sounds[i - 1].length)
        << "gap before entry " << i;
  }
}

TEST(TuneTest, EntriesOfEachTune) {
  const std::vector<TuneCase> cases = {
      // A quarter at tempo 240: 100 units, 87 sounding (130 ticks), 12 silent (18).
      {{"T240 o2 L4 E"}, {{330, 130}, {0, 18}}},
      // A sixth at tempo 240: u = 66, 57 sounding (85 ticks), 8 silent (12).
      {{"T240 L6 G"}, {{1568, 85}, {0, 12}}},
      // Notes follow each other without length digits; F# is one note.
      {{"T240 o2 L2 EFF#G"},
       {{330, 262}, {0, 37}, {349, 262}, {0, 37}, {370, 262}, {0, 37}, {392, 262}, {0, 37}}},
      // Blanks anywhere between and inside commands; lower case.
      {{"  t 240  o 2 l 4 e  "}, {{330, 130}, {0, 18}}},
      // Defaults: tempo 120, octave 4, quarter notes (u = 200: 175 and 25 units).
      {{"A"}, {{1760, 262}, {0, 37}}},
      // Sharps (# and +) and flats name the same semitone.
      {{"C# D- C+"}, {{1109, 262}, {0, 37}, {1109, 262}, {0, 37}, {1109, 262}, {0, 37}}},
      // A flat is G sharp; E flat is D sharp.
      {{"A- G# E- D#"},
       {{1661, 262}, {0, 37}, {1661, 262}, {0, 37}, {1245, 262}, {0, 37}, {1245, 262}, {0, 37}}},
      // A note's own length replaces the default for that note only.
      {{"L4 A8 A"}, {{1760, 130}, {0, 18}, {1760, 262}, {0, 37}}},
      {{"A 16"}, {{1760, 64}, {0, 9}}},
      // The octave-6 table itself, and octave 0 (4186 >> 6 = 65.4 -> 65).
      {{"O6 C A B"}, {{4186, 262}, {0, 37}, {7040, 262}, {0, 37}, {7902, 262}, {0, 37}}},
      {{"O0 C B"}, {{65, 262}, {0, 37}, {123, 262}, {0, 37}}},
      // The shift rounds a half up: 5274 / 16 = 329.625 -> 330; 7902 / 4 = 1975.5 -> 1976.
      {{"O5 B O4 B"}, {{3951, 262}, {0, 37}, {1976, 262}, {0, 37}}},
      // Extremes: u = 5 leaves no silence; u = 3000 at tempo 32 for a whole note.
      {{"T255 L64 C"}, {{1047, 6}}},
      {{"T32 L1 C"}, {{1047, 3937}, {0, 562}}},
      // Tempo, octave and length are kept from one tune to the next.
      {{"T240 O2 L6", "E"}, {{330, 85}, {0, 12}}},
      // Leading zeros: five digits at most.
      {{"T00240 O02 L00004 E"}, {{330, 130}, {0, 18}}},
      // Nothing to play.
      {{""}, {}},
      {{"T200 O3 L8"}, {}},
  };
  for (const TuneCase& c : cases) ExpectTune(c);
}

TEST(TuneTest, OctaveSixTableIsTheEqualTemperedScale) {
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(services::kOctave6Hz[k - 1], std::lround(7040 * std::pow(2.0, (k - 10) / 12.0)))
        << "semitone " << k;
  }
}

TEST(TuneTest, BadCommandsAndValuesStopTheProgram) {
  const std::vector<std::string> tunes = {
      "X",       "N4",   "P4", ">",  "<",   "MB",      "MN", "ML",  "MS", "MF",  "V8",  ";",
      ".",       "E.",   "E,", "T",  "T31", "T256",    "T0", "T-1", "O",  "O7",  "L",   "L0",
      "L65",     "L256", "E#", "E+", "B#",  "B+",      "C-", "F-",  "A0", "A65", "C#0", "T240 X",
      "T999999",  // a sixth digit starts no command
      "O2 0",    "#",    "-",  "+",  "1",   "T 2 4 0",
  };
  for (const std::string& tune : tunes) {
    SCOPED_TRACE("tune \"" + tune + "\"");
    platform::VirtualClock clock;
    RecordingSpeaker speaker(clock);
    services::SoundPlayer player(clock, speaker);
    try {
      player.PlayTune(tune);
      ADD_FAILURE() << "no fatal stop";
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), "Illegal function call");
    }
  }
}

TEST(TuneTest, FatalStopReportsTheCallerAndKeepsStateChangedBeforeIt) {
  platform::VirtualClock clock;
  RecordingSpeaker speaker(clock);
  services::SoundPlayer player(clock, speaker);
  const int line = __LINE__ + 2;
  try {
    player.PlayTune("T240 O2 C X");
    ADD_FAILURE() << "no fatal stop";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.where().line(), static_cast<unsigned>(line));
  }
  // The C was held back for a player that never started: it is never heard.
  EXPECT_TRUE(speaker.sounds.empty());
  // Tempo 240 and octave 2 stand.
  player.PlayTune("E");
  ASSERT_EQ(speaker.sounds.size(), 2u);
  EXPECT_EQ(speaker.sounds[0].divisor, Div(330));
  EXPECT_EQ(speaker.sounds[0].length, 130);
}

}  // namespace
}  // namespace trv::sound_test
