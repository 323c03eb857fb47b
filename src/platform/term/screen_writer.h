// Turns the console's cells into the bytes an ECMA-48 terminal (xterm and
// its kin, the Linux console, tmux, screen) needs to show them, sending only
// the cells that changed since the last update.
//
// The screen sits at the terminal's top-left corner. Colours: the 16 CGA
// colours as the terminal's 16 indexed colours (bright ones as aixterm
// 90-97), as 8 colours with bold for bright, or as exact 24-bit RGB.
// Blink is done in software: the caller passes the blink phase, and in its
// dark half a blinking cell shows only its background, as the PC's does.
#pragma once

#include <string>

#include "platform/screen.h"

namespace trv::platform::term {

enum class ColorMode { kEight, kSixteen, kTrueColor };

class ScreenWriter {
 public:
  explicit ScreenWriter(ColorMode mode) : mode_(mode) {}

  // The bytes that take the terminal from what it shows to `cells`, with
  // blinking cells lit when `blink_lit`. Empty when nothing changed.
  std::string Update(const Screen& cells, bool blink_lit);
  // Forget what the terminal shows (it was cleared or resized); the next
  // Update sends every cell.
  void Invalidate();
  // Forget only the terminal's colour state (someone else set colours).
  void ForgetColors() { sgr_attr_ = -1; }
  // The select-graphic-rendition sequence for an attribute (blink bit not
  // included: see above).
  std::string Sgr(std::uint8_t attr) const;

  ColorMode mode() const { return mode_; }
  static bool HasBlink(const Screen& cells);

 private:
  ColorMode mode_;
  bool valid_ = false;
  Screen shown_{};  // Invariant: when valid_, what the terminal shows (blink applied)
  int sgr_attr_ = -1;  // the attribute the terminal's SGR state has; -1 unknown
};

// The attribute a cell is drawn with in the given blink phase: bit 7 cleared,
// and in the dark half the foreground replaced by the background.
std::uint8_t DrawnAttribute(std::uint8_t attr, bool blink_lit);

}  // namespace trv::platform::term
