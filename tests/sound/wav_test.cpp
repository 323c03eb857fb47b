// What a run sounds like, measured from the samples of its WAV file: the
// splash tune's ten notes and a refused drive's tone, pitch by zero
// crossings and lengths in player ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/clocks/virtual_clock.h"
#include "platform/speaker.h"
#include "services/sound.h"

namespace trv::sound_test {
namespace {

namespace fs = std::filesystem;

constexpr double kTicksPerSecond = 1'193'180.0 / 2'048.0;

struct Wav {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

Wav ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Wav wav;
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return wav;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Le(bytes, 4, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le(bytes, 20, 2), 1u);  // PCM
  wav.channels = static_cast<int>(Le(bytes, 22, 2));
  wav.rate = static_cast<int>(Le(bytes, 24, 4));
  wav.bits = static_cast<int>(Le(bytes, 34, 2));
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le(bytes, 40, 4), bytes.size() - 44);
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(Le(bytes, at, 2)));
  }
  return wav;
}

// A stretch of sound (non-zero samples) as measured.
struct SoundRun {
  double start_ticks = 0;
  double length_ticks = 0;
  double freq_hz = 0;  // from the zero crossings inside the run
  int peak = 0;
};

std::vector<SoundRun> Runs(const Wav& wav) {
  std::vector<SoundRun> runs;
  const auto& s = wav.samples;
  const double ticks_per_sample = kTicksPerSecond / wav.rate;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::vector<std::size_t> crossings;
    int peak = 0;
    while (end < s.size() && s[end] != 0) {
      peak = std::max(peak, std::abs(int{s[end]}));
      if (end > i && (s[end] > 0) != (s[end - 1] > 0)) crossings.push_back(end);
      ++end;
    }
    SoundRun run;
    run.start_ticks = static_cast<double>(i) * ticks_per_sample;
    run.length_ticks = static_cast<double>(end - i) * ticks_per_sample;
    run.peak = peak;
    if (crossings.size() >= 3) {
      const double span_s = static_cast<double>(crossings.back() - crossings.front()) / wav.rate;
      run.freq_hz = static_cast<double>(crossings.size() - 1) / 2 / span_s;
    }
    runs.push_back(run);
    i = end;
  }
  return runs;
}

class WavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("trv_wav_" + std::to_string(std::random_device{}()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WavTest, SplashTuneAndRefusalToneAsHeard) {
  const fs::path file = dir_ / "run.wav";
  platform::Nanos run_end{};
  {
    platform::VirtualClock clock;
    auto speaker = platform::MakeSpeaker("wav:" + file.string(), clock, false);
    services::SoundPlayer player(clock, *speaker);
    player.PlayTune("T240 o2 L4 E L6 G L2 G L6 F L6 E L6 D L2 EFF#G");
    services::DelaySeconds(clock, 3);
    player.Tone(100, 2);
    services::DelaySeconds(clock, 1);
    run_end = clock.Now();
    player.Finish();
    EXPECT_EQ(speaker->Error(), "");
  }
  const Wav wav = ReadWav(file);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_EQ(wav.rate, 44'100);
  const std::vector<SoundRun> runs = Runs(wav);
  ASSERT_EQ(runs.size(), 11u);

  struct Note {
    int freq_hz;
    double period_ticks;  // sound and silence
  };
  const std::vector<Note> tune = {{330, 148}, {392, 97},  {392, 299}, {349, 97},  {330, 97},
                                  {294, 97},  {330, 299}, {349, 299}, {370, 299}, {392, 299}};
  for (std::size_t i = 0; i < tune.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    EXPECT_NEAR(runs[i].freq_hz, tune[i].freq_hz, 1.0);
    // Each note's last eighth (in 1/400 s units, rounded down) is silent.
    const int units = static_cast<int>(std::lround(tune[i].period_ticks / 1.5));
    const double sound_ticks = std::floor((units - units / 8) * 1.5);
    EXPECT_NEAR(runs[i].length_ticks, sound_ticks, 0.1);
    if (i + 1 < tune.size()) {
      EXPECT_NEAR(runs[i + 1].start_ticks - runs[i].start_ticks, tune[i].period_ticks, 0.1);
    }
    // A comfortable level: peak about a fifth of full scale.
    EXPECT_GE(runs[i].peak, 0.20 * 32'767);
    EXPECT_LE(runs[i].peak, 0.25 * 32'767);
  }
  // 2,031 ticks in all: the last note begins 2,031 - 299 after the first.
  EXPECT_NEAR(runs[9].start_ticks - runs[0].start_ticks, 2031 - 299, 0.1);
  // The tune starts at the player's first tick.
  EXPECT_NEAR(runs[0].start_ticks, 1, 0.1);

  // Tone(100, 2): 100 Hz for 66 player ticks.
  EXPECT_NEAR(runs[10].freq_hz, 100, 1.0);
  EXPECT_NEAR(runs[10].length_ticks, 66, 0.1);
  // The file runs to the end of the run: 3 + 1 s of delays after the tune.
  EXPECT_NEAR(static_cast<double>(wav.samples.size()) / wav.rate,
              static_cast<double>(run_end.count()) / 1e9, 0.002);
}

TEST_F(WavTest, StoppedToneIsCutAndRunEndKeepsAtMostASecondOfSound) {
  const fs::path file = dir_ / "cut.wav";
  {
    platform::VirtualClock clock;
    auto speaker = platform::MakeSpeaker("wav:" + file.string());
    services::SoundPlayer player(clock, *speaker);
    player.Tone(440, 3);  // ticks 1..99
    clock.Advance(services::PlayerTickStart(40));
    player.Tone(440, 0);  // stops at tick 41
    clock.Advance(services::PlayerTickStart(50) - clock.Now());
    player.Tone(220, 100);  // 3,300 ticks from tick 51
    player.Finish();        // at tick 50: the run keeps 583 ticks of sound
  }
  const std::vector<SoundRun> runs = Runs(ReadWav(file));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0].length_ticks, 40, 0.1);
  EXPECT_NEAR(runs[0].freq_hz, 440, 1.0);
  EXPECT_NEAR(runs[1].start_ticks, 51, 0.1);
  EXPECT_NEAR(runs[1].length_ticks, 50 + services::kFinishTailTicks - 51, 0.1);
  EXPECT_NEAR(runs[1].freq_hz, 220, 1.0);
}

TEST_F(WavTest, FileThatCannotBeCreatedIsRefusedAtStart) {
  EXPECT_THROW(platform::MakeSpeaker("wav:" + (dir_ / "no" / "such" / "dir.wav").string()),
               std::invalid_argument);
  EXPECT_THROW(platform::MakeSpeaker("wav:"), std::invalid_argument);
}

}  // namespace
}  // namespace trv::sound_test
