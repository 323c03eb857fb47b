// Signals in a run without a terminal (--headless). SIGINT, SIGTERM and
// SIGHUP are caught: the first one is noted and cuts short the sleep in
// progress, and the run ends at its next wait (a sleep of the clock or a key
// wait) by ProgramEnd with status 128 + the signal's number (130 for
// SIGINT), as a terminal run ends. So the normal ending runs: the screen
// dump and the recording are written and the sound finished. One that comes
// after the run's last wait (its last writes, the ending itself) is not
// lost: the run's exit status is 128 + N all the same, once every byte is on
// the disk (Caught, read at the very end). A second of these signals ends
// the process at once (the default action), for a run that never reaches a
// wait.
#pragma once

#include <csignal>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace trv::platform::headless {

// "SIGINT", "SIGTERM" or "SIGHUP": the signals a headless run catches.
const char* SignalName(int sig);

class HeadlessSignals {
 public:
  // Installs the handlers. Only one HeadlessSignals at a time.
  HeadlessSignals();
  // Closes the wake-up pipe; the handlers stay until the process ends.
  ~HeadlessSignals();
  HeadlessSignals(const HeadlessSignals&) = delete;
  HeadlessSignals& operator=(const HeadlessSignals&) = delete;

  // The first signal that came, or 0; it stays noted when disarmed.
  int Caught() const;
  // Throws ProgramEnd{128 + N} when signal N came, unless disarmed.
  void Check() const;
  // From now on Check never throws (the run has ended; its ending stays).
  void Disarm() { armed_ = false; }
  // Sleeps until `deadline` of `clock` (which must be a real clock), or
  // until a signal comes; then Check()s.
  void SleepUntil(Clock& clock, Nanos deadline) const;

 private:
  bool armed_ = true;
  int pipe_[2] = {-1, -1};
};

// A clock whose waits end the run when a signal came. `real`: `inner` is a
// real clock, and its sleeps are made here, so that a signal cuts them
// short; otherwise (a virtual clock) `inner` advances as it would.
class SignalAwareClock final : public Clock {
 public:
  SignalAwareClock(Clock& inner, const HeadlessSignals& signals, bool real)
      : inner_(inner), signals_(signals), real_(real) {}
  Nanos Now() override { return inner_.Now(); }

 protected:
  void DoSleepUntil(Nanos deadline) override;

 private:
  Clock& inner_;
  const HeadlessSignals& signals_;
  bool real_;
};

// A keyboard whose key waits end the run when a signal came.
class SignalAwareKeyboard final : public Keyboard {
 public:
  SignalAwareKeyboard(Keyboard& inner, const HeadlessSignals& signals)
      : inner_(inner), signals_(signals) {}
  std::optional<Key> Poll() override {
    signals_.Check();
    return inner_.Poll();
  }
  Key Wait() override {
    signals_.Check();
    return inner_.Wait();
  }

 private:
  Keyboard& inner_;
  const HeadlessSignals& signals_;
};

}  // namespace trv::platform::headless
