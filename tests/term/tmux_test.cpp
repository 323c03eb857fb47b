// The binary in tmux, a real terminal emulator with a real shell: the C and
// POSIX locales show the screens' frame and block characters, and Ctrl-Z
// under a wrapper script gives an interactive bash its prompt back with the
// job stopped; `fg` brings the program back redrawn, Ctrl-C ends it and the
// shell takes commands again.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/run.h"
#include "support/tools.h"

namespace trv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Output of a shell command.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
}

// A tmux server of its own (a short socket path in the temp folder: a Unix
// socket's path has at most 107 bytes), one 80-column window of `rows` rows
// running `command` in a clean environment with a UTF-8 tmux, HOME `dir`.
class Tmux {
 public:
  Tmux(const fs::path& dir, const std::string& command, int rows = 30)
      : socket_((fs::temp_directory_path() /
                 ("trv-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions_)))
                    .string()) {
    const char* path = std::getenv("PATH");
    const std::string start =
        "env -i PATH=" + Quote(path ? path : "/usr/bin:/bin") + " HOME=" + Quote(dir.string()) +
        " TERM=xterm-256color LC_ALL=C.UTF-8 " + Tmux::Command() +
        " -u new-session -d -s trv -x 80 -y " + std::to_string(rows) + " " + Quote(command);
    started_ = std::system(start.c_str()) == 0;
  }
  // Ends the server and waits until it is gone (it removes its socket last).
  ~Tmux() {
    // The server may be gone already: its result does not matter.
    if (std::system((Command() + " kill-server >/dev/null 2>&1").c_str()) == 0) {
      for (int i = 0; i < 200 && fs::exists(socket_); ++i) std::this_thread::sleep_for(10ms);
    }
    std::error_code ignored;
    fs::remove(socket_, ignored);
  }
  bool started() const { return started_; }

  std::string Screen() const { return Output(Command() + " capture-pane -p -t trv"); }
  // Every byte the pane's program writes from now on is appended to `file`.
  void PipeTo(const fs::path& file) const {
    Run(Command() + " pipe-pane -t trv " + Quote("cat >> " + Quote(file.string())));
  }
  // The pane's title, as the program in it set it (OSC 2).
  std::string Title() const {
    std::string title = Output(Command() + " display-message -p -t trv '#{pane_title}'");
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }
  // Waits until the title is `want`; returns the last title.
  std::string WaitForTitle(const std::string& want) const {
    std::string title;
    for (auto end = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < end;) {
      if ((title = Title()) == want) break;
      std::this_thread::sleep_for(50ms);
    }
    return title;
  }
  // tmux key names (C-z, Enter) or literal text.
  void Keys(const std::string& keys, bool literal = false) const {
    Run(Command() + " send-keys -t trv " + (literal ? "-l " : "") + Quote(keys));
  }
  void Type(const std::string& line) const {
    Keys(line, true);
    Keys("Enter");
  }
  // Waits until the screen satisfies `done`; the last screen in `screen`.
  bool WaitFor(const std::function<bool(const std::string&)>& done, std::string& screen) const {
    for (auto end = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < end;) {
      screen = Screen();
      if (done(screen)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool WaitForText(const std::string& text, std::string& screen) const {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, screen);
  }

 private:
  std::string Command() const { return "tmux -f /dev/null -S " + Quote(socket_); }
  static inline int sessions_ = 0;
  std::string socket_;
  bool started_ = false;
};

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TRV_REQUIRE_TOOLS("tmux");
    dir_ = fs::temp_directory_path() /
           ("trv_tmux_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "C");
  }
  void TearDown() override {
    // The shell may still be ending: try again for a while.
    std::error_code error;
    for (int i = 0; i < 100 && !dir_.empty() && fs::exists(dir_); ++i) {
      fs::remove_all(dir_, error);
      if (error) std::this_thread::sleep_for(20ms);
    }
  }
  std::string Program() const {
    return Quote(TRV_BINARY) + " --fast --sound none --mount " +
           Quote("C=" + (dir_ / "C").string());
  }
  fs::path dir_;
};

// The splash's block characters and the introduction's frame, as UTF-8,
// with the locale that containers, cron and ssh sessions give.
TEST_F(TmuxTest, CAndPosixLocalesShowFrameAndBlockCharacters) {
  for (const char* locale : {"C", "POSIX"}) {
    SCOPED_TRACE(locale);
    Tmux tmux(dir_, std::string("env -u LANG -u LC_CTYPE LC_ALL=") + locale + " " + Program() +
                        "; echo \"ended with $?\"; sleep 60");
    ASSERT_TRUE(tmux.started());
    std::string screen;
    EXPECT_TRUE(tmux.WaitForText("Press Any Key", screen)) << screen;
    for (const char* glyph : {"\u2588", "\u2580", "\u2584", "\u2592", "\u2551"}) {
      EXPECT_NE(screen.find(glyph), std::string::npos) << glyph << " missing:\n" << screen;
    }
    tmux.Keys("Space");
    EXPECT_TRUE(tmux.WaitForText("\u2554[ INSTALL TARVEN ]\u2550", screen)) << screen;
    EXPECT_NE(screen.find("\u2591\u2591\u2551"), std::string::npos) << screen;
    tmux.Keys("C-c");
    EXPECT_TRUE(tmux.WaitForText("ended with 130", screen)) << screen;
  }
}

// At 80x25 there is no row for the status line: the title names the disk
// in drive A, follows Ctrl-F4, and is the shell's again after the run.
TEST_F(TmuxTest, TitleNamesTheDiskInDriveAAndIsPutBackAtTheEnd) {
  for (int disk = 1; disk <= 3; ++disk) {
    fs::create_directories(dir_ / ("disk" + std::to_string(disk)));
  }
  const std::string disks = "A=" + (dir_ / "disk1").string() + "," + (dir_ / "disk2").string() +
                            "," + (dir_ / "disk3").string();
  struct Case {
    std::string floppy;  // the --floppy option, or none
    std::string first, after_swap;
  };
  const Case cases[] = {
      {" --floppy " + Quote(disks), "TRVINS7 - A: disk 1 of 3", "TRVINS7 - A: disk 2 of 3"},
      {"", "TRVINS7 - A: no disk", "TRVINS7 - A: no disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Tmux tmux(dir_,
              "printf '\\033]2;the shell\\007'; sleep 0.2; " + Program() + c.floppy +
                  "; echo \"ended with $?\"; sleep 60",
              25);
    ASSERT_TRUE(tmux.started());
    std::string screen;
    ASSERT_TRUE(tmux.WaitForText("Press Any Key", screen)) << screen;
    EXPECT_EQ(tmux.WaitForTitle(c.first), c.first);
    tmux.Keys("C-F4");
    EXPECT_EQ(tmux.WaitForTitle(c.after_swap), c.after_swap);
    tmux.Keys("C-c");
    EXPECT_TRUE(tmux.WaitForText("ended with 130", screen)) << screen;
    EXPECT_EQ(tmux.WaitForTitle("the shell"), "the shell");
  }
}

// What tmux gets in a scripted installation: the bytes the program wrote,
// with no CR put before each of its LFs (873 CR CR LF when output
// post-processing stayed on).
TEST_F(TmuxTest, TheTerminalGetsNoCarriageReturnAddedInAScriptedInstallation) {
  const char* disks[3][4] = {{"TRVU.EXE", "TRVU.DOC"},
                             {"TARVN.EXE", "TARVN.DOC", "TARVN.HLP", "TVDIR.EXE"},
                             {"TVACD.EXE", "TVFP.EXE", "TVFP.HLP"}};
  std::string floppy = "A=";
  for (int n = 0; n < 3; ++n) {
    const fs::path disk = dir_ / ("disk" + std::to_string(n + 1));
    fs::create_directories(disk);
    for (const char* name : disks[n]) {
      if (name != nullptr) std::ofstream(disk / name) << name << "\r\n";
    }
    floppy += (n ? "," : "") + disk.string();
  }
  fs::create_directories(dir_ / "D");
  const fs::path bytes = dir_ / "pane.bytes";
  Tmux tmux(dir_, "sleep 0.5; " + Program() + " --mount " + Quote("D=" + (dir_ / "D").string()) +
                      " --floppy " + Quote(floppy) + " --keys '  YYDYC<swap>C<swap>C'" +
                      "; echo \"ended with $?\"; sleep 60");
  ASSERT_TRUE(tmux.started());
  tmux.PipeTo(bytes);
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("ended with 0", screen)) << screen;
  std::ifstream in(bytes, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t crlf = 0;
  for (std::size_t at = got.find("\r\n"); at != std::string::npos; at = got.find("\r\n", at + 2))
    ++crlf;
  std::size_t crcrlf = 0;
  for (std::size_t at = got.find("\r\r\n"); at != std::string::npos;
       at = got.find("\r\r\n", at + 3))
    ++crcrlf;
  std::printf("tmux got %zu bytes, %zu CR LF, %zu CR CR LF\n", got.size(), crlf, crcrlf);
  EXPECT_NE(got.find("You are now ready to run TARVEN."), std::string::npos);
  EXPECT_GT(crlf, 100u);
  EXPECT_EQ(crcrlf, 0u);
}

// A wrapper script runs the program in an interactive shell; `stop` stops
// it. Then the shell reports the whole job stopped (the wrapper and the
// program) and gives its prompt back; fg redraws the screen; Ctrl-C ends
// the program with 130 and the shell takes commands again.
void StopTheJobAndBringItBack(const fs::path& dir, const std::string& program,
                              const std::function<void(Tmux&)>& stop) {
  const fs::path wrapper = dir / "wrapper.sh";
  std::ofstream(wrapper) << "#!/bin/bash\necho $$ > wrapper.pid\n"
                         << program << " --keys ' '\necho \"wrapper: $?\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  Tmux tmux(
      dir, "cd " + Quote(dir.string()) + " && PS1='shell$ ' bash --norc --noprofile +o history -i");
  ASSERT_TRUE(tmux.started());
  std::string screen;
  ASSERT_TRUE(tmux.WaitForText("shell$", screen)) << screen;
  tmux.Type("./wrapper.sh");
  const std::string frame = "\u2554[ INSTALL TARVEN ]\u2550";
  ASSERT_TRUE(tmux.WaitForText(frame, screen)) << screen;

  stop(tmux);
  // The shell's own report of the stopped job, and its prompt after it.
  EXPECT_TRUE(tmux.WaitFor(
      [](const std::string& s) {
        const std::size_t stopped = s.find("Stopped");
        return stopped != std::string::npos && s.find("shell$", stopped + 7) != std::string::npos;
      },
      screen))
      << screen;
  // Both processes of the job are stopped, the wrapper and the program.
  tmux.Type(
      "ps -e -o pgid=,stat=,comm= | awk -v g=\"$(jobs -p)\" '$1 == g {print \"ps: \" $2, $3}'");
  EXPECT_TRUE(tmux.WaitFor(
      [](const std::string& s) {
        const std::size_t program_at = s.find(" trvins7", s.find("ps: "));
        const std::size_t wrapper_at = s.find(" wrapper.sh", s.find("ps: "));
        if (program_at == std::string::npos || wrapper_at == std::string::npos) return false;
        return s.substr(s.rfind("ps: ", program_at), 5) == "ps: T" &&
               s.substr(s.rfind("ps: ", wrapper_at), 5) == "ps: T";
      },
      screen))
      << "the job is not stopped:\n"
      << screen;
  // The screen is wiped, so that only a redraw brings the frame back.
  tmux.Type("clear");
  EXPECT_TRUE(tmux.WaitFor([&](const std::string& s) { return s.find(frame) == std::string::npos; },
                           screen))
      << screen;
  tmux.Type("fg");
  EXPECT_TRUE(tmux.WaitForText(frame, screen)) << "not redrawn after fg:\n" << screen;
  EXPECT_NE(screen.find("\u2591\u2591\u2551"), std::string::npos) << screen;

  tmux.Keys("C-c");
  EXPECT_TRUE(tmux.WaitForText("wrapper: 130", screen)) << screen;
  tmux.Type("echo the shell takes commands");
  EXPECT_TRUE(tmux.WaitFor(
      [](const std::string& s) {
        return s.find("\nthe shell takes commands") != std::string::npos;
      },
      screen))
      << screen;
}

// The child of process `parent`, or 0.
pid_t ChildOf(pid_t parent) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the comm may hold spaces; the ppid follows
    // the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) return static_cast<pid_t>(std::stol(entry.path().filename().string()));
  }
  return 0;
}

TEST_F(TmuxTest, CtrlZUnderAWrapperScriptStopsTheJobAndFgBringsItBackRedrawn) {
  TRV_REQUIRE_TOOLS("ps");
  StopTheJobAndBringItBack(dir_, Program(), [](Tmux& tmux) { tmux.Keys("C-z"); });
}

// SIGTSTP sent to the program alone, from outside, does what Ctrl-Z does:
// the whole job stops, not the program alone with the wrapper waiting on it.
TEST_F(TmuxTest, SigtstpFromOutsideStopsTheWholeJobAsCtrlZDoes) {
  TRV_REQUIRE_TOOLS("ps");
  StopTheJobAndBringItBack(dir_, Program(), [this](Tmux&) {
    pid_t wrapper = 0;
    for (int i = 0; i < 200 && wrapper == 0; ++i) {
      std::ifstream(dir_ / "wrapper.pid") >> wrapper;
      if (wrapper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(wrapper, 0);
    const pid_t program = ChildOf(wrapper);
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(program, SIGTSTP), 0);
  });
}

}  // namespace
}  // namespace trv
