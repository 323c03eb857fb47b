// DelaySeconds on the BIOS tick count, the player's tick arithmetic, and the
// screen wipe.
#include <array>

#include "services/sound.h"

namespace trv::services {

namespace {
constexpr std::int64_t kPlayerTickNs = platform::kPlayerTickDivisor * 1'000'000'000;
}  // namespace

std::int64_t PlayerTickAt(platform::Nanos t) {
  return static_cast<std::int64_t>(static_cast<__int128>(t.count()) * platform::kPitHz /
                                   kPlayerTickNs);
}

platform::Nanos PlayerTickStart(std::int64_t ticks) {
  __int128 num = static_cast<__int128>(ticks) * kPlayerTickNs;
  return platform::Nanos(static_cast<std::int64_t>((num + platform::kPitHz - 1) / platform::kPitHz));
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

void WipeScreen(console::Console& console, std::uint8_t attr) {
  // Each pass blanks every eighth cell; the passes start at the outer columns
  // of each group of eight and move inwards, so the screen dissolves in
  // vertical stripes. 25 rows x 10 cells a pass.
  constexpr std::array<int, 8> kWipeOrder = {0, 7, 1, 6, 2, 5, 3, 4};
  constexpr int kCellsPerPass = platform::kRows * 10;
  for (int start : kWipeOrder) {
    for (int i = 0; i < kCellsPerPass; ++i) {
      // The wait for the display comes before each write.
      console.Pace(kWipeCellPace);
      console.StoreCell(start + 8 * i, platform::ScreenCell{' ', attr});
    }
  }
}

}  // namespace trv::services
