// The speaker's timeline as sound: each entry a square wave of
// 1,193,180 / divisor Hz, as PC timer channel 2 makes it in square-wave mode
// (high for the first half of each period, the wave starting afresh with each
// entry), at a fixed quiet level; silence elsewhere. Shared by the WAV file
// and the audio device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trv::platform::audio {

// Peak level: about 22% of full scale, comfortable at a normal volume
// setting (a full-scale square wave is harsh and loud).
inline constexpr std::int16_t kSquareLevel = 7'200;

class SquareWaveTimeline {
 public:
  explicit SquareWaveTimeline(int sample_rate) : rate_(sample_rate) {}

  int sample_rate() const { return rate_; }
  // Pre: entries arrive in time order (start at or after the previous start).
  void Add(std::int64_t start_tick, std::int64_t length_ticks, std::uint16_t divisor);
  // Everything added so far is silent from `at_tick` on.
  void Cut(std::int64_t at_tick);
  // Forgets entries that end at or before sample `sample`.
  void DropBefore(std::int64_t sample);
  // The samples first_sample .. first_sample + count - 1 into `out`.
  void Render(std::int64_t first_sample, std::int16_t* out, std::size_t count) const;
  // The first sample at or after the start of player tick `tick`.
  std::int64_t SampleAtTick(std::int64_t tick) const;
  // The end of the last entry, in player ticks (0 when there is none).
  std::int64_t end_tick() const { return entries_.empty() ? 0 : entries_.back().end(); }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::uint16_t divisor = 0;
    std::int64_t end() const { return start + length; }
  };
  int rate_;
  std::vector<Entry> entries_;
};

}  // namespace trv::platform::audio
