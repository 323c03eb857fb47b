// The binary in a real terminal: run under a pty whose output libvterm
// decodes, the screen compared cell for cell (characters through the CP437
// table, and colours) with the headless --dump-screen of the same keys; the
// terminal's modes after the run; arrows at a prompt; a recording replayed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cga_palette.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/utf8.h"
#include "support/tools.h"

namespace trv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPtyRows = 26;
constexpr int kPtyColumns = 80;

// A glyph that shows no foreground (CGA bytes 0, 32 and 255).
bool IsBlank(char32_t glyph) { return glyph == U' ' || glyph == U'\u00A0'; }

// A screen dump read back: the 2000 cells.
struct Dump {
  platform::Screen cells{};
  bool ok = false;
};

Dump ReadDump(const fs::path& file) {
  Dump dump;
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string json = ss.str();
  auto rows = [&](const char* key) {
    std::vector<std::string> out;
    std::smatch block;
    if (!std::regex_search(json, block,
                           std::regex(std::string("\"") + key + R"re(": \[([^\]]*)\])re"))) {
      return out;
    }
    std::string body = block[1];
    std::regex row("\"([0-9A-Fa-f]{160})\"");
    for (std::sregex_iterator it(body.begin(), body.end(), row), end; it != end; ++it) {
      out.push_back((*it)[1]);
    }
    return out;
  };
  auto chars = rows("chars");
  auto attrs = rows("attrs");
  if (chars.size() != 25 || attrs.size() != 25) return dump;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      dump.cells[r * 80 + c].ch =
          static_cast<std::uint8_t>(std::stoi(chars[r].substr(c * 2, 2), nullptr, 16));
      dump.cells[r * 80 + c].attr =
          static_cast<std::uint8_t>(std::stoi(attrs[r].substr(c * 2, 2), nullptr, 16));
    }
  }
  dump.ok = true;
  return dump;
}

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("trv_pty_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the binary headless with `args` (plus --headless --fast and a dump)
// in `dir`; returns the dump and sets `status`.
Dump Headless(const fs::path& dir, std::vector<std::string> args, int& status) {
  fs::path dump = dir / "headless.json";
  std::string command = "cd '" + dir.string() + "' && '" + TRV_BINARY +
                        "' --headless --dump-screen '" + dump.string() + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >/dev/null 2>&1";
  int raw = std::system(command.c_str());
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return ReadDump(dump);
}

// The binary under a pty: libvterm decodes what it writes.
class PtyRun {
 public:
  // `env`: NAME=VALUE set, or NAME= unset, in the child. `under`: a program
  // (found on PATH) and its arguments that run the binary.
  PtyRun(const fs::path& dir, const std::vector<std::string>& args, int rows = kPtyRows,
         int columns = kPtyColumns, const std::vector<std::string>& env = {},
         const std::vector<std::string>& under = {})
      : rows_(rows), columns_(columns) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave, &initial_modes_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      ::login_tty(slave);
      ::setenv("TERM", "xterm-256color", 1);
      ::unsetenv("COLORTERM");
      ::setenv("LC_ALL", "C.UTF-8", 1);
      for (const std::string& e : env) {
        auto eq = e.find('=');
        std::string name = e.substr(0, eq), value = e.substr(eq + 1);
        if (value.empty()) ::unsetenv(name.c_str());
        else ::setenv(name.c_str(), value.c_str(), 1);
      }
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      std::vector<std::string> copy = under;
      copy.push_back(TRV_BINARY);
      copy.insert(copy.end(), args.begin(), args.end());
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    slave_ = slave;  // kept open: its modes can be read after the run
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~PtyRun() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (vt_) vterm_free(vt_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool started() const { return pid_ > 0 && vt_ != nullptr; }

  // Reads output for up to `span`, returning early once `done` holds.
  bool Pump(Clock::duration span, const std::function<bool()>& done = nullptr) {
    auto deadline = Clock::now() + span;
    for (;;) {
      Drain();
      if (done && done()) return true;
      if (Clock::now() >= deadline) return false;
      struct pollfd fd {
        master_, POLLIN, 0
      };
      ::poll(&fd, 1, 20);
    }
  }
  // Feeds libvterm directly, as if another program had written to the terminal.
  void Inject(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Send(const std::string& bytes) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    (void)n;
  }
  // Waits for the program to end (output read meanwhile); -1 on time-out.
  int WaitExit(Clock::duration span) {
    Pump(span, [&] {
      if (exited_) return true;
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        exited_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      }
      return exited_;
    });
    Drain();
    return exited_ ? status_ : -1;
  }

  // Differences between rows 1-25 of the terminal and `want`; empty when
  // they agree. A blinking cell may show its dark half (foreground = background).
  std::string Diff(const platform::Screen& want) const {
    std::string out;
    int shown = 0;
    for (int r = 0; r < platform::kRows; ++r) {
      for (int c = 0; c < platform::kColumns; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        const platform::ScreenCell& w = want[r * 80 + c];
        char32_t got_ch = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        char32_t want_ch = platform::kCp437ToUnicode[w.ch];
        int want_fg = platform::CgaToAnsi(w.attr & 15);
        int want_bg = platform::CgaToAnsi((w.attr >> 4) & 7);
        int got_fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
        int got_bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
        // A blank shows no foreground, so the terminal may keep any there.
        bool fg_ok =
            got_fg == want_fg || ((w.attr & 0x80) && got_fg == want_bg) || IsBlank(want_ch);
        if (got_ch != want_ch || !fg_ok || got_bg != want_bg) {
          if (shown++ < 8) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "row %d col %d: got U+%04X fg %d bg %d, want U+%04X fg %d bg %d\n", r + 1,
                          c + 1, static_cast<unsigned>(got_ch), got_fg, got_bg,
                          static_cast<unsigned>(want_ch), want_fg, want_bg);
            out += buf;
          }
        }
      }
    }
    if (shown > 8) out += std::to_string(shown) + " cells differ\n";
    return out;
  }
  // Waits until rows 1-25 show `want`; returns the last difference.
  std::string WaitForScreen(const platform::Screen& want, Clock::duration span) {
    Pump(span, [&] { return Diff(want).empty(); });
    return Diff(want);
  }
  std::string RowText(int row) const {
    std::string out;
    for (int c = 0; c < columns_; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
      platform::AppendUtf8(out, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    return out;
  }
  // Resizes the pty (the kernel tells the program by SIGWINCH) and libvterm.
  void Resize(int rows, int columns) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
  }
  pid_t pid() const { return pid_; }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  struct termios Modes() const {
    struct termios t {};
    ::tcgetattr(slave_, &t);
    return t;
  }
  const struct termios& initial_modes() const { return initial_modes_; }
  const std::string& output() const { return output_; }

 private:
  void Drain() {
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return;
      output_.append(buf, static_cast<std::size_t>(n));
      held_.append(buf, static_cast<std::size_t>(n));
      // libvterm loses a UTF-8 character split between two writes, so a
      // cut-off character waits for the rest of its bytes.
      std::size_t whole = held_.size();
      for (std::size_t back = 1; back <= 3 && back <= held_.size(); ++back) {
        auto c = static_cast<unsigned char>(held_[held_.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back) whole = held_.size() - back;
        break;
      }
      vterm_input_write(vt_, held_.data(), whole);
      held_.erase(0, whole);
    }
  }
  std::string held_;

  int rows_, columns_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  struct termios initial_modes_ {};
  std::string output_;
};

