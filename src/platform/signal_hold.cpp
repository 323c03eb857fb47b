#include "platform/signal_hold.h"

#include <atomic>
#include <csignal>

namespace trv::platform {

namespace {

// What the handlers see: they get no argument to find a holder by, so this
// is state of the process. Changed only by plain stores of sig_atomic_t.
volatile std::sig_atomic_t g_holds = 0;
volatile std::sig_atomic_t g_any_deferred = 0;
constexpr int kSignals = 65;  // signal numbers 1 to 64
volatile std::sig_atomic_t g_deferred[kSignals] = {};

}  // namespace

void HoldEndingSignals() noexcept {
  g_holds = g_holds + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseEndingSignals() noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (g_holds > 0) g_holds = g_holds - 1;
  if (g_holds != 0 || !g_any_deferred) return;
  g_any_deferred = 0;
  for (int sig = 1; sig < kSignals; ++sig) {
    if (!g_deferred[sig]) continue;
    g_deferred[sig] = 0;
    std::raise(sig);
  }
}

bool DeferEndingSignal(int sig) noexcept {
  if (g_holds == 0 || sig <= 0 || sig >= kSignals) return false;
  g_deferred[sig] = 1;
  g_any_deferred = 1;
  return true;
}

}  // namespace trv::platform
