// A terminal run takes the machine's one idle step exactly once per wait,
// as a headless run does (tests/install/waits_test.cpp): the terminal is
// the keyboard and the clock that the waits wrap, and never takes the step
// itself.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "console/console.h"
#include "platform/term/terminal.h"
#include "platform/waits.h"

namespace trv::platform::term {
namespace {

TEST(IdleStep, OncePerWaitOnATerminal) {
  int master = -1, slave = -1;
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  ::setenv("TERM", "xterm-256color", 1);
  int flushes = 0;
  {
    Terminal::Options options;
    options.in_fd = slave;
    options.out_fd = slave;
    Terminal terminal(options);
    Waits waits(terminal.clock(), terminal.keyboard(), [&] { ++flushes; });
    console::Console console(terminal.display(), waits, /*paced=*/false);
    ASSERT_EQ(::write(master, "ab", 2), 2);
    console.WaitAnyKey();
    console.WaitKeyFrom("B");
    waits.clock().SleepFor(std::chrono::milliseconds(1));
    EXPECT_EQ(waits.idle_steps(), 3);
    EXPECT_EQ(flushes, 3);
    terminal.Restore();
  }
  // What the terminal wrote is drained, so that closing the pty blocks nothing.
  char buffer[65536];
  while (::read(master, buffer, sizeof buffer) == static_cast<ssize_t>(sizeof buffer)) {
  }
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace trv::platform::term