#define REQUIRE_PTY(run) \
  if (!(run).started()) GTEST_SKIP() << "no pty available"

bool ModesRestored(const struct termios& now, const struct termios& before) {
  return now.c_lflag == before.c_lflag && now.c_iflag == before.c_iflag &&
         now.c_oflag == before.c_oflag && now.c_cc[VMIN] == before.c_cc[VMIN];
}

// The setting most tests share: drives C and D, three disks in drive A.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"C", "D", "disk1", "disk2", "disk3"})
      fs::create_directories(dir_.path() / d);
    const std::vector<std::vector<const char*>> disks = {
        {"TRVINS.EXE", "TRVU.EXE", "TRVU.DOC", "STARTUP.BAT"},
        {"TARVN.EXE", "TVDIR.EXE", "TARVN.HLP", "TARVN.DOC"},
        {"TVACD.EXE", "TVFP.EXE", "TVFP.HLP", "LANDINGS.ARC", "ADVKIT1.ARC"}};
    for (std::size_t i = 0; i < disks.size(); ++i) {
      for (const char* name : disks[i]) {
        std::ofstream(dir_.path() / ("disk" + std::to_string(i + 1)) / name) << name << "\r\n";
      }
    }
  }
  // The drive options, and then `more`.
  // --fast and no sound unless `paced`.
  std::vector<std::string> Args(std::vector<std::string> more, bool paced = false) const {
    const fs::path& p = dir_.path();
    std::vector<std::string> args = {"--sound",
                                     "none",

                                     "--mount",
                                     "C=" + (p / "C").string(),
                                     "--mount",
                                     "D=" + (p / "D").string(),
                                     "--floppy",
                                     "A=" + (p / "disk1").string() + "," + (p / "disk2").string() +
                                         "," + (p / "disk3").string()};
    if (!paced) args.push_back("--fast");
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // The headless dump after `keys` (D's folder emptied first).
  platform::Screen HeadlessScreen(const std::string& keys, int want_status) {
    fs::remove_all(dir_.path() / "D");
    fs::create_directories(dir_.path() / "D");
    int status = -1;
    Dump dump = Headless(dir_.path(), Args({"--keys", keys}), status);
    EXPECT_TRUE(dump.ok) << keys;
    EXPECT_EQ(status, want_status) << keys;
    fs::remove_all(dir_.path() / "D");
    fs::create_directories(dir_.path() / "D");
    return dump.cells;
  }

  TempDir dir_;
};

