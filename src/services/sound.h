// Timing, tones and tunes: DelaySeconds on the BIOS tick count, the sound
// player's note queue (as a timeline in player ticks), Tone, PlayTune with
// its music notation, and WipeScreen.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string_view>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/speaker.h"

namespace trv::services {

// Returns after seconds x 18 BIOS ticks; 0 returns at once.
void DelaySeconds(platform::Clock& clock, std::uint16_t seconds);

class SoundPlayer {
 public:
  SoundPlayer(platform::Clock& clock, platform::Speaker& speaker);
  // Queues one note of `duration_ticks` clock ticks; 0 Hz is silence, a 0
  // duration stops the sound. 1-36 Hz, negatives, too long: "Illegal function call".
  void Tone(int freq_hz, float duration_ticks,
            std::source_location where = std::source_location::current());
  // Plays a tune in the music notation; returns as its last note begins.
  void PlayTune(std::string_view tune,
                std::source_location where = std::source_location::current());
  // Ends the timeline at the current moment (the speaker finishes its output).
  void Finish();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Blanks all 2000 cells to character 32 in `attr`, in the wipe order, paced.
void WipeScreen(console::Console& console, std::uint8_t attr);

}  // namespace trv::services
