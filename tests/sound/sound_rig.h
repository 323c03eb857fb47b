// Test rig for the sound player: a speaker that records what it is told,
// with the player tick at which each call came.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"
#include "services/sound.h"

namespace trv::sound_test {

struct Heard {
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::uint16_t divisor = 0;
  std::int64_t told_at = 0;  // player tick of the clock when the speaker was told
  friend bool operator==(const Heard&, const Heard&) = default;
};

inline void PrintTo(const Heard& heard, std::ostream* out) {
  *out << "{start " << heard.start << " length " << heard.length << " divisor " << heard.divisor
       << " told at " << heard.told_at << "}";
}

class RecordingSpeaker final : public platform::Speaker {
 public:
  explicit RecordingSpeaker(platform::Clock& clock) : clock_(clock) {}
  void Sound(std::int64_t start, std::int64_t length, std::uint16_t divisor) override {
    sounds.push_back(Heard{start, length, divisor, services::PlayerTickAt(clock_.Now())});
  }
  void Cut(std::int64_t at) override { cuts.push_back(at); }
  void Finish(std::int64_t at) override { finishes.push_back(at); }

  std::vector<Heard> sounds;
  std::vector<std::int64_t> cuts;
  std::vector<std::int64_t> finishes;

 private:
  platform::Clock& clock_;
};

// A timer divisor for a frequency, as the player computes it.
inline std::uint16_t Div(int freq_hz) {
  return static_cast<std::uint16_t>(freq_hz == 0 ? 0 : platform::kPitHz / freq_hz);
}

}  // namespace trv::sound_test
