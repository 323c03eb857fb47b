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

// Invariant: the clock is declared before the console, so it outlives the
// console's before-wait hook.
struct Rig {
  explicit Rig(bool paced = false) : console(display, keyboard, clock, paced) {}
  platform::HeadlessDisplay display;
  platform::QueueKeyboard keyboard;
  platform::VirtualClock clock;
  Console console;
};

}  // namespace trv::console
