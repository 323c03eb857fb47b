// The speaker as the host's audio device (SDL2 audio), playing the timeline
// in step with the clock.
#pragma once

#include <chrono>
#include <memory>

#include "platform/speaker.h"

namespace trv::platform::audio {

// Opens the default audio device, or returns nothing when there is none or
// it cannot be opened; says nothing on the terminal either way (the audio
// libraries' messages are kept off it). `clock_zero` is the real moment of
// the clock's zero: tick t is played t x 2,048 / 1,193,180 s after it.
std::unique_ptr<Speaker> OpenDeviceSpeaker(std::chrono::steady_clock::time_point clock_zero);

}  // namespace trv::platform::audio
