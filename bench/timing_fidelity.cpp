// How closely the host keeps the DOS timings: DelaySeconds 1 and 3 on the
// real clock against 18 and 54 BIOS ticks, a Tone wait on the real clock
// against its computed moment, and the length of tones and the splash tune
// as measured in a WAV file, each with its error. Also the processor time
// spent waiting (the waits sleep; they must not spin).
//
//   timing_fidelity_bench [repeats]     (default 3)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/silent_speaker.h"
#include "platform/clock.h"
#include "platform/clocks/system_clock.h"
#include "platform/clocks/virtual_clock.h"
#include "platform/speaker.h"
#include "services/sound.h"

namespace {

using trv::platform::BiosTicksAt;
using trv::platform::BiosTickStart;
using trv::platform::Nanos;

constexpr double kTickMs = 65'536.0 / 1'193'180.0 * 1'000.0;       // BIOS tick
constexpr double kPlayerTickMs = 2'048.0 / 1'193'180.0 * 1'000.0;  // player tick

double Ms(Nanos span) { return static_cast<double>(span.count()) / 1e6; }
double CpuMs() { return static_cast<double>(std::clock()) * 1'000.0 / CLOCKS_PER_SEC; }

void BenchDelay(int seconds, int repeats) {
  trv::platform::SystemClock clock;
  const double nominal_ms = 18.0 * seconds * kTickMs;
  for (int i = 0; i < repeats; ++i) {
    const Nanos entry = clock.Now();
    const std::int64_t t0 = BiosTicksAt(entry);
    const double cpu0 = CpuMs();
    trv::services::DelaySeconds(clock, static_cast<std::uint16_t>(seconds));
    const Nanos back = clock.Now();
    const double cpu_ms = CpuMs() - cpu0;
    const std::int64_t ticks = BiosTicksAt(back) - t0;
    // From the start of tick t0 the wait should last exactly 18 n ticks; what
    // is over is the sleep's lateness. From the call it is shorter by the
    // part of tick t0 that had passed (as on DOS).
    const double from_tick_ms = Ms(back - BiosTickStart(t0));
    std::printf(
        "DelaySeconds(%d)  ticks %lld (want %d)  from tick start %.3f ms (want %.3f, "
        "error %+.3f ms)  from call %.3f ms  cpu %.2f ms\n",
        seconds, static_cast<long long>(ticks), 18 * seconds, from_tick_ms, nominal_ms,
        from_tick_ms - nominal_ms, Ms(back - entry), cpu_ms);
  }
}

// A tone behind a tone on the real clock: the second Tone returns when the
// first is at its last player tick.
void BenchToneWait(int repeats) {
  for (int i = 0; i < repeats; ++i) {
    trv::platform::SystemClock clock;
    trv::platform::SilentSpeaker speaker;
    trv::services::SoundPlayer player(clock, speaker);
    const std::int64_t start = trv::services::PlayerTickAt(clock.Now()) + 1;
    player.Tone(100, 2);
    const double cpu0 = CpuMs();
    player.Tone(100, 2);
    const Nanos back = clock.Now();
    const Nanos want = trv::services::PlayerTickStart(start + 66 - 1);
    std::printf(
        "Tone wait         returned %.3f ms after the first tone began (want %.3f, error "
        "%+.3f ms)  cpu %.2f ms\n",
        Ms(back - trv::services::PlayerTickStart(start)), 65 * kPlayerTickMs, Ms(back - want),
        CpuMs() - cpu0);
  }
}

struct Stretch {
  std::size_t first = 0;
  std::size_t samples = 0;
  int crossings = 0;
  std::size_t first_crossing = 0, last_crossing = 0;
};

std::vector<Stretch> SoundStretches(const std::filesystem::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s;
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
    s.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          static_cast<std::uint8_t>(bytes[at + 1]) << 8));
  }
  std::vector<Stretch> out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    Stretch st;
    st.first = i;
    std::size_t j = i;
    for (; j < s.size() && s[j] != 0; ++j) {
      if (j > i && (s[j] > 0) != (s[j - 1] > 0)) {
        if (st.crossings++ == 0) st.first_crossing = j;
        st.last_crossing = j;
      }
    }
    st.samples = j - i;
    out.push_back(st);
    i = j;
  }
  return out;
}

void BenchWav() {
  const auto path = std::filesystem::temp_directory_path() / "trv_timing_fidelity.wav";
  {
    trv::platform::VirtualClock clock;
    auto speaker = trv::platform::MakeSpeaker("wav:" + path.string());
    trv::services::SoundPlayer player(clock, *speaker);
    player.Tone(100, 2);
    player.Tone(0, 1);  // a gap, so the two tones are told apart
    player.Tone(500, 3);
    trv::services::DelaySeconds(clock, 1);
    player.PlayTune("T240 o2 L4 E L6 G L2 G L6 F L6 E L6 D L2 EFF#G");
    trv::services::DelaySeconds(clock, 3);
    player.Finish();
  }
  const std::vector<Stretch> runs = SoundStretches(path);
  std::filesystem::remove(path);
  constexpr double kRate = 44'100;
  auto report = [&](const char* what, const Stretch& st, double want_ticks, double want_hz) {
    const double ms = static_cast<double>(st.samples) / kRate * 1'000;
    const double hz = (st.crossings - 1) / 2.0 /
                      (static_cast<double>(st.last_crossing - st.first_crossing) / kRate);
    std::printf(
        "WAV %-13s %.3f ms (want %.3f = %.0f player ticks, error %+.3f ms)  %.2f Hz "
        "(want %.2f, error %+.2f Hz)\n",
        what, ms, want_ticks * kPlayerTickMs, want_ticks, ms - want_ticks * kPlayerTickMs, hz,
        want_hz, hz - want_hz);
  };
  if (runs.size() != 12) {
    std::printf("WAV: %zu stretches of sound, want 12\n", runs.size());
    return;
  }
  report("Tone(100,2)", runs[0], 66, 1'193'180.0 / 11'931);
  report("Tone(500,3)", runs[1], 99, 1'193'180.0 / 2'386);
  report("tune E (1/4)", runs[2], 130, 1'193'180.0 / 3'615);
  report("tune G (1/6)", runs[3], 85, 1'193'180.0 / 3'043);
  report("tune G (1/2)", runs[4], 262, 1'193'180.0 / 3'043);
  const double tune_ms =
      static_cast<double>(runs[11].first - runs[2].first) / kRate * 1'000 + 299 * kPlayerTickMs;
  std::printf(
      "WAV tune          %.3f ms from the first note to the end of the last (want %.3f = "
      "2031 player ticks, error %+.3f ms)\n",
      tune_ms, 2031 * kPlayerTickMs, tune_ms - 2031 * kPlayerTickMs);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  BenchDelay(1, repeats);
  BenchDelay(3, repeats);
  BenchToneWait(repeats);
  BenchWav();
  return 0;
}
