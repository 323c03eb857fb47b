// Picks the speaker's output from the --sound value.
#include "platform/speaker.h"

#include <stdexcept>

#include "platform/audio/device_speaker.h"
#include "platform/audio/silent_speaker.h"
#include "platform/audio/wav_speaker.h"

namespace trv::platform {

namespace {

std::unique_ptr<Speaker> MakeSpeakerAt(const std::string& spec,
                                       std::chrono::steady_clock::time_point clock_zero) {
  if (spec == "none") return std::make_unique<SilentSpeaker>();
  if (spec == "auto") {
    if (auto device = audio::OpenDeviceSpeaker(clock_zero)) return device;
    return std::make_unique<SilentSpeaker>();
  }
  if (spec.starts_with("wav:") && spec.size() > 4) {
    return std::make_unique<audio::WavSpeaker>(spec.substr(4));
  }
  throw std::invalid_argument("unknown --sound value: " + spec);
}

}  // namespace

std::unique_ptr<Speaker> MakeSpeaker(const std::string& spec) {
  return MakeSpeakerAt(spec, std::chrono::steady_clock::now());
}

std::unique_ptr<Speaker> MakeSpeaker(const std::string& spec, Clock& clock, bool real_time) {
  // A clock that runs far ahead of real time (--fast): the device could not
  // follow it, so "auto" is silence there, and no audio library is loaded.
  if (spec == "auto" && !real_time) return std::make_unique<SilentSpeaker>();
  return MakeSpeakerAt(spec, std::chrono::steady_clock::now() - clock.Now());
}

}  // namespace trv::platform