TEST_F(PtyTest, IntroductionMatchesTheHeadlessDumpAndCtrlCRestoresTheTerminal) {
  platform::Screen want = HeadlessScreen(" ", 3);
  PtyRun run(dir_.path(), Args({"--keys", " "}, true));
  REQUIRE_PTY(run);
  EXPECT_EQ(run.WaitForScreen(want, 20s), "");
  EXPECT_NE(run.RowText(26).find("A: disk 1 of 3 - Ctrl-F4 next disk"), std::string::npos)
      << run.RowText(26);
  run.Send("\x03");
  EXPECT_EQ(run.WaitExit(10s), 130);
  EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
  EXPECT_EQ(run.Diff(want), "") << "the last screen stays visible";
  EXPECT_EQ(run.Cursor().row, 25) << "the prompt comes below the screen";
  EXPECT_EQ(run.output().rfind("\x1b[?25h"), run.output().size() - 6) << "cursor shown at the end";
  EXPECT_EQ(run.output().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
}

TEST_F(PtyTest, HelpPageArrowsDoNothingAndNEndsWithTheTerminalSane) {
  platform::Screen help = HeadlessScreen("  H", 3);
  platform::Screen after = HeadlessScreen("  HN", 3);
  platform::Screen end = HeadlessScreen("  HNN", 4);
  PtyRun run(dir_.path(), Args({"--keys", "  H"}));
  REQUIRE_PTY(run);
  ASSERT_EQ(run.WaitForScreen(help, 10s), "");
  run.Send("\x1b[C\x1b[D\x1bOC\x1b[1;5D");
  run.Pump(400ms);
  EXPECT_EQ(run.Diff(help), "") << "an arrow key at a prompt does nothing";
  run.Send("n");
  EXPECT_EQ(run.WaitForScreen(after, 10s), "");
  run.Send("N");
  EXPECT_EQ(run.WaitExit(10s), 4);
  EXPECT_EQ(run.Diff(end), "");
  EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
}

TEST_F(PtyTest, ArrowsAtTheDrivePromptAreNeverTheLettersCOrD) {
  platform::Screen prompt = HeadlessScreen("  YY", 3);
  PtyRun run(dir_.path(), Args({"--keys", "  YY"}));
  REQUIRE_PTY(run);
  ASSERT_EQ(run.WaitForScreen(prompt, 10s), "");
  // Each sequence in pieces, as a slow link would deliver it.
  for (const char* piece : {"\x1b", "[", "C", "\x1b[", "D", "\x1bO", "C", "\x1b[1;2", "D"}) {
    run.Send(piece);
    run.Pump(5ms);
  }
  run.Pump(400ms);
  EXPECT_EQ(run.Diff(prompt), "");
  run.Send("\x03");
  EXPECT_EQ(run.WaitExit(10s), 130);
}

TEST_F(PtyTest, ClosingScreenAfterAWholeInstallationMatchesTheHeadlessDump) {
  const std::string keys = "  YYDYC<swap>C<swap>C";
  platform::Screen want = HeadlessScreen(keys, 0);
  PtyRun run(dir_.path(), Args({"--keys", keys, "--record", (dir_.path() / "run.cast").string()}));
  REQUIRE_PTY(run);
  EXPECT_EQ(run.WaitExit(30s), 0);
  EXPECT_EQ(run.Diff(want), "");
  EXPECT_TRUE(fs::exists(dir_.path() / "D" / "PARM.OVL"));
  EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
}

TEST_F(PtyTest, FatalStopLeavesTheScreenWithItsMessageOnTheNextLine) {
  // A write-protected target: the first directory made on it stops the
  // program with the critical error's message after its last screen.
  const fs::path target = dir_.path() / "E";
  fs::create_directories(target);
  const std::vector<std::string> mount = {"--mount", "E=" + target.string() + ":ro"};
  std::vector<std::string> headless_args = Args(mount);
  headless_args.insert(headless_args.end(), {"--keys", "  YYEY"});
  int status = -1;
  Dump want = Headless(dir_.path(), headless_args, status);
  ASSERT_TRUE(want.ok);
  EXPECT_EQ(status, 1);
  std::vector<std::string> args = Args(mount);
  args.insert(args.end(), {"--keys", "  YYEY"});
  PtyRun run(dir_.path(), args);
  REQUIRE_PTY(run);
  EXPECT_EQ(run.WaitExit(20s), 1);
  // The message is written on row 26, below the screen, and its line end
  // scrolls the terminal by one row: the screen's rows 2-25 stay visible
  // above it and the shell prompt comes on the last row.
  for (int row = 2; row <= platform::kRows; ++row) {
    std::string want_text;
    for (int c = 0; c < platform::kColumns; ++c) {
      platform::AppendUtf8(want_text, platform::kCp437ToUnicode[want.cells[(row - 1) * 80 + c].ch]);
    }
    EXPECT_EQ(run.RowText(row - 1), want_text) << "screen row " << row;
  }
  EXPECT_EQ(run.RowText(25).rfind("Permission denied in ChooseTargetDrive (", 0), 0u)
      << run.RowText(25);
  EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
  EXPECT_FALSE(fs::exists(target / "TRV"));
}

// A signal that ends the program while records are held back in memory
// ends it only once they are on the disk. strace makes the first write to
// the host (the slot index going out at its close) fail with EINTR and
// delivers SIGTERM on its return: the records are then still held.
TEST_F(PtyTest, SignalWhileRecordsAreHeldBackEndsTheRunOnceTheyAreOnTheDisk) {
  TRV_REQUIRE_STRACE();
  PtyRun run(dir_.path(), Args({"--keys", "  YYDY"}), kPtyRows, kPtyColumns, {},
             {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
              "inject=pwrite64:error=EINTR:signal=SIGTERM:when=1"});
  REQUIRE_PTY(run);
  EXPECT_EQ(run.WaitExit(30s), 128 + SIGTERM);
  std::ifstream in(dir_.path() / "D" / "TRV" / "AIRPORT" / "RECORD.IDX", std::ios::binary);
  const std::string slots((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(slots.size(), 19998u);  // every record
  EXPECT_TRUE(slots == std::string("\x01\x00", 2) + std::string(19996, '\0'));
  EXPECT_FALSE(fs::exists(dir_.path() / "D" / "TRV" / "AIRPORT" / "A.IDX"));  // nothing after
  EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
}

// A signal that ends a terminal run in the middle of a change to an image
// drive ends it once the image is settled: fsck.fat finds nothing to
// repair. strace delivers SIGTERM on the return of the image's Nth write,
// inside one change or another.
TEST_F(PtyTest, SignalInTheMiddleOfAnImageChangeEndsTheRunWithTheImageSound) {
  TRV_REQUIRE_STRACE();
  TRV_REQUIRE_TOOLS("mkfs.fat", "fsck.fat");
  const std::string tools = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
  const fs::path image = dir_.path() / "D.IMG";
  const fs::path& p = dir_.path();
  for (int when : {1, 4, 30, 120, 260}) {
    SCOPED_TRACE("SIGTERM after write " + std::to_string(when));
    fs::remove(image);
    ASSERT_EQ(std::system((tools + "mkfs.fat -C '" + image.string() + "' 1440 >/dev/null").c_str()),
              0);
    const std::vector<std::string> args = {
        "--sound",
        "none",
        "--fast",
        "--mount",
        "C=" + (p / "C").string(),
        "--mount",
        "D=" + image.string(),
        "--floppy",
        "A=" + (p / "disk1").string() + "," + (p / "disk2").string() + "," + (p / "disk3").string(),
        "--keys",
        "  YYDYC<swap>C<swap>C"};
    PtyRun run(dir_.path(), args, kPtyRows, kPtyColumns, {},
               {"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                "inject=pwrite64:signal=SIGTERM:when=" + std::to_string(when)});
    REQUIRE_PTY(run);
    EXPECT_EQ(run.WaitExit(30s), 128 + SIGTERM);
    EXPECT_EQ(std::system((tools + "fsck.fat -n '" + image.string() + "' >/dev/null 2>&1").c_str()),
              0);
    EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
  }
}

TEST_F(PtyTest, SmallTerminalShowsANoticeUntilEnlarged) {
  platform::Screen want = HeadlessScreen(" ", 3);
  PtyRun run(dir_.path(), Args({"--keys", " "}), 20, 70);
  REQUIRE_PTY(run);
  EXPECT_TRUE(run.Pump(10s, [&] {
    return run.RowText(1).find("Enlarge the terminal to 80x25") == 0;
  })) << run.RowText(1);
  run.Resize(kPtyRows, kPtyColumns);
  EXPECT_EQ(run.WaitForScreen(want, 10s), "");
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.WaitExit(10s), 128 + SIGTERM);
  EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
}

TEST_F(PtyTest, TerminalsThatCannotShowTheScreenAreRefused) {
  for (const char* term : {"TERM=dumb", "TERM=", "TERM=no-such-terminal-xyz"}) {
    PtyRun run(dir_.path(), Args({}), kPtyRows, kPtyColumns, {term});
    REQUIRE_PTY(run);
    EXPECT_EQ(run.WaitExit(10s), 2) << term;
    EXPECT_NE(run.output().find("trvins7: "), std::string::npos) << term << run.output();
    EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes())) << term;
  }
  {
    // The terminfo library is loaded only by a terminal run: one that
    // cannot be loaded is a reason too, not a crash.
    const fs::path libraries = dir_.path() / "broken-libs";
    fs::create_directories(libraries);
    for (const char* name : {"libtinfo.so.6", "libncursesw.so.6"}) {
      std::ofstream(libraries / name) << "not a shared library";
    }
    PtyRun run(dir_.path(), Args({}), kPtyRows, kPtyColumns,
               {"TERM=xterm-256color", "LD_LIBRARY_PATH=" + libraries.string()});
    REQUIRE_PTY(run);
    EXPECT_EQ(run.WaitExit(10s), 2);
    EXPECT_NE(run.output().find("trvins7: cannot load the terminfo library"), std::string::npos)
        << run.output();
    EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
  }
  // The name repeated in the reason shows its escape sequence escaped.
  PtyRun run(dir_.path(), Args({}), kPtyRows, kPtyColumns, {"TERM=no-such\x1b]0;X\x07"});
  REQUIRE_PTY(run);
  EXPECT_EQ(run.WaitExit(10s), 2);
  EXPECT_NE(run.output().find("no-such\\x1b]0;X\\x07"), std::string::npos) << run.output();
  EXPECT_EQ(run.output().find_first_of("\x1b\x07"), std::string::npos) << run.output();
}

// A locale that names another character set is refused; the C and POSIX
// locales are written UTF-8 (tmux_test.cpp shows them in a real terminal).
TEST_F(PtyTest, LocaleOfAnotherCharacterSetIsRefused) {
  const fs::path locales = dir_.path() / "locales";
  fs::create_directories(locales);
  const std::string make =
      "localedef -c -i en_US -f ISO-8859-1 '" + (locales / "latin1").string() + "' >/dev/null 2>&1";
  TRV_REQUIRE(fs::exists("/usr/share/i18n/locales/en_US"),
              "the locale sources not installed (apt-get install locales)");
  ASSERT_EQ(std::system(make.c_str()), 0) << "localedef cannot make a Latin-1 locale";
  PtyRun latin1(dir_.path(), Args({}), kPtyRows, kPtyColumns,
                {"LOCPATH=" + locales.string(), "LC_ALL=latin1"});
  REQUIRE_PTY(latin1);
  EXPECT_EQ(latin1.WaitExit(10s), 2);
  EXPECT_NE(latin1.output().find("character set is ISO-8859-1, not UTF-8"), std::string::npos)
      << latin1.output();
  EXPECT_TRUE(ModesRestored(latin1.Modes(), latin1.initial_modes()));
}

// A locale that is not installed is judged by its name, the first set of
// LC_ALL, LC_CTYPE and LANG: one that names another character set (or none)
// is refused as it would be installed; C, POSIX and UTF-8 names run.
TEST_F(PtyTest, AMissingLocaleIsJudgedByItsName) {
  struct Case {
    std::vector<std::string> env;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"LC_ALL=xx_XX.ISO-8859-1"},
       2,
       "xx_XX.ISO-8859-1 is not installed; its character set is ISO-8859-1, not UTF-8"},
      {{"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.ISO-8859-15@euro"},
       2,
       "its character set is ISO-8859-15, not UTF-8"},
      {{"LC_ALL=", "LC_CTYPE=xx_XX"}, 2, "xx_XX is not installed and names no character set"},
      {{"LC_ALL=xx_XX.utf8"}, 130, nullptr},
      {{"LC_ALL=", "LC_CTYPE=", "LANG=xx_XX.UTF-8"}, 130, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.back());
    PtyRun run(dir_.path(), Args({}), kPtyRows, kPtyColumns, c.env);
    REQUIRE_PTY(run);
    if (c.status == 130) {
      ASSERT_TRUE(
          run.Pump(10s, [&] { return run.output().find("\x1b[?25l") != std::string::npos; }));
      run.Send("\x03");
    }
    EXPECT_EQ(run.WaitExit(10s), c.status) << run.output();
    if (c.message) {
      EXPECT_NE(run.output().find(c.message), std::string::npos) << run.output();
    }
    EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
  }
}

