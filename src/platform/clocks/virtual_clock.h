// The clock of --fast runs and tests.
#pragma once

#include "platform/clock.h"

namespace trv::platform {

// A clock that only moves when someone sleeps on it (or a test advances it).
class VirtualClock final : public Clock {
 public:
  Nanos Now() override { return now_; }
  void Advance(Nanos span) { now_ += span; }

 protected:
  void DoSleepUntil(Nanos deadline) override {
    if (deadline > now_) now_ = deadline;
  }

 private:
  Nanos now_{0};
};

}  // namespace trv::platform
