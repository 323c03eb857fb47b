/*
 * Turns presented screens into timed cast events, with the terminal setup before the first.
 */
#include "platform/term/recording_display.h"

namespace trv::platform::term {

void RecordingDisplay::Present(const Screen& cells) {
  std::string bytes;
  if (!started_) {
    // Update relies on autowrap being off, which ?7l sets.
    bytes = "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    started_ = true;
  }
  bytes += writer_.Update(cells, true);
  cast_.Output(clock_.Now(), bytes);
}

void RecordingDisplay::Finish() {
  cast_.Output(clock_.Now(), "\x1b[0m\x1b[?7h\x1b[26;1H\x1b[?25h");
}

}  // namespace trv::platform::term