// The size in a recording's header and the bytes of its output events, in
// order; empty when it is well formed, else what is wrong.
std::string ReadCast(const fs::path& cast, int& rows, int& columns, std::string& bytes) {
  std::ifstream in(cast);
  std::string header;
  std::getline(in, header);
  std::smatch m;
  if (!std::regex_search(header, m, std::regex(R"re("width": (\d+), "height": (\d+))re"))) {
    return "no size in the header: " + header;
  }
  columns = std::stoi(m[1]);
  rows = std::stoi(m[2]);
  if (header.find("\"version\": 2") == std::string::npos) return "not version 2: " + header;
  std::string line;
  double last_time = -1;
  while (std::getline(in, line)) {
    // [time, "o", "data"]: data is a JSON string with \uXXXX and \" \\ escapes.
    std::smatch e;
    if (!std::regex_match(line, e, std::regex(R"re(\[([0-9.]+), "o", "(.*)"\])re"))) {
      return "bad event line: " + line;
    }
    double time = std::stod(e[1]);
    if (time < last_time) return "times go back: " + line;
    last_time = time;
    std::string text = e[2];
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\') {
        bytes += text[i];
      } else if (text[i + 1] == 'u') {
        bytes += static_cast<char>(std::stoi(text.substr(i + 2, 4), nullptr, 16));
        i += 5;
      } else {
        bytes += text[++i];
      }
    }
  }
  return "";
}

