#include "platform/term/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/ending.h"
#include "platform/signal_hold.h"
#include "platform/term/terminfo.h"

namespace trv::platform::term {
namespace {

constexpr std::string_view kTakeOver = "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view kResume = "\x1b[?25l\x1b[?7l";
// XTWINOPS: push the window's title on the terminal's title stack, and pop
// it back. Terminals without the stack ignore them (ECMA-48 CSI sequences).
constexpr std::string_view kSaveTitle = "\x1b[22;0t";

// What the signal handlers need, in the one place they can reach: a handler
// gets no argument to find the terminal by, so this is a mutable global.
// The program's mutable globals are all of this kind, state that signal
// handlers reach (the others: the headless run's in
// platform/headless/headless_signals.cpp, the signal hold's in
// platform/signal_hold.cpp). Written with signals blocked; read only by the
// handlers.
struct SignalState {
  volatile sig_atomic_t active = 0;
  int in_fd = -1;
  int out_fd = -1;
  int pipe_write = -1;
  struct termios saved {};
  struct termios raw {};
  char restore[128] = {};
  std::size_t restore_length = 0;
};
SignalState g_signal_state;

constexpr int kDeadlySignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void GiveBackFromHandler() {
  if (!g_signal_state.active) return;
  WriteAll(g_signal_state.out_fd, g_signal_state.restore, g_signal_state.restore_length);
  ::tcsetattr(g_signal_state.in_fd, TCSADRAIN, &g_signal_state.saved);
}

void OnDeadlySignal(int sig) {
  // Held-back DOS writes reach the host first; the signal comes again then.
  if (DeferEndingSignal(sig)) return;
  GiveBackFromHandler();
  g_signal_state.active = 0;
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when this handler returns: the process ends by it
}

// Ctrl-Z (raised by Terminal::Suspend) and a SIGTSTP from outside alike:
// the terminal is given back, then the terminal's whole foreground process
// group is stopped, as the terminal driver stops it for Ctrl-Z outside raw
// mode. A wrapper script that started the program stops with it, and the
// shell gets its prompt back; stopping only this process would leave the
// script waiting and the shell without the terminal. On SIGCONT the
// terminal is taken again and the whole screen redrawn.
void OnStopSignal(int sig) {
  if (DeferEndingSignal(sig)) return;  // stopped once held-back writes are out
  int saved_errno = errno;
  GiveBackFromHandler();
  ::signal(SIGTSTP, SIG_DFL);
  // SIGTSTP stays blocked in this handler until the group has been sent it:
  // this process stops when it is unblocked below, with the others.
  const pid_t group = g_signal_state.active ? ::tcgetpgrp(g_signal_state.in_fd) : -1;
  if (group <= 0 || group != ::getpgrp() || ::kill(-group, SIGTSTP) != 0) ::raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until SIGCONT
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &action, nullptr);
  if (g_signal_state.active) {
    ::tcsetattr(g_signal_state.in_fd, TCSADRAIN, &g_signal_state.raw);
    WriteAll(g_signal_state.out_fd, kResume.data(), kResume.size());
    // 't': the terminal was given back (its title too) and is taken again.
    WriteAll(g_signal_state.pipe_write, "ct", 2);
  }
  errno = saved_errno;
}

void OnContinue(int) {
  int saved_errno = errno;
  if (g_signal_state.active) WriteAll(g_signal_state.pipe_write, "c", 1);
  errno = saved_errno;
}

void OnResize(int) {
  int saved_errno = errno;
  if (g_signal_state.active) WriteAll(g_signal_state.pipe_write, "w", 1);
  errno = saved_errno;
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restarted, so that file operations elsewhere never see EINTR; the wait
  // in Pump (ppoll) is woken all the same.
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Takes the environment's locale for its character set; why the screen
// cannot be written in it, or empty. A locale that is not installed leaves
// the C locale in place, and is judged by its name.
std::string TakeLocale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    std::string_view wanted;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        wanted = value;
        break;
      }
    }
    if (std::string error = MissingLocaleError(wanted); !error.empty()) return error;
  }
  const char* locale_name = std::setlocale(LC_CTYPE, nullptr);
  return LocaleCharsetError(locale_name ? locale_name : "C", ::nl_langinfo(CODESET));
}

