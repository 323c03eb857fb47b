// The machine one run of the program runs on: the DOS drives, the display,
// the keyboard, the clock and the speaker, owned together. Each kind of run
// has one factory that builds the whole machine in one place (the terminal
// run and the headless run in host/machine.h; the test rig its own).
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/waits.h"

namespace trv::platform {

class Machine {
 public:
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  DosDrives& drives() { return drives_; }
  Display& display() { return *display_; }
  // The keyboard and the clock the program waits on: each wait takes the
  // machine's one idle step first (waits.h).
  Keyboard& keyboard() { return waits_->keyboard(); }
  Clock& clock() { return waits_->clock(); }
  // Invariant: outlives the console that presents through it (the console
  // is built after the machine and ends before it).
  Waits& waits() { return *waits_; }
  Speaker& speaker() { return *speaker_; }

  // The run has ended and its last screen has been presented: the host gets
  // back what the machine took (the terminal restored, a recording ended),
  // and a signal no longer cuts the ending short. Only the first call acts.
  virtual void Release() {}
  // The signal N that came during the run without ending it at a wait (it
  // came after the last one), or 0: the run's exit status is then 128 + N.
  // A terminal run's signals end the process themselves.
  virtual int CaughtSignal() const { return 0; }

 protected:
  Machine() = default;
  // The subclass's pieces; called once, in its constructor.
  void Attach(Display& display, Keyboard& keyboard, Clock& clock,
              std::unique_ptr<Speaker> speaker) {
    display_ = &display;
    speaker_ = std::move(speaker);
    // The idle step: what the drive table holds back reaches the host first,
    // so that a failure there stops the program before anything more is
    // shown; then the screen is presented.
    waits_ = std::make_unique<Waits>(clock, keyboard, [this] { drives_.FlushHeldWrites(); });
  }

 private:
  DosDrives drives_;
  Display* display_ = nullptr;
  std::unique_ptr<Waits> waits_;
  std::unique_ptr<Speaker> speaker_;
};

}  // namespace trv::platform
