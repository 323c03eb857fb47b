// What the terminal named by TERM can do, from its terminfo entry.
#pragma once

#include <string>

#include "platform/term/screen_writer.h"

namespace trv::platform::term {

struct TerminalTraits {
  std::string error;  // non-empty: this terminal cannot show the screen (why)
  ColorMode colors = ColorMode::kSixteen;
  // ECH erases in the current background (terminfo `bce` and `ech`).
  bool erase_in_background = false;
  // Tab stops start every 8 columns (terminfo `it#8` and `ht`).
  bool tabs_every_8 = false;
};

// `term` is $TERM (nullptr when unset), `colorterm` $COLORTERM; `fd` the
// terminal. A terminal must be able to position the cursor.
TerminalTraits ProbeTerminal(const char* term, const char* colorterm, int fd);

}  // namespace trv::platform::term
