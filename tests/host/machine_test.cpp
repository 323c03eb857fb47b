// The machine factories: the drives the options name, the errors they give,
// and a silent run that loads no audio library.
#include "host/machine.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/audio/device_speaker.h"
#include "platform/audio/silent_speaker.h"
#include "support/temp_drive.h"

namespace trv::host {
namespace {

namespace fs = std::filesystem;

// The audio libraries' names as they appear in the process's mappings.
std::string LoadedAudioLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    for (const char* library : {"libSDL2", "libpulse", "libasound"}) {
      if (line.find(library) != std::string::npos && found.find(library) == std::string::npos) {
        found += std::string(library) + " ";
      }
    }
  }
  return found;
}

TEST(MachineTest, HeadlessMachineHasTheDrivesTheOptionsName) {
  trv::test::TempDrive c{"trv-machine-c"};
  fs::create_directories(c.path() / "GAMES");
  auto machine = MakeMachine(ParseOptions(
      {"--headless", "--fast", "--mount", "C=" + c.path().string(), "--start", "C:\\GAMES"}));
  platform::DosDrives& drives = machine->drives();
  EXPECT_EQ(drives.CurrentDrive(), 2);
  EXPECT_EQ(drives.CurrentDir(2), "GAMES");
  EXPECT_EQ(drives.MediumOf('A'), (std::pair<int, int>{0, 0}));  // drive A, no disk
  machine->Release();
}

TEST(MachineTest, FaultsSayWhetherTheHelpHintFollows) {
  trv::test::TempDrive c{"trv-machine-c"};
  const std::string mount = "C=" + c.path().string();
  struct Case {
    std::vector<std::string> args;
    bool hint;
  };
  const Case cases[] = {
      // A folder that went away after the options were read.
      {{"--headless", "--mount", "D=" + (c.path() / "gone").string()}, true},
      {{"--headless", "--mount", mount, "--record", (c.path() / "no/such/run.cast").string()},
       false},
      {{"--headless", "--mount", mount, "--sound", "wav:" + (c.path() / "no/x.wav").string()},
       true},
  };
  fs::create_directories(c.path() / "gone");
  for (const Case& test_case : cases) {
    HostOptions options = ParseOptions(test_case.args);
    fs::remove_all(c.path() / "gone");
    SCOPED_TRACE(test_case.args.back());
    try {
      MakeMachine(options);
      ADD_FAILURE() << "no error";
    } catch (const MachineError& e) {
      EXPECT_EQ(e.hint(), test_case.hint) << e.what();
    }
  }
}

// A --fast run's clock runs ahead of real time, so the device is not even
// tried: neither SDL2 nor the sound servers' libraries are loaded.
TEST(MachineTest, FastHeadlessRunLoadsNoAudioLibrary) {
  trv::test::TempDrive c{"trv-machine-c"};
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto machine =
      MakeMachine(ParseOptions({"--headless", "--fast", "--mount", "C=" + c.path().string()}));
  EXPECT_NE(dynamic_cast<platform::SilentSpeaker*>(&machine->speaker()), nullptr);
  EXPECT_EQ(LoadedAudioLibraries(), "");
  machine->Release();
  machine.reset();
  EXPECT_EQ(LoadedAudioLibraries(), "");

  // The check sees a library when one is loaded: a run in real time tries
  // the device.
  machine = MakeMachine(ParseOptions({"--headless", "--mount", "C=" + c.path().string()}));
  machine->Release();
  machine.reset();
  unsetenv("SDL_AUDIODRIVER");
  if (LoadedAudioLibraries().empty()) {
    ASSERT_FALSE(platform::audio::SdlAvailable()) << "a run in real time did not try the device";
    TRV_REQUIRE(false, "SDL2 not installed (apt-get install libsdl2-2.0-0)");
  }
  EXPECT_NE(LoadedAudioLibraries().find("libSDL2"), std::string::npos);
}

}  // namespace
}  // namespace trv::host
