#include "platform/term/terminfo.h"

#include <curses.h>
#include <term.h>

#include <string_view>

namespace trv::platform::term {

TerminalTraits ProbeTerminal(const char* term, const char* colorterm, int fd) {
  TerminalTraits traits;
  std::string_view name = term ? term : "";
  if (name.empty()) {
    traits.error = "TERM is not set, so the terminal type is unknown (set it, e.g. "
                   "TERM=xterm-256color, or run with --headless)";
    return traits;
  }
  if (name == "dumb") {
    traits.error = "TERM=dumb cannot position the cursor (use a full-screen terminal, or run "
                   "with --headless)";
    return traits;
  }
  int err = 0;
  if (setupterm(const_cast<char*>(term), fd, &err) != OK) {
    traits.error = err == -1 ? "no terminfo database found for TERM=" + std::string(name)
                             : "unknown terminal type TERM=" + std::string(name) +
                                   " (no terminfo entry; try TERM=xterm-256color)";
    return traits;
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  int hardcopy = tigetflag(const_cast<char*>("hc"));
  int colors = tigetnum(const_cast<char*>("colors"));
  const char* ech_string = tigetstr(const_cast<char*>("ech"));
  traits.erase_in_background = tigetflag(const_cast<char*>("bce")) > 0 && ech_string != nullptr &&
                            ech_string != reinterpret_cast<char*>(-1);
  const char* ht_string = tigetstr(const_cast<char*>("ht"));
  traits.tabs_every_8 = tigetnum(const_cast<char*>("it")) == 8 && ht_string != nullptr &&
                        ht_string != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1) || hardcopy > 0) {
    traits.error = "TERM=" + std::string(name) +
                   " cannot position the cursor (use a full-screen terminal, or run with "
                   "--headless)";
    return traits;
  }
  std::string_view ct = colorterm ? colorterm : "";
  if (ct == "truecolor" || ct == "24bit") {
    traits.colors = ColorMode::kTrueColor;
  } else if (colors >= 16) {
    traits.colors = ColorMode::kSixteen;
  } else {
    traits.colors = ColorMode::kEight;
  }
  return traits;
}

std::string LocaleCharsetError(std::string_view locale_name, std::string_view codeset) {
  if (codeset == "UTF-8" || locale_name == "C" || locale_name == "POSIX") return {};
  return "the locale's character set is " + std::string(codeset) +
         ", not UTF-8, so the screen's box and block characters cannot be shown (run with a "
         "UTF-8 locale, e.g. LC_ALL=C.UTF-8)";
}

}  // namespace trv::platform::term
