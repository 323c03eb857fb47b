// The sound player. On the PC it runs from a timer interrupt of its own; here
// its queue is a timeline in player ticks computed from the clock: every
// entry handed to the speaker has a fixed start and length, entries follow
// each other without a gap while the player runs, and every wait is a sleep
// until the computed moment at which the queue stops being busy.
#include "services/sound.h"

#include <cmath>
#include <deque>
#include <vector>

#include "core/ending.h"
#include "services/tune.h"

namespace trv::services {

namespace {

// Nearest whole number, a half to the even neighbour (the conversion of a
// single-precision argument to an integer).
double RoundHalfEven(double x) {
  double floor_x = std::floor(x);
  double frac = x - floor_x;
  if (frac > 0.5) return floor_x + 1;
  if (frac < 0.5) return floor_x;
  // Even when half of it is whole (no fmod: the program needs nothing else
  // of libm, and so does not load it).
  return std::floor(floor_x / 2) * 2 == floor_x ? floor_x : floor_x + 1;
}

// Player ticks of a duration in 1/400 s units: x 1.5, rounded down, capped.
std::int64_t UnitsToTicks(std::int64_t units) {
  std::int64_t ticks = units * 3 / 2;
  return ticks > 65'535 ? 65'535 : ticks;
}

std::uint16_t DivisorOf(int freq_hz) {
  return static_cast<std::uint16_t>(platform::kPitHz / freq_hz);
}

}  // namespace

struct SoundPlayer::Impl {
  struct Entry {
    std::int64_t start = 0;     // player tick at which it begins
    std::int64_t length = 0;    // player ticks
    std::uint16_t divisor = 0;  // 0: silent
    bool note = false;          // rests do not count towards the busy queue
    std::int64_t end() const { return start + length; }
  };

  Impl(platform::Clock& clock_in, platform::Speaker& speaker_in)
      : clock(clock_in), speaker(speaker_in) {}

  platform::Clock& clock;
  platform::Speaker& speaker;
  // Entries handed to the speaker that have not ended yet (older ones are
  // dropped as time passes). Invariant: back to back from the first, in
  // time order, the last one ending at timeline_end.
  std::deque<Entry> scheduled;
  // Entries a tune queued while the player was stopped; they get their
  // start when the player starts. Invariant: empty outside PlayTune.
  std::vector<Entry> held;
  std::int64_t timeline_end = 0;
  TuneState tune;
  bool finished = false;

  std::int64_t NowTick() { return PlayerTickAt(clock.Now()); }

  void DropEnded(std::int64_t tick) {
    while (!scheduled.empty() && scheduled.front().end() <= tick) scheduled.pop_front();
  }

  // Entries waiting besides the one playing at `tick`. The first entry of a
  // started player counts as playing from the moment it is queued.
  int Waiting(std::int64_t tick) {
    DropEnded(tick);
    int waiting = static_cast<int>(scheduled.size() + held.size());
    if (!scheduled.empty()) --waiting;
    return waiting;
  }

  // Starts the player if it is stopped: the held entries begin at the next
  // player tick, or right behind the last entry while one still plays.
  void Start() {
    if (held.empty()) return;
    std::int64_t start = std::max(timeline_end, NowTick() + 1);
    for (Entry entry : held) {
      entry.start = start;
      start += entry.length;
      Schedule(entry);
    }
    held.clear();
  }

  void Schedule(const Entry& entry) {
    scheduled.push_back(entry);
    timeline_end = entry.end();
    speaker.Sound(entry.start, entry.length, entry.divisor);
  }

  // Queues an entry: on a running player behind the last entry, else held
  // until the player starts (`start_now` starts it at once, as Tone does).
  void Queue(Entry entry, bool start_now) {
    const std::int64_t tick = NowTick();
    DropEnded(tick);
    if (held.empty() && timeline_end > tick) {
      entry.start = timeline_end;
      Schedule(entry);
      return;
    }
    held.push_back(entry);
    if (start_now) Start();
  }