// Replays an asciicast's output through libvterm.
std::string ReplayCast(const fs::path& cast, int& rows, int& columns, VTerm*& vt) {
  std::string bytes;
  if (std::string error = ReadCast(cast, rows, columns, bytes); !error.empty()) return error;
  vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  vterm_screen_reset(vterm_obtain_screen(vt), 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  return "";
}

std::string DiffVterm(VTerm* vt, const platform::Screen& want) {
  std::string out;
  VTermScreen* screen = vterm_obtain_screen(vt);
  int differ = 0;
  for (int i = 0; i < platform::kCells; ++i) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{i / 80, i % 80}, &cell);
    char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -1;
    int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
    char32_t want_ch = platform::kCp437ToUnicode[want[i].ch];
    bool fg_ok = fg == platform::CgaToAnsi(want[i].attr & 15) || IsBlank(want_ch);
    if (got != want_ch || !fg_ok || bg != platform::CgaToAnsi((want[i].attr >> 4) & 7)) {
      if (differ++ < 5) out += "cell " + std::to_string(i) + " differs\n";
    }
  }
  return out;
}

TEST_F(PtyTest, HeadlessRecordingReplaysToTheDumpedScreen) {
  const std::string keys = "  YYDYC<swap>C<swap>C";
  fs::path cast = dir_.path() / "headless.cast";
  int status = -1;
  Dump dump = Headless(dir_.path(), Args({"--keys", keys, "--record", cast.string()}), status);
  ASSERT_TRUE(dump.ok);
  EXPECT_EQ(status, 0);
  int rows = 0, columns = 0;
  VTerm* vt = nullptr;
  EXPECT_EQ(ReplayCast(cast, rows, columns, vt), "");
  ASSERT_NE(vt, nullptr);
  EXPECT_EQ(rows, 26);
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(DiffVterm(vt, dump.cells), "");
  vterm_free(vt);
}

