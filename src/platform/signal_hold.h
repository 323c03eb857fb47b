// Signals that end the process wait while the DOS drive table holds writes
// back, so that every write the program has made reaches the host before
// the process goes. The handlers of ending signals ask DeferEndingSignal
// first; a signal deferred is raised again when the last hold is released,
// and its handler then runs as it would have.
#pragma once

namespace trv::platform {

// Takes a hold; ReleaseEndingSignals gives it back. Holds nest (a count).
// Releasing the last one raises every signal deferred meanwhile.
void HoldEndingSignals() noexcept;
void ReleaseEndingSignals() noexcept;

// For signal handlers (async-signal-safe): while a hold is taken, notes
// `sig` to be raised again at the release and returns true; otherwise false.
bool DeferEndingSignal(int sig) noexcept;

}  // namespace trv::platform
