/*
 * Turns the terminal's name, two environment values and the terminfo entry into a TerminalTraits,
 * and judges locale names by their character set. ProbeTerminal refuses an empty or dumb name
 * first, then takes the function table from Terminfo and reads the capabilities while the entry is
 * loaded. Failures are returned as text in an error string, so a caller tests that before it
 * relies on the other traits. The two locale functions share no state with the probe: one is given
 * a codeset, the other has to find it in the name.
 */
#include "platform/term/terminfo.h"

#include <curses.h>
#include <dlfcn.h>
#include <term.h>

#include <string_view>
#include <type_traits>

namespace trv::platform::term {
namespace {

// The terminfo library, loaded when a terminal is first probed: only a
// terminal run reads terminfo, so a headless run never maps or relocates it.
// <term.h> gives the declarations, so the pointer types cannot drift from
// them. Once loaded it stays loaded for the rest of the process.
struct TerminfoApi {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::tigetflag) tigetflag = nullptr;
  decltype(&::tigetnum) tigetnum = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
  std::string error;  // non-empty: no usable library (why)
};

// When this fails, some or all pointers are still null, so error has to be tested before any of
// them is called.
TerminfoApi LoadTerminfo() {
  TerminfoApi api;
  // Debian's terminfo library, then ncursesw where terminfo is built into it.
  constexpr const char* kLibraries[] = {"libtinfo.so.6", "libncursesw.so.6"};
  void* library = nullptr;
  for (const char* name : kLibraries) {
    // The first name that loads wins. RTLD_NOW makes an unresolved symbol fail here instead of at
    // a later call, and RTLD_LOCAL keeps the library's symbols out of the lookup for others.
    if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  }
  if (library == nullptr) {
    api.error =
        "cannot load the terminfo library libtinfo.so.6 (install libtinfo6, or run with "
        "--headless)";
    return api;
  }
  auto bind = [library](auto& function, const char* name) {
    // decltype(function) is a reference type, which the symbol's address cannot be cast to
    // usefully; stripping it leaves the exact pointer type of the member being filled.
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    return function != nullptr;
  };
  if (!(bind(api.setupterm, "setupterm") && bind(api.tigetstr, "tigetstr") &&
        bind(api.tigetflag, "tigetflag") && bind(api.tigetnum, "tigetnum") &&
        bind(api.set_curterm, "set_curterm") && bind(api.del_curterm, "del_curterm"))) {
    api.error = "the terminfo library lacks a function the installer needs (run with --headless)";
  }
  return api;
}

const TerminfoApi& Terminfo() {
  // The static is initialised once, even with several threads, and a failed load is kept too:
  // later probes get the same error without another try.
  static const TerminfoApi api = LoadTerminfo();
  return api;
}

// Terminal types whose windows take a title by OSC 2 although their
// terminfo entries say nothing of it (xterm's has no `tsl`). Terminals that
// do not know OSC 2 (the Linux console, DEC VTs) are not among them.
bool NamedForTitles(std::string_view name) {
  static constexpr std::string_view kFamilies[] = {
      "xterm", "rxvt",  "screen",  "tmux",  "alacritty", "kitty",   "foot",  "st-",
      "vte",   "gnome", "konsole", "putty", "wezterm",   "contour", "iterm", "mintty"};
  // Matched whole, because a prefix of two letters would take in unrelated names; variants such as
  // st-256color match "st-" below.
  if (name == "st") return true;
  for (std::string_view family : kFamilies) {
    if (name.substr(0, family.size()) == family) return true;
  }
  return false;
}

}  // namespace

