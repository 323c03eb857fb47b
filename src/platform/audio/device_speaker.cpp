#include "platform/audio/device_speaker.h"

#ifdef TRV_HAVE_SDL2

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "core/arith.h"
#include "platform/audio/square_wave.h"

namespace trv::platform::audio {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// SDL's functions that the device uses. The program does not link SDL: its
// library and the tree under it (X11, Wayland, the sound servers' clients)
// cost every run some 10 ms and 7 MB to load, so it is loaded only when
// "auto" tries the device. SDL's headers give the types and constants; the
// pointer types come from its declarations, so they cannot drift from them.
struct SdlApi {
  decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction = nullptr;
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Loads `library` (SDL2's shared library) and looks up SdlApi in it; nothing
// when it is missing or lacks one of the functions. Once found, the library
// stays loaded for the rest of the process (it is never closed): SDL keeps
// its hints and log function in it, and ALSA's handler (SilenceAlsa) must
// outlive the libraries SDL loads in turn.
std::optional<SdlApi> LoadSdl(const char* library) {
  void* sdl = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (sdl == nullptr) return std::nullopt;
  SdlApi api;
  bool found = Bind(sdl, "SDL_LogSetOutputFunction", api.LogSetOutputFunction) &&
               Bind(sdl, "SDL_SetHint", api.SetHint) &&
               Bind(sdl, "SDL_InitSubSystem", api.InitSubSystem) &&
               Bind(sdl, "SDL_QuitSubSystem", api.QuitSubSystem) &&
               Bind(sdl, "SDL_OpenAudioDevice", api.OpenAudioDevice) &&
               Bind(sdl, "SDL_PauseAudioDevice", api.PauseAudioDevice) &&
               Bind(sdl, "SDL_CloseAudioDevice", api.CloseAudioDevice);
  if (!found) {
    dlclose(sdl);  // none of its functions has run, so it may go again
    return std::nullopt;
  }
  return api;
}

// Sends the process's standard error to /dev/null while it lives: the sound
// servers' client libraries that SDL loads report a missing server or card
// there, which would land on the installer's screen.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

void IgnoreSdlLog(void*, int, SDL_LogPriority, const char*) {}
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library prints its errors (an underrun, a missing card) straight
// to standard error, also later, from the audio thread. Its handler is one
// per process, so setting it here silences the copy that SDL loads.
void SilenceAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&IgnoreAlsaError);
  }
  // The library stays loaded: the handler must outlive SDL's use of it.
}

class DeviceSpeaker final : public Speaker {
 public:
  DeviceSpeaker(const SdlApi& sdl, SteadyTime clock_zero)
      : sdl_(sdl), clock_zero_(clock_zero), timeline_(44'100) {}
  ~DeviceSpeaker() override { Close(); }

  // Pre: SDL's audio subsystem is initialised. False when no device opens.
  bool Open() {
    SDL_AudioSpec want{};
    want.freq = 44'100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 12 ms a buffer
    want.callback = &DeviceSpeaker::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = sdl_.OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) return false;
    timeline_ = SquareWaveTimeline(have.freq);
    buffer_samples_ = have.samples;
    sdl_.PauseAudioDevice(device_, 0);
    return true;
  }