TEST_F(PtyTest, TerminalRecordingReplaysToTheScreenTheTerminalShowed) {
  const std::string keys = "  H";
  platform::Screen want = HeadlessScreen(keys, 3);
  fs::path cast = dir_.path() / "terminal.cast";
  PtyRun run(dir_.path(), Args({"--keys", keys, "--record", cast.string()}));
  REQUIRE_PTY(run);
  ASSERT_EQ(run.WaitForScreen(want, 10s), "");
  run.Send("\x03");
  EXPECT_EQ(run.WaitExit(10s), 130);
  int rows = 0, columns = 0;
  VTerm* vt = nullptr;
  EXPECT_EQ(ReplayCast(cast, rows, columns, vt), "");
  ASSERT_NE(vt, nullptr);
  EXPECT_EQ(rows, kPtyRows);
  EXPECT_EQ(columns, kPtyColumns);
  // Blink phases aside, the replay ends on the same screen.
  std::string diff = DiffVterm(vt, want);
  if (!diff.empty()) {
    bool any_blink = false;
    for (const auto& c : want) any_blink = any_blink || (c.attr & 0x80);
    EXPECT_TRUE(any_blink) << diff;
  }
  vterm_free(vt);
}

// The bytes the terminal gets are the bytes the program writes (no CR put
// before each LF of theirs), and a recording holds every one of them, the
// status line's first drawing on row 26 included: a whole installation
// that ends by itself, read from the pty and from the recording.
TEST_F(PtyTest, TheRecordingHoldsEveryByteTheTerminalGot) {
  const fs::path cast = dir_.path() / "whole.cast";
  PtyRun run(dir_.path(), Args({"--keys", "  YYDYC<swap>C<swap>C", "--record", cast.string()}));
  REQUIRE_PTY(run);
  EXPECT_EQ(run.WaitExit(30s), 0);
  int rows = 0, columns = 0;
  std::string recorded;
  ASSERT_EQ(ReadCast(cast, rows, columns, recorded), "");
  EXPECT_EQ(rows, kPtyRows);
  EXPECT_EQ(run.output().find("\r\r\n"), std::string::npos) << "a CR added before a LF";
  EXPECT_NE(run.output().find("\r\n"), std::string::npos);
  EXPECT_EQ(recorded.size(), run.output().size());
  EXPECT_TRUE(recorded == run.output()) << "the recording differs from what the terminal got";
  const std::size_t status = recorded.find("\x1b[26;1H");
  ASSERT_NE(status, std::string::npos);
  EXPECT_LT(status, recorded.find("A: disk 2 of 3")) << "row 26 first drawn after the first swap";
  EXPECT_NE(recorded.find("A: disk 1 of 3"), std::string::npos);
}