// The modes the program runs the terminal in: keys one at a time, unechoed,
// Ctrl-C and Ctrl-Z read as keys, and the bytes going out as written (no CR
// added before each LF, no tab expanded). The rest as `saved`.
struct termios RawModes(const struct termios& saved) {
  struct termios raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  raw.c_oflag &= ~OPOST;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

Terminal::Terminal(Options options)
    : options_(std::move(options)), start_(std::chrono::steady_clock::now()) {
  if (!::isatty(options_.in_fd)) {
    throw TerminalError(
        "standard input is not a terminal (run with --headless and --keys for "
        "an unattended run)");
  }
  TerminalTraits traits = ProbeTerminal(std::getenv("TERM"), std::getenv("COLORTERM"),
                                        std::getenv("NO_COLOR"), options_.out_fd);
  if (!traits.error.empty()) throw TerminalError(traits.error);
  if (std::string error = TakeLocale(); !error.empty()) throw TerminalError(error);
  if (::tcgetattr(options_.in_fd, &saved_) != 0) {
    throw TerminalError(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  }
  raw_ = RawModes(saved_);
  if (::pipe2(signal_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw TerminalError(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  TerminalOutput::Setup setup;
  setup.out_fd = options_.out_fd;
  struct winsize size {};
  if (::ioctl(options_.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    setup.rows = size.ws_row;
    setup.columns = size.ws_col;
  }
  setup.titles = traits.titles;
  setup.status_text = options_.status_text;
  setup.title_text = options_.title_text;
  setup.now = [this] { return Now(); };
  // Output post-processing is off while the program owns the terminal, so
  // a tty that would expand tabs into spaces (TAB3) leaves them as they are.
  output_ = std::make_unique<TerminalOutput>(
      std::move(setup),
      ScreenWriter(traits.colors, traits.erase_in_background, traits.tabs_every_8));
  {
    SignalsBlocked blocked;
    g_signal_state.in_fd = options_.in_fd;
    g_signal_state.out_fd = options_.out_fd;
    g_signal_state.pipe_write = signal_pipe_[1];
    g_signal_state.saved = saved_;
    g_signal_state.raw = raw_;
    g_signal_state.active = 1;
    for (int sig : kDeadlySignals) SetHandler(sig, OnDeadlySignal);
    SetHandler(SIGTSTP, OnStopSignal);
    SetHandler(SIGCONT, OnContinue);
    SetHandler(SIGWINCH, OnResize);
    UpdateRestoreBytes();
  }
  ::tcsetattr(options_.in_fd, TCSADRAIN, &raw_);
  output_->Send(std::string(kTakeOver));
  if (output_->titles()) output_->Send(std::string(kSaveTitle));
  output_->DrawTitle(true);
  if (!output_->Fits()) output_->Draw();
  output_->DrawStatus();
}

Terminal::~Terminal() {
  Restore();
  ::close(signal_pipe_[0]);
  ::close(signal_pipe_[1]);
}

void Terminal::UpdateRestoreBytes() {
  std::string bytes = output_->RestoreBytes();
  SignalsBlocked blocked;
  std::size_t length = std::min(bytes.size(), sizeof g_signal_state.restore);
  std::memcpy(g_signal_state.restore, bytes.data(), length);
  g_signal_state.restore_length = length;
}

void Terminal::Restore() {
  if (restored_) return;
  restored_ = true;
  {
    SignalsBlocked blocked;
    g_signal_state.active = 0;
    for (int sig : kDeadlySignals) ::signal(sig, SIG_DFL);
    ::signal(SIGTSTP, SIG_DFL);
    ::signal(SIGCONT, SIG_DFL);
    ::signal(SIGWINCH, SIG_DFL);
  }
  output_->Stop();
  output_->Send(output_->RestoreBytes());
  ::tcsetattr(options_.in_fd, TCSADRAIN, &saved_);
}

Nanos Terminal::Now() {
  return std::chrono::duration_cast<Nanos>(std::chrono::steady_clock::now() - start_);
}

void Terminal::Resized() {
  int rows = output_->rows();
  int columns = output_->columns();
  struct winsize size {};
  if (::ioctl(options_.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  output_->Resize(rows, columns);
  UpdateRestoreBytes();
}

void Terminal::HandleSignalBytes() {
  char bytes[64];
  bool resumed = false;
  bool resized = false;
  bool taken_again = false;
  for (;;) {
    ssize_t n = ::read(signal_pipe_[0], bytes, sizeof bytes);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == 'c') resumed = true;
      if (bytes[i] == 'w') resized = true;
      if (bytes[i] == 't') taken_again = true;
    }
  }
  if (resumed) {
    // Stopped by SIGSTOP the terminal may have been used meanwhile.
    ::tcsetattr(options_.in_fd, TCSADRAIN, &raw_);
    output_->Send(std::string(kResume));
    // The shell's title was put back at the stop; it is saved again. After
    // SIGSTOP (nothing given back) the title is only set again.
    if (taken_again && output_->titles()) output_->Send(std::string(kSaveTitle));
    output_->DrawTitle(true);
  }
  if (resumed || resized) Resized();
}

void Terminal::Suspend() {
  // Raw mode hides Ctrl-Z from the terminal driver: the program raises the
  // SIGTSTP that the driver would have sent, and its handler stops the
  // terminal's whole foreground process group (OnStopSignal).
  ::raise(SIGTSTP);
}

void Terminal::HandleInput(const std::vector<DecodedInput>& inputs) {
  for (const DecodedInput& input : inputs) {
    switch (input.action) {
      case HostAction::kNone: typed_.push_back(input.key); break;
      case HostAction::kInterrupt: throw ProgramEnd{kExitInterrupted, "interrupted"};
      case HostAction::kSuspend: Suspend(); break;
      case HostAction::kNextDisk:
        if (options_.next_disk) options_.next_disk();
        output_->RefreshStatus();
        break;
    }
  }
}

void Terminal::Pump(std::optional<Nanos> deadline, bool until_key) {
  for (;;) {
    if (until_key && !typed_.empty()) return;
    Nanos now = Now();
    std::vector<DecodedInput> inputs;
    decoder_.Expire(now, inputs);
    HandleInput(inputs);
    if (until_key && !typed_.empty()) return;
    const std::optional<Nanos> blink = output_->Blink(now);

    // How long to wait: until the deadline, the Esc delay or the next blink.
    bool one_look = (!deadline && !until_key) || (deadline && now >= *deadline);
    std::optional<Nanos> wake = deadline;
    auto earliest = [&](Nanos t) { wake = wake ? std::min(*wake, t) : t; };
    if (auto esc = decoder_.Deadline()) earliest(*esc);
    if (blink) earliest(*blink);
    struct timespec timeout {};
    struct timespec* timeout_ptr = nullptr;
    if (one_look) {
      timeout_ptr = &timeout;
    } else if (wake) {
      Nanos span = std::max(Nanos(0), *wake - now);
      timeout.tv_sec = static_cast<time_t>(span.count() / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(span.count() % 1'000'000'000);
      timeout_ptr = &timeout;
    }
    struct pollfd fds[2] = {{options_.in_fd, POLLIN, 0}, {signal_pipe_[0], POLLIN, 0}};
    int ready = ::ppoll(fds, 2, timeout_ptr, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      if (fds[1].revents & POLLIN) HandleSignalBytes();
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char bytes[4096];
        ssize_t n = ::read(options_.in_fd, bytes, sizeof bytes);
        if (n > 0) {
          std::vector<DecodedInput> decoded;
          decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), Now(), decoded);
          HandleInput(decoded);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          throw ProgramEnd{kExitInterrupted, "the terminal went away"};
        }
      }
    }
    if (one_look) return;
  }
}

std::optional<Key> Terminal::KeySource::Poll() {
  if (terminal_.options_.typed_ahead) {
    if (auto key = terminal_.options_.typed_ahead->Poll()) return key;
  }
  terminal_.Pump(std::nullopt, false);
  if (terminal_.typed_.empty()) return std::nullopt;
  Key key = terminal_.typed_.front();
  terminal_.typed_.pop_front();
  return key;
}

Key Terminal::KeySource::Wait() {
  if (terminal_.options_.typed_ahead) {
    if (auto key = terminal_.options_.typed_ahead->Poll()) return *key;
  }
  terminal_.Pump(std::nullopt, true);
  Key key = terminal_.typed_.front();
  terminal_.typed_.pop_front();
  return key;
}

}  // namespace trv::platform::term