  void Sound(std::int64_t start_tick, std::int64_t length_ticks, std::uint16_t divisor) override {
    std::lock_guard lock(mutex_);
    timeline_.Add(start_tick, length_ticks, divisor);
  }
  void Cut(std::int64_t at_tick) override {
    std::lock_guard lock(mutex_);
    timeline_.Cut(at_tick);
  }
  void Finish(std::int64_t at_tick) override {
    if (device_ == 0) return;
    // Let the device play up to `at_tick` (and its own buffers drain), then
    // close it. A timeline far ahead of real time (a clock that does not
    // run in real time) is cut at once instead.
    auto at = clock_zero_ + TickTime(at_tick) + 3 * BufferTime() + std::chrono::milliseconds(20);
    auto now = std::chrono::steady_clock::now();
    if (at > now && at - now < std::chrono::milliseconds(1'500)) std::this_thread::sleep_until(at);
    Close();
  }

 private:
  static void Callback(void* self, Uint8* stream, int bytes) {
    static_cast<DeviceSpeaker*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                            static_cast<std::size_t>(bytes) / 2);
  }

  static std::chrono::nanoseconds TickTime(std::int64_t tick) {
    return std::chrono::nanoseconds(MulDiv(tick, kPlayerTickDivisor * 1'000'000'000, kPitHz));
  }
  std::chrono::nanoseconds BufferTime() const {
    return std::chrono::nanoseconds(std::int64_t{buffer_samples_} * 1'000'000'000 /
                                    timeline_.sample_rate());
  }

  // The device asks for the next buffer. The buffer holds the sound of the
  // clock time one buffer back from now, so that an entry queued for the
  // next player tick is always known before its samples are made; the
  // position is kept continuous and set again only when it drifts by more
  // than a few buffers from the clock (the device's clock runs apart).
  void Fill(std::int16_t* out, std::size_t count) {
    std::lock_guard lock(mutex_);
    auto since_zero = std::chrono::steady_clock::now() - clock_zero_;
    std::int64_t expected =
        MulDiv(since_zero.count(), timeline_.sample_rate(), 1'000'000'000) - buffer_samples_;
    std::int64_t slack = std::max<std::int64_t>(4 * buffer_samples_, timeline_.sample_rate() / 20);
    if (!positioned_ || next_sample_ > expected + slack || next_sample_ < expected - slack) {
      next_sample_ = expected;
      positioned_ = true;
    }
    timeline_.Render(next_sample_, out, count);
    next_sample_ += static_cast<std::int64_t>(count);
    timeline_.DropBefore(next_sample_);
  }

  void Close() {
    if (device_ == 0) return;
    sdl_.CloseAudioDevice(device_);
    device_ = 0;
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
  }

  const SdlApi sdl_;
  SteadyTime clock_zero_;
  SDL_AudioDeviceID device_ = 0;
  int buffer_samples_ = 512;
  std::mutex mutex_;  // guards timeline_ and the position (the device's thread)
  SquareWaveTimeline timeline_;
  std::int64_t next_sample_ = 0;
  bool positioned_ = false;
};

}  // namespace

std::unique_ptr<Speaker> OpenDeviceSpeaker(SteadyTime clock_zero, const char* sdl_library) {
  // Quiet from the start: loading SDL's tree and starting its audio both
  // may report on standard error.
  QuietStderr quiet;
  std::optional<SdlApi> sdl = LoadSdl(sdl_library);
  if (!sdl) return nullptr;
  sdl->LogSetOutputFunction(&IgnoreSdlLog, nullptr);
  // The terminal owns SIGINT and SIGTERM; SDL must not take them over.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TRVINS7");
  SilenceAlsa();
  if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  auto speaker = std::make_unique<DeviceSpeaker>(*sdl, clock_zero);
  if (!speaker->Open()) {
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return speaker;
}

std::unique_ptr<Speaker> OpenDeviceSpeaker(SteadyTime clock_zero) {
  return OpenDeviceSpeaker(clock_zero, kSdlLibrary);
}

bool SdlAvailable() { return LoadSdl(kSdlLibrary).has_value(); }

}  // namespace trv::platform::audio

#else  // no SDL2: there is never a device

namespace trv::platform::audio {
std::unique_ptr<Speaker> OpenDeviceSpeaker(std::chrono::steady_clock::time_point, const char*) {
  return nullptr;
}
std::unique_ptr<Speaker> OpenDeviceSpeaker(std::chrono::steady_clock::time_point) {
  return nullptr;
}
bool SdlAvailable() { return false; }
}  // namespace trv::platform::audio

#endif
