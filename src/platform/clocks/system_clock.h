// The host's clock for a run in real time.
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace trv::platform {

// The host's monotonic clock; sleeping is a real, idle sleep.
class SystemClock : public Clock {
 public:
  SystemClock();
  Nanos Now() override;

 protected:
  void DoSleepUntil(Nanos deadline) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace trv::platform
