// DelaySeconds on the BIOS tick count.
#include <gtest/gtest.h>

#include <vector>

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
  // Counts the call even when the deadline has passed, but then leaves the time alone, so the
  // clock never runs backwards here.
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
  // Starts one nanosecond apart can end a whole tick apart: just before tick 1,000 the count is
  // still 999, so three seconds end at 999 + 54 = 1,053, while a start on the tick ends at 1,054.
  const std::vector<Case> cases = {
      {1, Nanos(0)},
      {1, Nanos(123'456'789)},
      {3, Nanos(0)},
      {3, BiosTickStart(1'000) - Nanos(1)},
      {3, BiosTickStart(1'000)},
      {65'535, Nanos(86'400'000'000'000)},  // a day in: no wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.seconds << " s from " << c.start.count() << " ns");
    CountingClock clock;
    clock.Set(c.start);
    const std::int64_t t0 = BiosTicksAt(c.start);
    services::DelaySeconds(clock, c.seconds);
    EXPECT_EQ(clock.Now(), BiosTickStart(t0 + 18 * c.seconds));
    EXPECT_EQ(BiosTicksAt(clock.Now()), t0 + 18 * c.seconds);
    // One nanosecond earlier must still be the previous tick, which pins the wake-up to the tick's
    // very first moment.
    EXPECT_EQ(BiosTicksAt(clock.Now() - Nanos(1)), t0 + 18 * c.seconds - 1);
    EXPECT_EQ(clock.sleeps, 1);
  }
}

TEST(DelayTest, ZeroSecondsReturnsAtOnce) {
  CountingClock clock;
  clock.Set(Nanos(5'000));
  services::DelaySeconds(clock, 0);
  EXPECT_EQ(clock.Now(), Nanos(5'000));
  // Checked apart from the time, since a sleep until now would leave the clock unchanged too.
  EXPECT_EQ(clock.sleeps, 0);
}

}  // namespace
}  // namespace trv::sound_test
