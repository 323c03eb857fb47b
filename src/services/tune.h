// The music notation of PlayTune: its reader and the tune state it keeps
// from one tune to the next. Used by the sound player only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

namespace trv::services {

// Tune state kept for the whole run. Articulation (7/8) and play mode
// (foreground) are fixed: the program never changes them.
struct TuneState {
  int tempo = 120;  // quarter notes a minute, 32-255
  int octave = 4;   // 0-6
  int length = 4;   // default note length, 1-64 (4 = quarter)
};

// One queue entry a tune produces: a note of `freq_hz`, or a rest, lasting
// `units` of 1/400 s.
struct TuneEntry {
  bool note = false;
  int freq_hz = 0;
  int units = 0;
};

// Octave-6 frequencies of C, C#, ... B: the equal-tempered scale with A at
// 7040 Hz, round(7040 x 2^((k - 10) / 12)) for semitone k = 1..12.
inline constexpr std::array<int, 12> kOctave6Hz = {4186, 4435, 4699, 4978, 5274, 5588,
                                                   5920, 6272, 6645, 7040, 7459, 7902};

// Frequency of semitone 1..12 in octave 0..6: the octave-6 frequency shifted
// right by 6 - octave bits, plus the last bit shifted out (a half rounds up).
int NoteHz(int semitone, int octave);

// Reads `tune` left to right, updating `state` and handing each queue entry
// to `emit` in order. A bad command or value throws the FatalError "Illegal
// function call" at `where`; the entries emitted before it and the state
// changes made before it stand.
void ReadTune(std::string_view tune, TuneState& state,
              const std::function<void(const TuneEntry&)>& emit, std::source_location where);

}  // namespace trv::services
