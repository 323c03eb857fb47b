// A headless run's recording: the bytes a terminal of 80 columns and 26
// rows would have been sent, with the times of the run's clock, written as
// an asciicast. Blink is recorded lit (no blink phases).
#pragma once

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/term/cast_writer.h"
#include "platform/term/screen_writer.h"

namespace trv::platform::term {

class RecordingDisplay final : public Display {
 public:
  static constexpr int kHeight = kRows + 1;  // the prompt's row below the screen

  RecordingDisplay(CastWriter& cast, Clock& clock) : cast_(cast), clock_(clock) {}
  void Present(const Screen& cells) override;
  // The end of the run: the cursor below the screen and shown again.
  void Finish();

 private:
  CastWriter& cast_;
  Clock& clock_;
  // As xterm-256color (the recording's TERM): ECH in the background colour,
  // tabs every 8 columns.
  ScreenWriter writer_{ColorMode::kSixteen, true, true};
  bool started_ = false;
};

}  // namespace trv::platform::term
