// Every wait of the program (a key, a delay, a tone's turn) finds the record
// writes that the drive table held back on the host: a file open across a
// wait holds there what writing each record at once would have left.
#include <gtest/gtest.h>

#include <functional>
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
      {"a delay", [](Rig& rig) { services::DelaySeconds(rig.clock, 1); }},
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

}  // namespace
}  // namespace trv::install::test