// Where `text` starts on row `row` (from 0) of `vt`, or -1.
int FindOnRow(VTerm* vt, int row, const std::u32string& text) {
  std::u32string line;
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell;
    vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row, c}, &cell);
    line += cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  }
  auto at = line.find(text);
  return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

TEST_F(PtyTest, WithoutColoursTheHighlightedLinesAreReverseVideo) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"TERM=xterm-mono", {"TERM=xterm-mono"}},
      {"TERM=vt100", {"TERM=vt100"}},
      {"NO_COLOR=1 (xterm-256color)", {"NO_COLOR=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path cast = dir_.path() / "mono.cast";
    {
      PtyRun run(dir_.path(), Args({"--keys", "  Y", "--record", cast.string()}), kPtyRows,
                 kPtyColumns, c.env);
      REQUIRE_PTY(run);
      ASSERT_TRUE(run.Pump(10s, [&] {
        return run.RowText(12).find("Do you want to continue Y-N") != std::string::npos;
      })) << run.RowText(12);
      run.Send("\x03");
      EXPECT_EQ(run.WaitExit(10s), 130);
    }
    int rows = 0, columns = 0;
    VTerm* vt = nullptr;
    ASSERT_EQ(ReplayCast(cast, rows, columns, vt), "");
    ASSERT_NE(vt, nullptr);
    // The overview's two highlighted lines (black on grey) in reverse video,
    // its white text bold; no cell coloured.
    struct Line {
      int row;
      std::u32string text;
      unsigned reverse, bold;
    };
    const Line lines[] = {{11, U"Do you want to continue Y-N", 1, 0},
                          {13, U"H for Help", 1, 0},
                          {1, U"WHAT THIS INSTALL PROGRAM WILL DO", 0, 1}};
    for (const Line& line : lines) {
      int column = FindOnRow(vt, line.row, line.text);
      ASSERT_GE(column, 0) << "row " << line.row + 1;
      for (int i = column; i < column + static_cast<int>(line.text.size()); ++i) {
        VTermScreenCell cell;
        vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{line.row, i}, &cell);
        EXPECT_EQ(cell.attrs.reverse, line.reverse) << "row " << line.row + 1 << " col " << i + 1;
        if (line.text[static_cast<std::size_t>(i - column)] != U' ') {
          EXPECT_EQ(cell.attrs.bold, line.bold) << "row " << line.row + 1 << " col " << i + 1;
        }
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
      }
    }
    vterm_free(vt);
    // Every SGR in the recording: plain, bold, faint (the status line),
    // reverse and their resets; never a colour.
    std::ifstream in(cast);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::regex sgr(R"re(\\u001b\[([0-9;]*)m)re");
    int count = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), sgr), end; it != end; ++it, ++count) {
      std::string params = (*it)[1];
      EXPECT_TRUE(std::regex_match(params, std::regex("((0|1|2|7|22|27);?)*"))) << params;
    }
    EXPECT_GT(count, 3);
    fs::remove(cast);
  }
}

