#include "services/tune.h"

#include <optional>

#include "core/ascii.h"
#include "core/ending.h"

namespace trv::services {

namespace {

// Cursor over the tune text: blanks are skipped between and inside commands,
// lower case counts as upper case.
class TuneReader {
 public:
  TuneReader(std::string_view text, std::source_location where) : text_(text), where_(where) {}

  [[noreturn]] void Fail() const { throw FatalError(kIllegalFunctionCall, where_); }

  // The next non-blank character, folded to upper case, or 0 at the end.
  char Peek() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ == text_.size()) return 0;
    char c = text_[pos_];
    return AsciiUpper(c);
  }
  void Skip() { ++pos_; }

  // One to five decimal digits, or nothing when no digit follows. Values of
  // 256 and more lie outside every command's range.
  std::optional<int> Number() {
    if (char c = Peek(); c < '0' || c > '9') return std::nullopt;
    int value = 0;
    for (int digits = 0; digits < 5 && pos_ < text_.size(); ++digits) {
      char c = text_[pos_];
      if (c < '0' || c > '9') break;
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return value;
  }
  // A number that must be there and lie in [low, high].
  int Value(int low, int high) {
    std::optional<int> value = Number();
    if (!value || *value < low || *value > high) Fail();
    return *value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::source_location where_;
};

// Semitone of a note letter in its octave, C = 1 ... B = 12.
int Semitone(char letter) {
  switch (letter) {
    case 'C': return 1;
    case 'D': return 3;
    case 'E': return 5;
    case 'F': return 6;
    case 'G': return 8;
    case 'A': return 10;
    default: return 12;  // 'B'
  }
}

}  // namespace

int NoteHz(int semitone, int octave) {
  int hz = kOctave6Hz[semitone - 1];
  int shift = 6 - octave;
  if (shift == 0) return hz;
  return (hz >> shift) + ((hz >> (shift - 1)) & 1);
}

void ReadTune(std::string_view tune, TuneState& state,
              const std::function<void(const TuneEntry&)>& emit, std::source_location where) {
  TuneReader reader(tune, where);
  for (char c = reader.Peek(); c != 0; c = reader.Peek()) {
    reader.Skip();
    switch (c) {
      case 'T': state.tempo = reader.Value(32, 255); continue;
      case 'O': state.octave = reader.Value(0, 6); continue;
      case 'L': state.length = reader.Value(1, 64); continue;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': break;
      default: reader.Fail();  // a character that starts no command
    }
    int semitone = Semitone(c);
    char accidental = reader.Peek();
    if (accidental == '#' || accidental == '+') {
      if (c == 'B' || c == 'E') reader.Fail();
      reader.Skip();
      ++semitone;
    } else if (accidental == '-') {
      if (c == 'C' || c == 'F') reader.Fail();
      reader.Skip();
      --semitone;
    }
    int length = state.length;
    if (std::optional<int> own = reader.Number()) {
      if (*own < 1 || *own > 64) reader.Fail();
      length = *own;
    }
    int units = 96'000 / (state.tempo * length);
    if (units == 0) continue;  // too short to play
    // Normal articulation: 7/8 sounding (at least one unit), 1/8 silent.
    int sound_units = units * 7 / 8;
    if (sound_units < 1) sound_units = 1;
    emit(TuneEntry{true, NoteHz(semitone, state.octave), sound_units});
    if (int rest_units = units / 8; rest_units != 0) emit(TuneEntry{false, 0, rest_units});
  }
}

}  // namespace trv::services
