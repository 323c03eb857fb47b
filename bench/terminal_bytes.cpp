// Bytes to the terminal against ncurses, the classic optimiser of terminal
// output. The frames the console presents during a scripted installation
// (paced as in a terminal run, on a virtual clock) are replayed through
// ncurses (one doupdate a frame, newterm onto a file, the same terminfo
// entry) and through the program's ScreenWriter, and the bytes each sends
// are counted. Both outputs are fed to libvterm, and every frame must look
// the same from both, or the figures are not printed.
//
// Every frame counts, the first one too (all its cells changed); the set-up
// before it does not (ncurses' newterm and cursor hiding, the program's
// take-over).
//
//   terminal_bytes_bench [TERM...]     (default: xterm-256color tmux-256color)
#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/ending.h"
#include "host/media/media.h"
#include "install/trvins7.h"
#include "platform/audio/silent_speaker.h"
#include "platform/cga_palette.h"
#include "platform/clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/dos_drives.h"
#include "platform/keyboard.h"
#include "platform/keys/key_script.h"
#include "platform/keys/queue_keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/term/screen_writer.h"
#include "platform/term/terminfo.h"
#include "services/sound.h"

namespace {

namespace fs = std::filesystem;
using trv::platform::kCells;
using trv::platform::kColumns;
using trv::platform::kRows;
using trv::platform::Screen;
using trv::platform::term::ScreenWriter;

// A terminal one row taller than the screen, as the program likes it (row
// 26 is its status line), so that neither writer meets the bottom margin.
constexpr int kTermRows = kRows + 1;

class FrameRecorder final : public trv::platform::Display {
 public:
  void Present(const Screen& cells) override { frames.push_back(cells); }
  std::vector<Screen> frames;
};

// The installation of scripts/bench.sh: drives C and E, three disks in A.
std::vector<Screen> InstallationFrames(const fs::path& work) {
  const char* files[][2] = {{"d1", "TRVU.EXE"},  {"d1", "TRVU.DOC"},  {"d2", "TARVN.EXE"},
                            {"d2", "TARVN.DOC"}, {"d2", "TARVN.HLP"}, {"d2", "TVDIR.EXE"},
                            {"d3", "TVACD.EXE"}, {"d3", "TVFP.EXE"},  {"d3", "TVFP.HLP"}};
  for (const char* dir : {"c", "e", "d1", "d2", "d3"}) fs::create_directories(work / dir);
  for (auto& [disk, name] : files) std::ofstream(work / disk / name) << std::string(20000, 'x');

  trv::platform::DosDrives drives;
  trv::host::media::Media media;
  media.MountFixed(drives, 'C', {work / "c"}, false);
  media.MountFixed(drives, 'E', {work / "e"}, false);
  media.MountFloppy(drives, 'A', {work / "d1", work / "d2", work / "d3"});
  drives.SetStart("C:\\");
  trv::platform::QueueKeyboard keys;
  trv::platform::QueueScript(trv::platform::ParseKeyScript("xxyyeyc<swap>c<swap>c"), keys,
                             [&] { drives.SwapMedium('A'); });
  FrameRecorder display;
  trv::platform::VirtualClock clock;
  trv::platform::SilentSpeaker speaker;
  trv::platform::Waits waits(clock, keys, [&] { drives.FlushHeldWrites(); });
  trv::console::Console console(display, waits, true);
  trv::services::SoundPlayer sound(waits.clock(), speaker);
  trv::install::Installer installer{{}, console, drives, sound, waits.clock()};
  try {
    trv::install::RunProgram(installer);
  } catch (const trv::ProgramEnd& end) {
    if (end.status != trv::kExitNormal) {
      std::fprintf(stderr, "terminal_bytes_bench: the installation ended with %d (%s)\n",
                   end.status, end.reason.c_str());
      std::exit(1);
    }
  }
  console.Present();
  return std::move(display.frames);
}

// A libvterm screen fed one writer's bytes.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(kTermRows, kColumns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, {row, column}, &cell);
    return cell;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// What both terminals must show of a cell: its glyph and background, and
// its foreground (colour and bold) where it is not a blank.
bool SameLook(const VTermScreenCell& a, const VTermScreenCell& b) {
  const std::uint32_t ca = a.chars[0] ? a.chars[0] : U' ';
  const std::uint32_t cb = b.chars[0] ? b.chars[0] : U' ';
  if (ca != cb || !vterm_color_is_equal(&a.bg, &b.bg) || a.attrs.reverse != b.attrs.reverse) {
    return false;
  }
  if (ca == U' ' || ca == U'\u00A0') return true;
  return a.attrs.bold == b.attrs.bold && vterm_color_is_equal(&a.fg, &b.fg);
}

// ncurses on `term`, writing into a file whose growth is what it sent.
class Curses {
 public:
  explicit Curses(const char* term) : out_(std::tmpfile()), in_(std::fopen("/dev/null", "r")) {
    screen_ = newterm(term, out_, in_);
    if (!screen_) {
      std::fprintf(stderr, "terminal_bytes_bench: ncurses knows no TERM=%s\n", term);
      std::exit(1);
    }
    set_term(screen_);
    start_color();
    nonl();
    leaveok(stdscr, TRUE);
    curs_set(0);
  }
  ~Curses() {
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
  }
  // The bytes that show `cells`, blinking cells lit.
  std::string Update(const Screen& cells) {
    for (int i = 0; i < kCells; ++i) {
      const std::uint8_t attr = trv::platform::term::DrawnAttribute(cells[i].attr, true);
      int fg = trv::platform::CgaToAnsi(attr & 15);
      const int bg = trv::platform::CgaToAnsi((attr >> 4) & 7);
      attr_t bold = A_NORMAL;
      if (COLORS < 16 && fg >= 8) fg -= 8, bold = A_BOLD;  // as the writer's eight colours
      char32_t glyph = trv::platform::kCp437ToUnicode[cells[i].ch];
      wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
      cchar_t cell;
      setcchar(&cell, text, bold, Pair(fg, bg), nullptr);
      mvwadd_wch(stdscr, i / kColumns, i % kColumns, &cell);
    }
    wnoutrefresh(stdscr);
    doupdate();
    return Sent();
  }
  // What was written since the last call.
  std::string Sent() {
    std::fflush(out_);
    struct stat st {};
    fstat(fileno(out_), &st);
    std::string bytes(static_cast<std::size_t>(st.st_size - offset_), '\0');
    if (!bytes.empty() && pread(fileno(out_), bytes.data(), bytes.size(), offset_) < 0) {
      std::perror("pread");
      std::exit(1);
    }
    offset_ = st.st_size;
    return bytes;
  }

