// Timing, tones and tunes: DelaySeconds on the BIOS tick count, the sound
// player's note queue (as a timeline in player ticks), Tone, PlayTune with
// its music notation.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string_view>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace trv::services {

// Returns after seconds x 18 BIOS ticks; 0 returns at once.
void DelaySeconds(platform::Clock& clock, std::uint16_t seconds);

// The player's tick: 2,048 / 1,193,180 s (about 1.716 ms). Player tick t
// begins t x 2,048 / 1,193,180 s after the clock's zero.
std::int64_t PlayerTickAt(platform::Nanos t);
// The first moment at which the player's tick count reaches `ticks`.
platform::Nanos PlayerTickStart(std::int64_t ticks);

// Queue entries waiting besides the one playing.
inline constexpr int kQueueCapacity = 38;
// When the run ends, sound still queued plays on for at most this many
// player ticks (about one second) and is cut there.
inline constexpr std::int64_t kFinishTailTicks = 583;

class SoundPlayer {
 public:
  SoundPlayer(platform::Clock& clock, platform::Speaker& speaker);
  ~SoundPlayer();
  // One player per speaker: its queue is its own, so it is never copied.
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;
  // Queues one note of `duration_ticks` clock ticks; 0 Hz is silence, a 0
  // duration stops the sound. 1-36 Hz, negatives, too long: "Illegal function call".
  void Tone(int freq_hz, float duration_ticks,
            std::source_location where = std::source_location::current());
  // Plays a tune in the music notation; returns as its last note begins.
  void PlayTune(std::string_view tune,
                std::source_location where = std::source_location::current());
  // Ends the timeline at the current moment (the speaker finishes its output):
  // what is still queued sounds on for at most kFinishTailTicks. Only the
  // first call has an effect.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trv::services
