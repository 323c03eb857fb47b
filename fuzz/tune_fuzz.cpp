// The tune reader and the sound player on any tune text. A bad command is
// the fatal stop "Illegal function call", an expected ending; anything else
// thrown, a crash or a sanitizer report is a finding.
// Checks: the tune state stays in range; every note has a frequency of the
// octave 0-6 table and at least one unit; the player hands the speaker its
// entries in time order, each starting where the one before it ended or
// later.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ending.h"
#include "platform/clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/speaker.h"
#include "services/sound.h"
#include "services/tune.h"

namespace {

using trv::services::TuneEntry;
using trv::services::TuneState;

class OrderedSpeaker final : public trv::platform::Speaker {
 public:
  void Sound(std::int64_t start_tick, std::int64_t length_ticks, std::uint16_t) override {
    if (start_tick < next_tick_ || length_ticks < 0) std::abort();
    next_tick_ = start_tick + length_ticks;
  }
  void Cut(std::int64_t) override {}
  void Finish(std::int64_t) override {}

 private:
  std::int64_t next_tick_ = 0;
};

void CheckState(const TuneState& state) {
  if (state.tempo < 32 || state.tempo > 255 || state.octave < 0 || state.octave > 6 ||
      state.length < 1 || state.length > 64) {
    std::abort();
  }
}

void ExpectIllegal(const trv::FatalError& fatal) {
  if (std::strcmp(fatal.what(), "Illegal function call") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string tune(reinterpret_cast<const char*>(data), size);
  TuneState state;
  try {
    trv::services::ReadTune(
        tune, state,
        [&](const TuneEntry& entry) {
          CheckState(state);
          if (entry.units < 1 || entry.units > 96'000 / 32) std::abort();
          if (entry.note && (entry.freq_hz < 65 || entry.freq_hz > 7902)) std::abort();
          if (!entry.note && entry.freq_hz != 0) std::abort();
        },
        std::source_location::current());
  } catch (const trv::FatalError& fatal) {
    ExpectIllegal(fatal);
  }
  CheckState(state);

  // The same text through the player, on a clock that moves only when the
  // player waits.
  trv::platform::VirtualClock clock;
  OrderedSpeaker speaker;
  trv::services::SoundPlayer player(clock, speaker);
  try {
    player.PlayTune(tune);
  } catch (const trv::FatalError& fatal) {
    ExpectIllegal(fatal);
  }
  player.Finish();
  return 0;
}
