// The speaker as the host's audio device (SDL2 audio), playing the timeline
// in step with the clock. SDL2 is not linked: its shared library is loaded
// when the device is first opened, so runs without the device (headless,
// --fast, --sound none or wav:) never load it and its tree.
#pragma once

#include <chrono>
#include <memory>

#include "platform/speaker.h"

namespace trv::platform::audio {

// Opens the default audio device, or returns nothing when SDL2 is not
// installed, there is no device or it cannot be opened; says nothing on the
// terminal either way (the audio libraries' messages are kept off it).
// `clock_zero` is the real moment of the clock's zero: tick t is played
// t x 2,048 / 1,193,180 s after it.
std::unique_ptr<Speaker> OpenDeviceSpeaker(std::chrono::steady_clock::time_point clock_zero);

// SDL2's shared library, by its run-time name (the package libsdl2-2.0-0).
inline constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// As above, with SDL2 loaded from `sdl_library` (a name for dlopen): a
// library that is missing, or lacks SDL's functions, is no device either.
std::unique_ptr<Speaker> OpenDeviceSpeaker(std::chrono::steady_clock::time_point clock_zero,
                                           const char* sdl_library);

// Whether the device can be tried at all: this build has SDL2's headers and
// SDL2's library loads (it stays loaded). False means "auto" is silence.
bool SdlAvailable();

}  // namespace trv::platform::audio
