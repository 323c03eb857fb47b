#include "platform/headless/headless_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/ending.h"
#include "platform/signal_hold.h"

namespace trv::platform::headless {
namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler needs, where it can reach it: a handler gets no argument
// to find its HeadlessSignals by. Set before the handlers are installed.
volatile sig_atomic_t g_caught = 0;
volatile sig_atomic_t g_pipe_write = -1;

void OnSignal(int sig) {
  if (g_caught != 0) {
    // A second signal ends the process at once (the default action), once
    // held-back DOS writes have reached the host.
    if (DeferEndingSignal(sig)) return;
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered when this handler returns
    return;
  }
  int saved_errno = errno;
  g_caught = sig;
  if (g_pipe_write >= 0) {
    char byte = 's';
    ssize_t n = ::write(g_pipe_write, &byte, 1);  // wakes the sleep in progress
    (void)n;
  }
  errno = saved_errno;
}

}  // namespace

HeadlessSignals::HeadlessSignals() {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  g_caught = 0;
  g_pipe_write = pipe_[1];
  for (int sig : kCaughtSignals) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that file operations never see EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
  }
}

HeadlessSignals::~HeadlessSignals() {
  // The handlers stay installed: the process ends right after the run, and
  // a signal in its last steps (the exit itself, which takes a while under a
  // sanitizer) is noted and changes nothing, instead of killing a run that
  // has already ended and written what it writes. A second signal still
  // takes the default action.
  g_pipe_write = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

const char* SignalName(int sig) {
  return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP";
}

int HeadlessSignals::Caught() const { return g_caught; }

void HeadlessSignals::Check() const {
  if (!armed_) return;
  if (int sig = g_caught; sig != 0) {
    throw ProgramEnd{128 + sig, std::string("ended by ") + SignalName(sig)};
  }
}

void HeadlessSignals::SleepUntil(Clock& clock, Nanos deadline) const {
  for (;;) {
    Check();
    Nanos now = clock.Now();
    if (now >= deadline) return;
    Nanos span = deadline - now;
    struct timespec timeout {};
    timeout.tv_sec = static_cast<time_t>(span.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(span.count() % 1'000'000'000);
    struct pollfd fd {
      pipe_[0], POLLIN, 0
    };
    if (::ppoll(&fd, 1, &timeout, nullptr) > 0) {
      char bytes[16];
      while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
      }
    }
  }
}

void SignalAwareClock::DoSleepUntil(Nanos deadline) {
  if (real_) {
    signals_.SleepUntil(inner_, deadline);
    return;
  }
  signals_.Check();
  inner_.SleepUntil(deadline);
}

}  // namespace trv::platform::headless
