// The machine's waits and its one idle step. Every wait of the program (for
// a key, for a delay, for a tone's turn, for the screen's pacing) starts
// with the idle step, exactly once: what the drive table holds back reaches
// the host, then the screen is presented. The waits go through the clock
// and the keyboard this hands out; the clock it wraps only tells time and
// sleeps, and the keyboard it wraps only gives keys.
#pragma once

#include <functional>
#include <utility>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace trv::platform {

class Waits {
 public:
  // `flush`: writes out what the drive table holds back (none where there
  // is no drive table). Pre: `clock` and `keyboard` outlive this.
  Waits(Clock& clock, Keyboard& keyboard, std::function<void()> flush = {})
      : clock_(clock, *this), keyboard_(keyboard, *this), flush_(std::move(flush)) {}
  Waits(const Waits&) = delete;
  Waits& operator=(const Waits&) = delete;

  // Sleeping on it takes the idle step first.
  Clock& clock() { return clock_; }
  // Waiting on it for a key takes the idle step first (Poll does not wait).
  Keyboard& keyboard() { return keyboard_; }
  // What the idle step presents: the console's cells, while it lives.
  void SetPresenter(std::function<void()> present) { present_ = std::move(present); }
  void IdleStep() {
    ++idle_steps_;
    if (flush_) flush_();
    if (present_) present_();
  }
  int idle_steps() const { return idle_steps_; }

 private:
  class StepClock final : public Clock {
   public:
    StepClock(Clock& inner, Waits& waits) : inner_(inner), waits_(waits) {}
    Nanos Now() override { return inner_.Now(); }

   protected:
    void DoSleepUntil(Nanos deadline) override {
      waits_.IdleStep();
      inner_.SleepUntil(deadline);
    }

   private:
    Clock& inner_;
    Waits& waits_;
  };
  class StepKeyboard final : public Keyboard {
   public:
    StepKeyboard(Keyboard& inner, Waits& waits) : inner_(inner), waits_(waits) {}
    std::optional<Key> Poll() override { return inner_.Poll(); }
    Key Wait() override {
      waits_.IdleStep();
      return inner_.Wait();
    }

   private:
    Keyboard& inner_;
    Waits& waits_;
  };

  StepClock clock_;
  StepKeyboard keyboard_;
  std::function<void()> flush_;
  std::function<void()> present_;
  int idle_steps_ = 0;
};

}  // namespace trv::platform