TEST_F(PtyTest, StopAndContinueRedrawTheScreen) {
  platform::Screen want = HeadlessScreen(" ", 3);
  PtyRun run(dir_.path(), Args({"--keys", " "}));
  REQUIRE_PTY(run);
  ASSERT_EQ(run.WaitForScreen(want, 10s), "");
  ::kill(run.pid(), SIGSTOP);
  int raw = 0;
  bool stopped = false;
  for (int i = 0; i < 500 && !stopped; ++i) {
    if (::waitpid(run.pid(), &raw, WUNTRACED | WNOHANG) == run.pid() && WIFSTOPPED(raw)) {
      stopped = true;
    } else {
      run.Pump(10ms);
    }
  }
  ASSERT_TRUE(stopped);
  run.Inject("\x1b[0m\x1b[H\x1b[2Jsomething else used the terminal\r\n");
  ::kill(run.pid(), SIGCONT);
  EXPECT_EQ(run.WaitForScreen(want, 10s), "") << "redrawn after SIGCONT";
  // SIGTSTP: the handler gives the terminal back, stops, and on resuming
  // takes it again. (Here the program's process group has no shell, so the
  // kernel does not stop it: both halves run at once.)
  ::kill(run.pid(), SIGTSTP);
  run.Pump(300ms);
  EXPECT_EQ(run.WaitForScreen(want, 10s), "");
  EXPECT_EQ(run.Modes().c_lflag & (ECHO | ICANON), 0u) << "raw again after the stop";
  run.Send("\x03");
  EXPECT_EQ(run.WaitExit(10s), 130);
  EXPECT_TRUE(ModesRestored(run.Modes(), run.initial_modes()));
}

}  // namespace
}  // namespace trv
