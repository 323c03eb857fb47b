// Turns the bytes a terminal sends into PC keys (character byte and scan
// code) and host actions. Pure: bytes and the time they arrived are passed
// in, so tests feed byte strings and decide when time runs out.
//
// Escape sequences (CSI and SS3, in the xterm, vt220, rxvt and Linux console
// forms) are decoded whole: the C of a right-arrow sequence is never a
// letter, and a sequence this decoder does not know is dropped whole. A lone
// Esc is known once kEscDelay has passed with nothing after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace trv::platform {

// What the host does itself rather than hand to the program.
enum class HostAction {
  kNone,
  kInterrupt,  // Ctrl-C: end the program at once
  kSuspend,    // Ctrl-Z: stop the program (job control), redraw on resume
  kNextDisk,   // Ctrl-F4: next disk into drive A
};

struct DecodedInput {
  Key key;  // valid when action is kNone
  HostAction action = HostAction::kNone;
  friend bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

// The PC scan code (set 1) of the key that types ASCII `ch` on a US
// keyboard, 0 when there is none. Control characters give their letter's.
std::uint8_t ScanCodeOf(std::uint8_t ch);

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence. Terminals send a
  // whole sequence in one write, so its bytes arrive within microseconds.
  static constexpr Nanos kEscDelay = std::chrono::milliseconds(50);

  // Decodes `bytes`, read at time `now`, appending to `out`. A sequence cut
  // between reads waits for its rest.
  void Feed(std::string_view bytes, Nanos now, std::vector<DecodedInput>& out);
  // Decodes what waited long enough: a lone Esc (or an Esc whose sequence
  // never completed) once kEscDelay has passed since it arrived.
  void Expire(Nanos now, std::vector<DecodedInput>& out);
  // When Expire has something to do; nothing when no bytes wait.
  std::optional<Nanos> Deadline() const;
  bool pending() const { return !pending_.empty(); }

 private:
  // Decodes from the front of pending_; `expired` forces an incomplete
  // sequence at the front to be taken as it stands.
  void Decode(bool expired, std::vector<DecodedInput>& out);

  std::string pending_;
  Nanos pending_since_{0};
};

}  // namespace trv::platform
