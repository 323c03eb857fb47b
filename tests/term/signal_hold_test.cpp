// Ending signals held while writes are held back: a handler that asks
// DeferEndingSignal runs its action only once the last hold is released,
// and each signal deferred comes again then, once.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/signal_hold.h"

namespace trv::platform {
namespace {

volatile std::sig_atomic_t g_acted[3] = {};

void OnSignal(int sig) {
  if (DeferEndingSignal(sig)) return;
  const int which = sig == SIGUSR1 ? 1 : 2;
  g_acted[which] = g_acted[which] + 1;
}

TEST(SignalHold, DeferredSignalsActOnceAtTheLastRelease) {
  struct sigaction action {
  }, old_usr1{}, old_usr2{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, &old_usr1);
  ::sigaction(SIGUSR2, &action, &old_usr2);
  g_acted[1] = 0;
  g_acted[2] = 0;

  std::raise(SIGUSR1);  // no hold: acts at once
  EXPECT_EQ(g_acted[1], 1);

  HoldEndingSignals();
  HoldEndingSignals();  // holds nest
  std::raise(SIGUSR1);
  std::raise(SIGUSR1);  // the same signal twice comes again once
  std::raise(SIGUSR2);
  ReleaseEndingSignals();
  EXPECT_EQ(g_acted[1], 1);
  EXPECT_EQ(g_acted[2], 0);
  ReleaseEndingSignals();
  EXPECT_EQ(g_acted[1], 2);
  EXPECT_EQ(g_acted[2], 1);

  ReleaseEndingSignals();  // one release too many changes nothing
  std::raise(SIGUSR2);
  EXPECT_EQ(g_acted[2], 2);

  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ::sigaction(SIGUSR2, &old_usr2, nullptr);
}

}  // namespace
}  // namespace trv::platform
