// The speaker of --sound none, and the fallback when no output can be had.
#pragma once

#include "platform/speaker.h"

namespace trv::platform {

// Renders nothing.
class SilentSpeaker final : public Speaker {
 public:
  void Sound(std::int64_t, std::int64_t, std::uint16_t) override {}
  void Cut(std::int64_t) override {}
  void Finish(std::int64_t) override {}
};

}  // namespace trv::platform
