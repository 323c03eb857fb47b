// What the terminal named by TERM can do, from its terminfo entry.
#pragma once

#include <string>
#include <string_view>

#include "platform/term/screen_writer.h"

namespace trv::platform::term {

struct TerminalTraits {
  std::string error;  // non-empty: this terminal cannot show the screen (why)
  ColorMode colors = ColorMode::kSixteen;
  // ECH erases in the current background (terminfo `bce` and `ech`).
  bool erase_in_background = false;
  // Tab stops start every 8 columns (terminfo `it#8` and `ht`).
  bool tabs_every_8 = false;
  // The window has a title that OSC 2 sets (terminfo `tsl`, or a terminal
  // of the xterm, rxvt, screen or tmux families and their kin).
  bool titles = false;
};

// `term` is $TERM (nullptr when unset), `colorterm` $COLORTERM, `no_color`
// $NO_COLOR (set and not empty: no colours, https://no-color.org); `fd` the
// terminal. A terminal must be able to position the cursor. One with fewer
// than 8 colours in terminfo (vt100, xterm-mono) is monochrome.
TerminalTraits ProbeTerminal(const char* term, const char* colorterm, const char* no_color, int fd);

// Why the locale rules out the screen's characters, or empty. The screen is
// always written in UTF-8: a UTF-8 locale says the terminal takes it, and so
// does the C or POSIX locale (the default of containers, cron and ssh
// sessions, which names no character set; every terminal emulator in use
// speaks UTF-8). Only a locale that names another character set refuses.
// `locale_name` is the LC_CTYPE locale's name, `codeset` its character set.
std::string LocaleCharsetError(std::string_view locale_name, std::string_view codeset);
// Why the terminal cannot be written when locale `locale_name` (the first
// of LC_ALL, LC_CTYPE and LANG that is set) is not installed, or empty: a
// name that is C, POSIX or names UTF-8 is written UTF-8; any other would
// have been refused installed, and is refused as it stands.
std::string MissingLocaleError(std::string_view locale_name);

}  // namespace trv::platform::term
