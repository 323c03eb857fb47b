// What stands in for the PC speaker: it is told the sound player's timeline
// (each entry's start and length in player ticks of 2,048 / 1,193,180 s,
// counted from the clock's zero, and its timer divisor) and renders it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace trv::platform {

inline constexpr std::int64_t kPlayerTickDivisor = 2'048;  // PIT counts per player tick

class Speaker {
 public:
  virtual ~Speaker() = default;
  // A square wave of 1,193,180 / divisor Hz from `start` for `length` player
  // ticks; divisor 0 is silence. Entries arrive in time order.
  virtual void Sound(std::int64_t start_tick, std::int64_t length_ticks,
                     std::uint16_t divisor) = 0;
  // Everything from `at_tick` on is silent (a 0-length Tone stopped the sound).
  virtual void Cut(std::int64_t at_tick) = 0;
  // The run ends at `at_tick`; flush what is pending (a WAV file is written).
  virtual void Finish(std::int64_t at_tick) = 0;
};

class SilentSpeaker final : public Speaker {
 public:
  void Sound(std::int64_t, std::int64_t, std::uint16_t) override {}
  void Cut(std::int64_t) override {}
  void Finish(std::int64_t) override {}
};

// "auto" (the audio device when there is one, else silence), "none", or
// "wav:FILE". Throws std::invalid_argument for anything else.
std::unique_ptr<Speaker> MakeSpeaker(const std::string& spec);

}  // namespace trv::platform
