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

namespace trv::platform {

class Machine {
 public:
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  DosDrives& drives() { return drives_; }
  Display& display() { return *display_; }
  Keyboard& keyboard() { return *keyboard_; }
  // Invariant: outlives everything that registers a before-wait hook on it
  // (the console is built after the machine and ends before it).
  Clock& clock() { return *clock_; }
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
    keyboard_ = &keyboard;
    clock_ = &clock;
    speaker_ = std::move(speaker);
    // Before every wait (a key, a delay, a tone, the screen's pacing), what
    // the drive table holds back reaches the host. First among the hooks, so
    // that a failure there stops the program before anything more is shown.
    clock.AddBeforeWait([this] { drives_.FlushHeldWrites(); });
  }

 private:
  DosDrives drives_;
  Display* display_ = nullptr;
  Keyboard* keyboard_ = nullptr;
  Clock* clock_ = nullptr;
  std::unique_ptr<Speaker> speaker_;
};

}  // namespace trv::platform
