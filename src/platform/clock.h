// The machine's sense of time. Everything that waits (delays, tones, the
// pacing of the screen) goes through a Clock, so tests and --fast runs can use
// a virtual one that never sleeps while keeping every computed time exact.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/arith.h"

namespace trv::platform {

using Nanos = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Time since the clock was made; monotonic, never wraps.
  virtual Nanos Now() = 0;
  // Returns at or after `deadline`. Real clocks sleep (idle); a terminal
  // clock reads keys into the keyboard buffer and handles resizes meanwhile.
  // The machine's clock (platform/waits.h) takes its idle step first.
  void SleepUntil(Nanos deadline) { DoSleepUntil(deadline); }
  void SleepFor(Nanos span) { SleepUntil(Now() + span); }

 protected:
  virtual void DoSleepUntil(Nanos deadline) = 0;
};

// The BIOS time-of-day count: 1,193,180 / 65,536 ticks a second.
inline constexpr std::int64_t kPitHz = 1'193'180;
inline std::int64_t BiosTicksAt(Nanos t) {
  return MulDiv(t.count(), kPitHz, std::int64_t{65'536} * 1'000'000'000);
}
// The first moment at which the BIOS count reaches `ticks`. Pre: ticks >= 0.
inline Nanos BiosTickStart(std::int64_t ticks) {
  return Nanos(MulDivUp(ticks, std::int64_t{65'536} * 1'000'000'000, kPitHz));
}

}  // namespace trv::platform
