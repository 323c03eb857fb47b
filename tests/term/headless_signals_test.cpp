// A headless run in real time (no --fast) that gets a terminating signal
// while it waits ends through its normal ending: status 128 + the signal's
// number (130 for SIGINT), the screen dump written, the recording finished.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct SignalCase {
  int signal;
  int want_status;
};

// Starts the binary headless at the splash (its key typed ahead, so the run
// goes on into the wipes and delays), sends `c.signal` after a moment and
// checks how the run ended.
void RunSignalCase(const SignalCase& c) {
  SCOPED_TRACE("signal " + std::to_string(c.signal));
  const fs::path dir =
      fs::temp_directory_path() /
      ("trv_headless_signal_" + std::to_string(::getpid()) + "_" + std::to_string(c.signal));
  fs::remove_all(dir);
  fs::create_directories(dir / "C");
  const fs::path dump = dir / "screen.json";
  const fs::path cast = dir / "run.cast";
  std::vector<std::string> args = {TRV_BINARY,    "--headless", "--sound",
                                   "none",        "--mount",    "C=" + (dir / "C").string(),
                                   "--keys",      " ",          "--dump-screen",
                                   dump.string(), "--record",   cast.string()};
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stderr)) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // The splash's wipes, delays and tune take seconds; the run is waiting
  // in one of them.
  std::this_thread::sleep_for(700ms);
  ::kill(pid, c.signal);
  int raw = 0;
  pid_t done = 0;
  for (int i = 0; i < 1000 && done == 0; ++i) {
    done = ::waitpid(pid, &raw, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(10ms);
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &raw, 0);
    FAIL() << "the run did not end within 10 s of the signal";
  }
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw) << ", not by its ending";
  EXPECT_EQ(WEXITSTATUS(raw), c.want_status);
  const std::string json = ReadAll(dump);
  EXPECT_NE(json.find("\"chars\": ["), std::string::npos) << "the screen dump is written";
  EXPECT_NE(json.find("\"cursor\": ["), std::string::npos) << json;
  const std::string recording = ReadAll(cast);
  EXPECT_NE(recording.rfind("\\u001b[?25h\"]\n"), std::string::npos) << "the recording is finished";
  fs::remove_all(dir);
}

TEST(HeadlessSignals, TerminatingSignalEndsTheRunThroughItsEnding) {
  for (const SignalCase& c : {SignalCase{SIGTERM, 128 + SIGTERM}, SignalCase{SIGINT, 130},
                              SignalCase{SIGHUP, 128 + SIGHUP}}) {
    RunSignalCase(c);
  }
}

}  // namespace
}  // namespace trv
