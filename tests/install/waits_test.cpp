// Every wait of the program (a key, a delay, a tone's turn) finds the record
// writes that the drive table held back on the host: a file open across a
// wait holds there what writing each record at once would have left.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install/rig.h"
#include "services/record_file.h"
#include "services/sound.h"

namespace trv::install::test {
namespace {

TEST(Waits, HeldRecordsReachTheHostBeforeEveryWait) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> wait;
  };
  const std::vector<Case> cases = {
      {"a key",
       [](Rig& rig) {
         rig.Keys("x");
         rig.console.WaitAnyKey();
       }},
      {"a key from a list",
       [](Rig& rig) {
         rig.Keys("y");
         rig.console.WaitKeyFrom("YN");
       }},
      {"a delay", [](Rig& rig) { services::DelaySeconds(rig.installer.clock, 1); }},
      {"a tone's turn",
       [](Rig& rig) {
         rig.sound.Tone(440, 4);
         rig.sound.Tone(440, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    services::RecordFile file(rig.dos, "C:\\HELD.DAT", 2);
    const auto field = file.DefineFields({2})[0];
    for (std::int16_t n = 1; n <= 3; ++n) {
      file.Assign(field, services::EncodeInt16(n));
      file.Write(n);
    }
    ASSERT_EQ(rig.c.ReadFile("HELD.DAT"), "");  // held back until something could see it
    c.wait(rig);
    EXPECT_EQ(rig.c.ReadFile("HELD.DAT"), std::string("\x01\x00\x02\x00\x03\x00", 6));
    file.Close();
  }
}

// The machine takes its one idle step (flush, present) exactly once per
// wait: a whole installation, each key wait and each sleep counted where
// the keyboard and the clock that the waits wrap are asked.
TEST(Waits, OneIdleStepForEveryWaitOfAWholeInstallation) {
  class CountingClock final : public platform::Clock {
   public:
    explicit CountingClock(platform::Clock& inner) : inner_(inner) {}
    platform::Nanos Now() override { return inner_.Now(); }
    int sleeps = 0;

   protected:
    void DoSleepUntil(platform::Nanos deadline) override {
      ++sleeps;
      inner_.SleepUntil(deadline);
    }

   private:
    platform::Clock& inner_;
  };
  class CountingKeyboard final : public platform::Keyboard {
   public:
    explicit CountingKeyboard(platform::Keyboard& inner) : inner_(inner) {}
    std::optional<platform::Key> Poll() override { return inner_.Poll(); }
    platform::Key Wait() override {
      ++waits;
      return inner_.Wait();
    }
    int waits = 0;

   private:
    platform::Keyboard& inner_;
  };
  Rig rig;
  CountingClock clock(rig.clock);
  CountingKeyboard keyboard(rig.keyboard);
  platform::Waits waits(clock, keyboard, [&] { rig.dos.FlushHeldWrites(); });
  console::Console console(rig.display, waits, /*paced=*/true);
  services::SoundPlayer sound(waits.clock(), rig.speaker);
  Installer installer{InstallState{}, console, rig.dos, sound, waits.clock()};
  rig.Keys("  YYEYC<swap>C<swap>C");
  rig.host_media.MountFloppy(rig.dos, 'A', rig.media);
  const Ending ending = rig.Catch([&] { RunProgram(installer); });
  EXPECT_EQ(ending.status, kExitNormal);
  EXPECT_GT(keyboard.waits, 5);
  EXPECT_GT(clock.sleeps, 100);  // the paced screens, the delays, the tune
  EXPECT_EQ(waits.idle_steps(), keyboard.waits + clock.sleeps);
}

}  // namespace
}  // namespace trv::install::test
