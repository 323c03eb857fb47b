// A console on a headless display, a queued keyboard and a virtual clock.
#pragma once

#include "console/console.h"
#include "platform/clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/display.h"
#include "platform/headless/headless_display.h"
#include "platform/keyboard.h"
#include "platform/keys/queue_keyboard.h"

namespace trv::console {

// Invariant: the waits are declared before the console, so they outlive it.
// Sleeping on `waits.clock()` (and waiting on `waits.keyboard()`) takes the
// idle step, which presents the console; `clock` itself only tells time.
struct Rig {
  explicit Rig(bool paced = false) : console(display, waits, paced) {}
  platform::HeadlessDisplay display;
  platform::QueueKeyboard keyboard;
  platform::VirtualClock clock;
  platform::Waits waits{clock, keyboard};
  Console console;
};

}  // namespace trv::console
