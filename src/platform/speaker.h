// What stands in for the PC speaker: it is told the sound player's timeline
// (each entry's start and length in player ticks of 2,048 / 1,193,180 s,
// counted from the clock's zero, and its timer divisor) and renders it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"

namespace trv::platform {

inline constexpr std::int64_t kPlayerTickDivisor = 2'048;  // PIT counts per player tick

class Speaker {
 public:
  virtual ~Speaker() = default;
  // A square wave of 1,193,180 / divisor Hz from `start` for `length` player
  // ticks; divisor 0 is silence. Entries arrive in time order.
  virtual void Sound(std::int64_t start_tick, std::int64_t length_ticks, std::uint16_t divisor) = 0;
  // Everything told so far is silent from `at_tick` on (a 0-length Tone
  // stopped the sound); entries told later sound as told.
  virtual void Cut(std::int64_t at_tick) = 0;
  // The run ends at `at_tick`; flush what is pending (a WAV file is written,
  // the device plays until `at_tick` and closes). Later calls change nothing.
  virtual void Finish(std::int64_t at_tick) = 0;
  // Empty, or why the output failed (a WAV file that could not be written).
  virtual std::string Error() const { return {}; }
};

// "auto" (the audio device when there is one, else silence), "none", or
// "wav:FILE". Throws std::invalid_argument for anything else, and for a WAV
// file that cannot be created.
// The device plays tick t at t x 2,048 / 1,193,180 s after the clock's zero,
// in real time, a few tens of milliseconds late (the device's buffering);
// without a clock, the clock's zero is taken to be the moment of the call.
// A clock that does not run in real time (`real_time` false: a --fast run
// or a test's virtual clock) makes "auto" silence, without trying the device.
std::unique_ptr<Speaker> MakeSpeaker(const std::string& spec);
std::unique_ptr<Speaker> MakeSpeaker(const std::string& spec, Clock& clock, bool real_time);

}  // namespace trv::platform
