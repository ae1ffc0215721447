/*
 * Runs at most one sound output at a time and carries messages from the audio threads to the rest
 * of the program. Both the SDL callback and the null thread pull their samples from the same
 * mixer. Everything about the chosen output is guarded by outputlock, and the functions ending in
 * Locked expect the caller to hold it. The fatal message has a lock of its own, so posting one
 * never waits for an output to start or stop.
 */
#include "platform/i_audio.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/i_mixer.h"

namespace {

// Blocks of the null output: 10 milliseconds.
constexpr int NULLBLOCK = I_MIXRATE / 100;

class TNullOutput {
 public:
  TNullOutput() : thread_([this] { Run(); }) {}
  ~TNullOutput() {
    {
      // Set under the lock, so the thread cannot miss it between testing stop_ and going to sleep.
      std::lock_guard lk(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Run() {
    std::vector<int16_t> buf(size_t(NULLBLOCK) * 2);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lk(lock_);
    while (!stop_) {
      // Rendering runs unlocked, so the destructor can set stop_ meanwhile.
      lk.unlock();
      I_Mixer().Render(buf.data(), NULLBLOCK);
      lk.lock();
      // The deadline moves in fixed steps from the last one, so the time spent rendering does not
      // add up to drift.
      next += std::chrono::milliseconds(10);
      // After a long stall, do not try to catch up in a burst.
      auto now = std::chrono::steady_clock::now();
      if (next < now - std::chrono::milliseconds(100)) next = now;
      wake_.wait_until(lk, next, [this] { return stop_; });
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  // Must stay the last member: the thread starts in the constructor and uses the lock, the
  // condition and stop_ at once.
  std::thread thread_;
};

void DeviceCallback(void*, Uint8* stream, int len) {
  // A stereo frame of 16-bit samples is 4 bytes, so 2048 bytes are 512 frames.
  I_Mixer().Render(reinterpret_cast<int16_t*>(stream), len / 4);
}

std::mutex outputlock;
audiooutput_t current = audiooutput_t::none;
SDL_AudioDeviceID device = 0;
TNullOutput* nulloutput = nullptr;
// Keeps the text of the last failure even after a later start succeeds.
std::string lasterror;

void StopLocked() {
  if (device) {
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // This joins the render thread while outputlock is held, so nothing that Render calls may take
  // that lock.
  delete nulloutput;
  nulloutput = nullptr;
  current = audiooutput_t::none;
}

void SilentAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool StartDeviceLocked() {
  I_AudioQuietSystemMessages();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    lasterror = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = I_MIXRATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 milliseconds
  want.callback = DeviceCallback;
  // No changes allowed: SDL converts when the hardware differs.
  device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    lasterror = SDL_GetError();
    // Balances the SDL_InitSubSystem above, as StopLocked does so only for an open device.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // SDL opens a device paused; the callback does not run until this.
  SDL_PauseAudioDevice(device, 0);
  return true;
}

std::mutex fatallock;
bool fatalposted = false;
std::string fatalmessage;

}  // namespace

bool I_AudioStartOutput(audiooutput_t kind) {
  std::lock_guard lk(outputlock);
  // The old output goes first, so a failed device start leaves none running.
  StopLocked();
  switch (kind) {
    case audiooutput_t::none:
      return true;
    case audiooutput_t::device:
      if (!StartDeviceLocked()) return false;
      break;
    case audiooutput_t::null:
      nulloutput = new TNullOutput;
      break;
    case audiooutput_t::manual:
      break;
  }
  current = kind;
  return true;
}

void I_AudioStopOutput() {
  std::lock_guard lk(outputlock);
  StopLocked();
}

audiooutput_t I_AudioOutput() {
  std::lock_guard lk(outputlock);
  return current;
}

void I_AudioEnsureOutput() {
  std::lock_guard lk(outputlock);
  if (current != audiooutput_t::none) return;
  if (StartDeviceLocked()) {
    current = audiooutput_t::device;
    return;
  }
  nulloutput = new TNullOutput;
  current = audiooutput_t::null;
}

void I_AudioQuietSystemMessages() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(SilentAlsaMessage); });
}

std::string I_AudioLastError() {
  std::lock_guard lk(outputlock);
  return lasterror;
}

void I_AudioPostFatal(const std::string& message) {
  std::lock_guard lk(fatallock);
  if (fatalposted) return;
  fatalposted = true;
  fatalmessage = message;
}

bool I_AudioTakeFatal(std::string& message) {
  std::lock_guard lk(fatallock);
  if (!fatalposted) return false;
  message = fatalmessage;
  fatalposted = false;
  fatalmessage.clear();
  return true;
}

namespace {
std::atomic<void (*)(const std::string&)> messagehook{nullptr};
}  // namespace

void I_AudioSetMessageHook(void (*hook)(const std::string& message)) { messagehook.store(hook); }

void I_AudioMessage(const std::string& message) {
  // Loaded once, so a hook cleared by another thread cannot turn null between the test and the
  // call.
  if (auto hook = messagehook.load()) {
    hook(message);
    return;
  }
  fprintf(stderr, "%s\n", message.c_str());
}
