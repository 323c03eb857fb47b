// Placeholder until the sound player is built.
#include "services/sound.h"

namespace trv::services {

void DelaySeconds(platform::Clock&, std::uint16_t) {}
struct SoundPlayer::Impl {};
SoundPlayer::SoundPlayer(platform::Clock&, platform::Speaker&) {}
void SoundPlayer::Tone(int, float, std::source_location) {}
void SoundPlayer::PlayTune(std::string_view, std::source_location) {}
void SoundPlayer::Finish() {}
void WipeScreen(console::Console& console, std::uint8_t attr) {
  for (int i = 0; i < platform::kCells; ++i) console.StoreCell(i, {' ', attr});
}

}  // namespace trv::services