 private:
  // A colour pair for ANSI colours fg on bg, made when first wanted (some
  // entries have fewer pairs than the 128 combinations).
  short Pair(int fg, int bg) {
    short& pair = pairs_[bg][fg];
    if (pair == 0) {
      pair = ++pairs_made_;
      if (pair >= COLOR_PAIRS ||
          init_pair(pair, static_cast<short>(fg), static_cast<short>(bg)) != OK) {
        std::fprintf(stderr, "terminal_bytes_bench: ncurses has no colour pair %d\n", pair);
        std::exit(1);
      }
    }
    return pair;
  }

  std::FILE* out_;
  std::FILE* in_;
  short pairs_[8][16] = {};
  short pairs_made_ = 0;
  SCREEN* screen_;
  off_t offset_ = 0;
};

struct Figures {
  long long ours = 0;
  long long curses = 0;
  long long changed_cells = 0;
  long long changed_frames = 0;
  long long frames_ours_longer = 0;  // frames for which ours sent more than ncurses
};

Figures Replay(const char* term, const std::vector<Screen>& frames) {
  // The writer set up as the program sets it up for this TERM.
  trv::platform::term::TerminalTraits traits =
      trv::platform::term::ProbeTerminal(term, nullptr, nullptr, 1);
  if (!traits.error.empty()) {
    std::fprintf(stderr, "terminal_bytes_bench: %s\n", traits.error.c_str());
    std::exit(1);
  }
  ScreenWriter writer(traits.colors, traits.erase_in_background, traits.tabs_every_8);
  Curses curses(term);
  Emulator ours_shown, curses_shown;
  ours_shown.Feed("\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J");  // the program's take-over
  curses_shown.Feed(curses.Sent());
  Figures figures;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::string ours = writer.Update(frames[f], true);
    const std::string theirs = curses.Update(frames[f]);
    ours_shown.Feed(ours);
    curses_shown.Feed(theirs);
    for (int i = 0; i < kCells; ++i) {
      if (!SameLook(ours_shown.Cell(i / kColumns, i % kColumns),
                    curses_shown.Cell(i / kColumns, i % kColumns))) {
        std::fprintf(stderr, "terminal_bytes_bench: TERM=%s frame %zu: row %d column %d differs\n",
                     term, f, i / kColumns + 1, i % kColumns + 1);
        std::exit(1);
      }
    }
    figures.ours += static_cast<long long>(ours.size());
    figures.curses += static_cast<long long>(theirs.size());
    figures.frames_ours_longer += ours.size() > theirs.size();
    int changed = f == 0 ? kCells : 0;
    for (int i = 0; f > 0 && i < kCells; ++i) {
      changed += trv::platform::term::ShownGlyph(frames[f][i], true) !=
                 trv::platform::term::ShownGlyph(frames[f - 1][i], true);
    }
    figures.changed_cells += changed;
    figures.changed_frames += changed > 0;
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");  // ncursesw writes UTF-8 only in a UTF-8 locale
  setenv("LINES", std::to_string(kTermRows).c_str(), 1);
  setenv("COLUMNS", std::to_string(kColumns).c_str(), 1);
  static const char* const kDefaultTerms[] = {"xterm-256color", "tmux-256color"};
  const char* const* first = argv + 1;
  const char* const* last = argv + argc;
  if (first == last) first = std::begin(kDefaultTerms), last = std::end(kDefaultTerms);

  char pattern[] = "/tmp/trv-termbytes-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  const std::vector<Screen> frames = InstallationFrames(work);
  fs::remove_all(work);

  for (const char* const* term_it = first; term_it != last; ++term_it) {
    const char* term = *term_it;
    const Figures f = Replay(term, frames);
    std::printf(
        "TERM=%s frames %zu changed_frames %lld changed_cells %lld ours %lld ncurses %lld "
        "ratio %.3f frames_ours_longer %lld\n",
        term, frames.size(), f.changed_frames, f.changed_cells, f.ours, f.curses,
        f.curses ? static_cast<double>(f.ours) / static_cast<double>(f.curses) : 0.0,
        f.frames_ours_longer);
  }
  return 0;
}
