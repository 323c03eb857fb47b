#include "platform/audio/square_wave.h"

#include <algorithm>

#include "core/arith.h"
#include "platform/clock.h"
#include "platform/speaker.h"

namespace trv::platform::audio {

void SquareWaveTimeline::Add(std::int64_t start_tick, std::int64_t length_ticks,
                             std::uint16_t divisor) {
  if (length_ticks <= 0 || divisor == 0) return;  // silence is the default
  entries_.push_back(Entry{start_tick, length_ticks, divisor});
}

void SquareWaveTimeline::Cut(std::int64_t at_tick) {
  while (!entries_.empty() && entries_.back().start >= at_tick) entries_.pop_back();
  for (Entry& entry : entries_) {
    if (entry.end() > at_tick) entry.length = at_tick - entry.start;
  }
}

void SquareWaveTimeline::DropBefore(std::int64_t sample) {
  auto ended = std::find_if(entries_.begin(), entries_.end(),
                            [&](const Entry& entry) { return SampleAtTick(entry.end()) > sample; });
  entries_.erase(entries_.begin(), ended);
}

std::int64_t SquareWaveTimeline::SampleAtTick(std::int64_t tick) const {
  // Tick t begins at t x 2048 / 1,193,180 s; sample n at n / rate s.
  return MulDivUp(tick, kPlayerTickDivisor * rate_, kPitHz);
}

void SquareWaveTimeline::Render(std::int64_t first_sample, std::int16_t* out,
                                std::size_t count) const {
  std::fill(out, out + count, std::int16_t{0});
  const std::int64_t last = first_sample + static_cast<std::int64_t>(count);
  for (const Entry& entry : entries_) {
    std::int64_t begin = std::max(SampleAtTick(entry.start), first_sample);
    std::int64_t end = std::min(SampleAtTick(entry.end()), last);
    if (begin >= end) continue;
    // Position in the wave, in PIT counts times the sample rate, exact:
    // sample n is at n x 1,193,180 - origin, origin = start x 2048 x rate,
    // taken modulo the period. Sample s0 (the entry's first) is r0 past the
    // origin, r0 = s0 x 1,193,180 - origin, below 1,193,180; each sample
    // after it adds 1,193,180. All in 64 bits: every factor is reduced
    // modulo the period or 1,193,180 first.
    const std::int64_t period = std::int64_t{entry.divisor} * rate_;
    const std::int64_t high = std::int64_t{(entry.divisor + 1) / 2} * rate_;
    const std::int64_t scale_mod = kPlayerTickDivisor * rate_ % kPitHz;  // origin = start x this
    const std::int64_t origin_mod = entry.start % kPitHz * scale_mod % kPitHz;
    const std::int64_t r0 = (kPitHz - origin_mod) % kPitHz;
    const std::int64_t step = kPitHz % period;
    std::int64_t phase = ((begin - SampleAtTick(entry.start)) % period * step + r0) % period;
    for (std::int64_t n = begin; n < end; ++n) {
      out[n - first_sample] =
          phase < high ? kSquareLevel : static_cast<std::int16_t>(-kSquareLevel);
      phase = (phase + step) % period;
    }
  }
}

}  // namespace trv::platform::audio
