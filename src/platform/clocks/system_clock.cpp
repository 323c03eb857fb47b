/*
 * Measures time on the steady clock from its own construction, and sleeps until deadlines counted
 * from that same start.
 */
#include "platform/clocks/system_clock.h"

#include <thread>

namespace trv::platform {

SystemClock::SystemClock() : start_(std::chrono::steady_clock::now()) {}

Nanos SystemClock::Now() {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now() - start_);
}

void SystemClock::DoSleepUntil(Nanos deadline) { std::this_thread::sleep_until(start_ + deadline); }

}  // namespace trv::platform
