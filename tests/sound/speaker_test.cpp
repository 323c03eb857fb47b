// Picking the speaker's output, and the audio device following the clock
// (through SDL's dummy and disk drivers, so no sound card is needed). SDL2
// is loaded at run time, so these also run its loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "platform/audio/device_speaker.h"
#include "platform/audio/silent_speaker.h"
#include "platform/clocks/system_clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/speaker.h"
#include "services/sound.h"
#include "support/tools.h"

namespace trv::sound_test {
namespace {

namespace fs = std::filesystem;
using platform::MakeSpeaker;
using platform::SilentSpeaker;

TEST(SpeakerTest, SpecsPickTheirOutput) {
  EXPECT_NE(dynamic_cast<SilentSpeaker*>(MakeSpeaker("none").get()), nullptr);
  for (const char* bad : {"", "wav", "wav:", "sdl", "AUTO", "none:x"}) {
    EXPECT_THROW(MakeSpeaker(bad), std::invalid_argument) << "spec \"" << bad << "\"";
  }
}

TEST(SpeakerTest, AutoOnAVirtualClockIsSilence) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::VirtualClock clock;
  EXPECT_NE(dynamic_cast<SilentSpeaker*>(MakeSpeaker("auto", clock, /*real_time=*/false).get()),
            nullptr);
  unsetenv("SDL_AUDIODRIVER");
}

TEST(SpeakerTest, AutoWithoutADeviceIsSilenceAndSaysNothing) {
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  auto speaker = MakeSpeaker("auto");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(dynamic_cast<SilentSpeaker*>(speaker.get()), nullptr);
  unsetenv("SDL_AUDIODRIVER");
}

// SDL2 not installed, or a library by its name that is not SDL: no device,
// and not a word on the terminal, even with a driver that would open.
TEST(SpeakerTest, WithoutSdlThereIsNoDeviceAndNothingIsSaid) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const char* library : {"libtrv_no_such_sdl.so.0", "libm.so.6"}) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    auto speaker = platform::audio::OpenDeviceSpeaker(std::chrono::steady_clock::now(), library);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << library;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << library;
    EXPECT_EQ(speaker, nullptr) << library;
  }
  unsetenv("SDL_AUDIODRIVER");
}

TEST(SpeakerTest, AutoWithADevicePlaysAndFinishesWithoutBlocking) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SystemClock clock;
  ::testing::internal::CaptureStderr();
  if (!platform::audio::SdlAvailable()) {
    ::testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    TRV_REQUIRE(false, "SDL2 not installed (apt-get install libsdl2-2.0-0)");
  }
  auto speaker = MakeSpeaker("auto", clock, /*real_time=*/true);
  if (dynamic_cast<SilentSpeaker*>(speaker.get()) != nullptr) {
    ::testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    FAIL() << "SDL2 loads, but the dummy device did not open";
  }
  services::SoundPlayer player(clock, *speaker);
  const auto start = clock.Now();
  player.Tone(100, 2);  // returns at once; the sound plays beside the program
  EXPECT_LT(clock.Now() - start, std::chrono::milliseconds(50));
  player.Finish();  // the tone (113 ms) plays out, then the device closes
  EXPECT_LT(clock.Now() - start, std::chrono::seconds(2));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  unsetenv("SDL_AUDIODRIVER");
}

// SDL's disk driver writes what the device would play to a file, at the
// device's pace: the tone lands there where the clock put it.
TEST(SpeakerTest, DeviceOutputFollowsTheTimeline) {
  const fs::path raw =
      fs::temp_directory_path() / ("trv_device_" + std::to_string(std::random_device{}()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  platform::SystemClock clock;
  if (!platform::audio::SdlAvailable()) {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    TRV_REQUIRE(false, "SDL2 not installed (apt-get install libsdl2-2.0-0)");
  }
  auto speaker = MakeSpeaker("auto", clock, /*real_time=*/true);
  ASSERT_EQ(dynamic_cast<SilentSpeaker*>(speaker.get()), nullptr)
      << "SDL2 loads, but the disk device did not open";
  services::SoundPlayer player(clock, *speaker);
  clock.SleepFor(std::chrono::milliseconds(150));
  player.Tone(440, 3);  // 99 ticks, 170 ms
  clock.SleepFor(std::chrono::milliseconds(300));
  player.Finish();
  speaker.reset();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  std::ifstream in(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(raw);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  }
  // One stretch of sound: 99 ticks at 440 Hz (the device rate is 44.1 kHz).
  std::size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  ASSERT_LT(first, samples.size()) << "no sound";
  std::size_t end = first;
  int crossings = 0;
  while (end < samples.size() && samples[end] != 0) {
    if (end > first && (samples[end] > 0) != (samples[end - 1] > 0)) ++crossings;
    ++end;
  }
  for (std::size_t i = end; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
  const double seconds = static_cast<double>(end - first) / 44'100;
  // Exact on an idle machine; a heavily loaded one may delay the device's
  // thread past the point where the position is set again (a few ms).
  EXPECT_NEAR(seconds, 99 * 2'048 / 1'193'180.0, 0.005);
  EXPECT_NEAR(crossings / 2.0 / seconds, 440, 10);
}

}  // namespace
}  // namespace trv::sound_test
