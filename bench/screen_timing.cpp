// Timing fidelity of the screen: the splash's whole length and the explode
// of the program's windows on the real clock, each against its own nominal
// length, the same calls on a virtual clock (which moves exactly by the
// pacing of 32 us a cell, the wipes' 128 us a cell, the delays and the
// tune's waits), so the difference is what the host adds or loses.
//
//   screen_timing_bench [repeats]     (default 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/bwindow.h"
#include "console/console.h"
#include "install/trvins7.h"
#include "platform/audio/silent_speaker.h"
#include "platform/clock.h"
#include "platform/clocks/system_clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/headless/headless_display.h"
#include "platform/keyboard.h"
#include "platform/keys/queue_keyboard.h"
#include "platform/speaker.h"
#include "services/sound.h"

namespace {

using trv::platform::Nanos;

double Ms(Nanos span) { return static_cast<double>(span.count()) / 1e6; }

// The splash with one key typed ahead, on `clock`; its length on that clock.
Nanos SplashLength(trv::platform::Clock& clock) {
  trv::platform::HeadlessDisplay display;
  trv::platform::QueueKeyboard keys;
  keys.Push({'x', 0x2D});
  trv::platform::SilentSpeaker speaker;
  trv::platform::Waits waits(clock, keys);
  trv::console::Console console(display, waits, true);
  trv::services::SoundPlayer sound(waits.clock(), speaker);
  trv::platform::DosDrives dos;
  trv::install::Installer installer{{}, console, dos, sound, waits.clock()};
  const Nanos start = clock.Now();
  trv::install::ShowSplash(installer);
  console.Present();
  return clock.Now() - start;
}

// One exploding window of the program (its frames; its length on `clock`).
Nanos ExplodeLength(trv::platform::Clock& clock, int top, int left, int bottom, int right,
                    int& frames) {
  trv::platform::HeadlessDisplay display;
  trv::platform::QueueKeyboard keys;
  trv::platform::Waits waits(clock, keys);
  trv::console::Console console(display, waits, true);
  trv::console::WindowArgs args;
  args.top = top, args.left = left, args.bottom = bottom, args.right = right;
  args.style = 2, args.fg = 15, args.bg = 0, args.explode = -1, args.shadow = -1;
  args.title = " INSTALL TARVEN ";
  const Nanos start = clock.Now();
  frames = trv::console::DrawWindow(console, args);
  console.Present();
  return clock.Now() - start;
}

void Report(const char* what, Nanos real, Nanos nominal, const std::string& extra = "") {
  std::printf("%-28s %9.1f ms (nominal %9.1f ms, error %+7.1f ms, %+.2f%%)%s\n", what, Ms(real),
              Ms(nominal), Ms(real - nominal), 100.0 * Ms(real - nominal) / Ms(nominal),
              extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
  trv::platform::VirtualClock virtual_clock;
  const Nanos splash_nominal = SplashLength(virtual_clock);
  for (int i = 0; i < repeats; ++i) {
    trv::platform::SystemClock clock;
    Report("splash (ShowSplash)", SplashLength(clock), splash_nominal);
  }
  struct Window {
    const char* name;
    int top, left, bottom, right;
  };
  const Window windows[] = {{"explode 4,4-18,77 (intro)", 4, 4, 18, 77},
                            {"explode 10,10-14,70 (menu)", 10, 10, 14, 70}};
  for (const Window& w : windows) {
    int frames = 0;
    trv::platform::VirtualClock nominal_clock;
    const Nanos nominal = ExplodeLength(nominal_clock, w.top, w.left, w.bottom, w.right, frames);
    for (int i = 0; i < repeats; ++i) {
      trv::platform::SystemClock clock;
      Report(w.name, ExplodeLength(clock, w.top, w.left, w.bottom, w.right, frames), nominal,
             "  " + std::to_string(frames) + " frames");
    }
  }
  return 0;
}
