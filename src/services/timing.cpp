// DelaySeconds on the BIOS tick count and the player's tick arithmetic.
#include "services/sound.h"

#include "core/arith.h"

namespace trv::services {

namespace {
constexpr std::int64_t kPlayerTickNs = platform::kPlayerTickDivisor * 1'000'000'000;
}  // namespace

std::int64_t PlayerTickAt(platform::Nanos t) {
  return MulDiv(t.count(), platform::kPitHz, kPlayerTickNs);
}

platform::Nanos PlayerTickStart(std::int64_t ticks) {
  return platform::Nanos(MulDivUp(ticks, kPlayerTickNs, platform::kPitHz));
}

void DelaySeconds(platform::Clock& clock, std::uint16_t seconds) {
  const std::int64_t n = std::int64_t{seconds} * 18;
  if (n == 0) return;
  // The wait ends at the first moment of tick t0 + n. The host's tick count
  // never wraps, so a wait across midnight is no different from any other.
  const std::int64_t end_tick = platform::BiosTicksAt(clock.Now()) + n;
  while (platform::BiosTicksAt(clock.Now()) < end_tick) {
    clock.SleepUntil(platform::BiosTickStart(end_tick));
  }
}

}  // namespace trv::services