  // The queue is busy while two or more notes wait behind the entry playing
  // (rests are not counted) or the entry playing has two or more player
  // ticks left. So a wait ends at the last tick of the entry before the last
  // note that waits (for the splash tune: the last tick of the F sharp, its
  // silence and the G waiting).
  // Returns the first player tick >= `tick` at which the queue is not busy.
  std::int64_t FirstIdleTick(std::int64_t tick) {
    DropEnded(tick);
    if (scheduled.empty()) return tick;
    int waiting_notes = 0;
    for (std::size_t i = 1; i < scheduled.size(); ++i) waiting_notes += scheduled[i].note ? 1 : 0;
    const Entry& playing = scheduled.front();
    const std::int64_t left = std::min(playing.end() - tick, playing.length);
    if (waiting_notes <= 1 && left <= 1) return tick;
    // Within an entry's span only its last tick can be idle; the notes
    // waiting then are those behind it.
    for (std::size_t i = 0; i < scheduled.size(); ++i) {
      if (i > 0) waiting_notes -= scheduled[i].note ? 1 : 0;
      if (waiting_notes <= 1) return std::max(tick, scheduled[i].end() - 1);
    }
    return timeline_end;
  }

  void WaitWhileBusy() {
    Start();
    for (;;) {
      const std::int64_t tick = NowTick();
      const std::int64_t idle_tick = FirstIdleTick(tick);
      if (idle_tick <= tick) return;
      clock.SleepUntil(PlayerTickStart(idle_tick));
    }
  }

  // A 0-length tone: the sound stops at the next player tick, the queue is
  // emptied and the player stops.
  void Cut() {
    const std::int64_t at = NowTick() + 1;
    if (timeline_end <= at) return;
    while (!scheduled.empty() && scheduled.back().start >= at) scheduled.pop_back();
    if (!scheduled.empty()) scheduled.back().length = at - scheduled.back().start;
    timeline_end = at;
    speaker.Cut(at);
  }
};

SoundPlayer::SoundPlayer(platform::Clock& clock, platform::Speaker& speaker)
    : impl_(std::make_unique<Impl>(clock, speaker)) {}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::Tone(int freq_hz, float duration_ticks, std::source_location where) {
  const double duration = duration_ticks;
  if (!(duration >= 0) || RoundHalfEven(duration) >= 65'536)
    throw FatalError(kIllegalFunctionCall, where);
  if (freq_hz < 0 || (freq_hz >= 1 && freq_hz <= 36) || freq_hz > 32'767) {
    throw FatalError(kIllegalFunctionCall, where);
  }
  if (RoundHalfEven(duration) == 0) {
    impl_->Cut();
    return;
  }
  double units = RoundHalfEven(duration * 22);
  if (units > 65'535) units = 65'535;
  impl_->WaitWhileBusy();
  Impl::Entry entry;
  entry.length = UnitsToTicks(static_cast<std::int64_t>(units));
  // Frequency 0 queues a silent entry, counted as a rest.
  entry.note = freq_hz != 0;
  entry.divisor = freq_hz != 0 ? DivisorOf(freq_hz) : 0;
  impl_->Queue(entry, /*start_now=*/true);
}

void SoundPlayer::PlayTune(std::string_view tune, std::source_location where) {
  Impl& impl = *impl_;
  auto emit = [&impl](const TuneEntry& part) {
    // A full queue starts the player and waits until it is no longer busy.
    if (impl.Waiting(impl.NowTick()) >= kQueueCapacity) impl.WaitWhileBusy();
    Impl::Entry entry;
    entry.length = UnitsToTicks(part.units);
    entry.note = part.note;
    entry.divisor = part.note ? DivisorOf(part.freq_hz) : 0;
    impl.Queue(entry, /*start_now=*/false);
  };
  try {
    ReadTune(tune, impl.tune, emit, where);
  } catch (...) {
    // The player was never started for what the tune held back: it is
    // never heard.
    impl.held.clear();
    throw;
  }
  impl.WaitWhileBusy();
}

void SoundPlayer::Finish() {
  Impl& impl = *impl_;
  if (impl.finished) return;
  impl.finished = true;
  impl.held.clear();
  const std::int64_t tick = impl.NowTick();
  std::int64_t end = std::min(impl.timeline_end, tick + kFinishTailTicks);
  if (impl.timeline_end > end) impl.speaker.Cut(end);
  impl.speaker.Finish(std::max(tick, end));
}

}  // namespace trv::services
