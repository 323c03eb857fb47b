// Placeholder until the speaker outputs are built.
#include "platform/speaker.h"

#include <stdexcept>

namespace trv::platform {
std::unique_ptr<Speaker> MakeSpeaker(const std::string& spec) {
  if (spec == "auto" || spec == "none") return std::make_unique<SilentSpeaker>();
  throw std::invalid_argument("unknown --sound value: " + spec);
}
}  // namespace trv::platform
