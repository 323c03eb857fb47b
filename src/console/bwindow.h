// BWINDOW: framed text windows with a title set into the top border, an
// optional drop shadow and an optional explode animation. Every cell is
// written with WriteDirect, so the console's attribute and text position are
// neither used nor changed.
#pragma once

#include <functional>
#include <string>

#include "console/console.h"

namespace trv::console {

// The caller's variables that DrawWindow takes by reference: on return the
// title is emptied, explode and shadow are 0, and style 0 has become 5.
struct WindowArgs {
  int top = 0, left = 0, bottom = 0, right = 0;  // the interior
  int style = 2;                                 // 1-5; 0 means 5; any other value draws neither
                                                 // border, interior nor title, only the shadow
  int fg = 15, bg = 0;
  int explode = 0;        // -1 grows the window from its centre
  int shadow = 0;         // 0 none, -1 attribute 0, else the shadow's attribute
  int title_colour = -1;  // -1: title in the border's attribute
  std::string title;
  int page = 0;
  int no_wait = 0;
};

// Draws the window; returns the number of frames drawn (1 without explode).
int DrawWindow(Console& console, WindowArgs& args);

// The interior of one frame of a window as it was drawn.
struct WindowFrame {
  int top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// As above, calling `after_frame` each time a frame is in the cells (tests
// and recordings look at the animation frame by frame this way).
int DrawWindow(Console& console, WindowArgs& args,
               const std::function<void(const WindowFrame&)>& after_frame);

}  // namespace trv::console
