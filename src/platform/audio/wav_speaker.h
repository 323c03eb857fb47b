// The speaker as a WAV file: 16-bit mono PCM of the whole timeline, from the
// clock's zero to the end of the run, written when the run finishes.
#pragma once

#include <fstream>
#include <string>

#include "platform/audio/square_wave.h"
#include "platform/speaker.h"

namespace trv::platform::audio {

inline constexpr int kWavSampleRate = 44'100;

class WavSpeaker final : public Speaker {
 public:
  // Creates (truncates) the file now, so that a path that cannot be written
  // is known at start. Throws std::invalid_argument when it cannot.
  explicit WavSpeaker(const std::string& path, int sample_rate = kWavSampleRate);
  // A run that never called Finish is written up to its last entry's end.
  ~WavSpeaker() override;

  void Sound(std::int64_t start_tick, std::int64_t length_ticks, std::uint16_t divisor) override;
  void Cut(std::int64_t at_tick) override;
  void Finish(std::int64_t at_tick) override;
  std::string Error() const override { return error_; }

 private:
  std::string path_;
  std::ofstream file_;
  SquareWaveTimeline timeline_;
  bool finished_ = false;
  std::string error_;
};

}  // namespace trv::platform::audio