TerminalTraits ProbeTerminal(const char* term, const char* colorterm, const char* no_color,
                             int fd) {
  TerminalTraits traits;
  std::string_view name = term ? term : "";
  if (name.empty()) {
    traits.error =
        "TERM is not set, so the terminal type is unknown (set it, e.g. "
        "TERM=xterm-256color, or run with --headless)";
    return traits;
  }
  if (name == "dumb") {
    traits.error =
        "TERM=dumb cannot position the cursor (use a full-screen terminal, or run "
        "with --headless)";
    return traits;
  }
  const TerminfoApi& ti = Terminfo();
  if (!ti.error.empty()) {
    traits.error = ti.error;
    return traits;
  }
  int err = 0;
  // Given a place for the error code, setupterm returns on failure; with a null pointer it would
  // print a message and exit the process.
  if (ti.setupterm(term, fd, &err) != OK) {
    traits.error = err == -1 ? "no terminfo database found for TERM=" + std::string(name)
                             : "unknown terminal type TERM=" + std::string(name) +
                                   " (no terminfo entry; try TERM=xterm-256color)";
    return traits;
  }
  // tigetstr gives null for a capability the entry lacks and (char*)-1 for a name that is no
  // string capability, so both values are tested wherever a string is needed.
  const char* cup = ti.tigetstr("cup");
  int hardcopy = ti.tigetflag("hc");
  int colors = ti.tigetnum("colors");
  const char* ech_string = ti.tigetstr("ech");
  traits.erase_in_background =
      ti.tigetflag("bce") > 0 && ech_string != nullptr && ech_string != reinterpret_cast<char*>(-1);
  const char* ht_string = ti.tigetstr("ht");
  traits.tabs_every_8 =
      ti.tigetnum("it") == 8 && ht_string != nullptr && ht_string != reinterpret_cast<char*>(-1);
  const char* tsl_string = ti.tigetstr("tsl");
  traits.titles =
      (tsl_string != nullptr && tsl_string != reinterpret_cast<char*>(-1)) || NamedForTitles(name);
  // set_curterm hands back the entry that was current, and del_curterm frees it. The capability
  // strings may go with it, so from here cup is only compared with the two failure values, not
  // read.
  ti.del_curterm(ti.set_curterm(nullptr));
  if (cup == nullptr || cup == reinterpret_cast<char*>(-1) || hardcopy > 0) {
    traits.error = "TERM=" + std::string(name) +
                   " cannot position the cursor (use a full-screen terminal, or run with "
                   "--headless)";
    return traits;
  }
  std::string_view ct = colorterm ? colorterm : "";
  // The order decides: a non-empty no_color beats everything, and so does a count below 8,
  // including the negative one tigetnum gives when colors is absent. After that colorterm outranks
  // the count: 256 colours with "truecolor" give kTrueColor, without it kSixteen.
  if ((no_color != nullptr && *no_color != '\0') || colors < 8) {
    traits.colors = ColorMode::kMonochrome;
  } else if (ct == "truecolor" || ct == "24bit") {
    traits.colors = ColorMode::kTrueColor;
  } else if (colors >= 16) {
    traits.colors = ColorMode::kSixteen;
  } else {
    traits.colors = ColorMode::kEight;
  }
  return traits;
}

namespace {

constexpr std::string_view kCannotShow =
    ", not UTF-8, so the screen's box and block characters cannot be shown (run with a UTF-8 "
    "locale, e.g. LC_ALL=C.UTF-8)";

}  // namespace

std::string LocaleCharsetError(std::string_view locale_name, std::string_view codeset) {
  // The names C and POSIX pass whatever their codeset says.
  if (codeset == "UTF-8" || locale_name == "C" || locale_name == "POSIX") return {};
  return "the locale's character set is " + std::string(codeset) + std::string(kCannotShow);
}

std::string MissingLocaleError(std::string_view locale_name) {
  if (locale_name.empty() || locale_name == "C" || locale_name == "POSIX") return {};
  // language[_territory][.codeset][@modifier]
  std::string_view codeset;
  if (const std::size_t dot = locale_name.find('.'); dot != std::string_view::npos) {
    codeset = locale_name.substr(dot + 1);
    // The modifier is cut off: de_DE.ISO-8859-15@euro leaves ISO-8859-15. Without an @, find gives
    // npos and substr keeps the whole rest.
    codeset = codeset.substr(0, codeset.find('@'));
  }
  std::string folded;
  for (char c : codeset) {
    // Spellings are folded to one form, so UTF-8, utf8 and UTF_8 all compare equal to "utf8". Only
    // ASCII capitals are lowered, independent of the current locale.
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  if (folded == "utf8") return {};
  const std::string name(locale_name);
  if (codeset.empty()) {
    return "the locale " + name + " is not installed and names no character set" +
           std::string(kCannotShow);
  }
  return "the locale " + name + " is not installed; its character set is " + std::string(codeset) +
         std::string(kCannotShow);
}

}  // namespace trv::platform::term
