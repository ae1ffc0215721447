/*
 * Streams music to the wave output from a thread of its own, with a derived class supplying the
 * sound through Load and Fill. Start launches Job, which loads, runs PlaybackLoop until it is told
 * to stop, and then reports idle. The control methods mostly just store a state that the loop
 * polls, so Stop returns before the music has ended and WaitIdle is needed where that matters. The
 * output pointer and the progress signals are guarded by one lock.
 */
#include "sound/i_waveplayer.h"

#include <chrono>
#include <thread>

#include "Base/i_threads.h"
#include "platform/i_audio.h"
#include "platform/i_waveout.h"

using namespace std::chrono_literals;

// Clamps to 0..15 and scales to 16 bits: 15 * 4369 = 65535, and 8 gives 34952.
int32_t I_WavePlayerVolume(int32_t volume) { return (volume < 0 ? 0 : volume > 15 ? 15 : volume) * 4369; }

TWaveMusicPlayer::TWaveMusicPlayer(const char* name) : name_(name) {}
TWaveMusicPlayer::~TWaveMusicPlayer() { ShutDown(); }

void TWaveMusicPlayer::Init() {
  state_.store(mps_idle);
  running_.store(0);
  if (!thread_) thread_ = std::make_unique<TKThread>(Job);
}

void TWaveMusicPlayer::WaitIdle() {
  std::unique_lock lk(outlock_);
  while (running_.load(std::memory_order_acquire)) progress_.wait_for(lk, 10ms);
}

// The load result is 0 while pending, 1 for success and 2 for failure. The running flag is tested
// as well, so a job that ends cannot leave the caller waiting.
bool TWaveMusicPlayer::WaitLoaded() {
  std::unique_lock lk(outlock_);
  while (loaded_.load(std::memory_order_acquire) == 0 && running_.load(std::memory_order_acquire))
    progress_.wait_for(lk, 10ms);
  return loaded_.load(std::memory_order_acquire) == 1;
}

void TWaveMusicPlayer::Start() {
  if (!thread_) Init();
  if (running_.load(std::memory_order_acquire)) {
    state_.store(mps_stop, std::memory_order_release);
    WaitIdle();
  }
  // The running flag falls shortly before Job returns, so the thread itself must also be waited
  // for before it is activated again.
  thread_->Wait();
  written_.store(0, std::memory_order_release);
  loaded_.store(0, std::memory_order_release);
  state_.store(mps_playing, std::memory_order_release);
  running_.store(1, std::memory_order_release);
  thread_->Activate(this);
}

// Only the filling stops; buffers already queued still play out.
void TWaveMusicPlayer::Pause() {
  if (Running()) state_.store(mps_paused, std::memory_order_release);
}

void TWaveMusicPlayer::Resume() {
  int32_t expected = mps_paused;
  // The exchange succeeds only from the paused state, so a stop set in the meantime is not
  // overwritten.
  if (Running()) state_.compare_exchange_strong(expected, mps_resumed, std::memory_order_acq_rel);
}

void TWaveMusicPlayer::Stop() {
  // Also when nothing runs: the next start sets the state again.
  state_.store(mps_stop, std::memory_order_release);
}

void TWaveMusicPlayer::SetVolume(int32_t volume) { volume_.store(I_WavePlayerVolume(volume)); }

void TWaveMusicPlayer::ShutDown() {
  if (!thread_) return;
  if (Running()) {
    // Makes CloseOutput reset the output at once instead of letting the queued buffers play out.
    hurry_.store(true, std::memory_order_release);
    state_.store(mps_stop, std::memory_order_release);
    WaitIdle();
    hurry_.store(false, std::memory_order_release);
  }
  thread_->Wait();
  thread_.reset();
}

// Blocks until the given number of frames is queued beyond the play position. It gives up after
// two seconds, or when the player is paused, stopped or idle. Holding the lock keeps CloseOutput
// from closing the output during the position query.
void TWaveMusicPlayer::WaitAhead(int32_t frames) {
  std::unique_lock lk(outlock_);
  const auto until = std::chrono::steady_clock::now() + 2s;
  for (;;) {
    const int32_t s = state_.load(std::memory_order_acquire);
    if (!running_.load(std::memory_order_acquire) || (s != mps_playing && s != mps_resumed)) return;
    if (out_) {
      uint64_t played = 0;
      I_WaveOutGetPosition(out_, &played);
      // Counted in bytes, four to a stereo 16-bit frame, to match the position.
      const uint64_t queued = written_.load(std::memory_order_acquire) * WAVEPLAYER_FRAMES * 4;
      if (queued >= played + uint64_t(frames) * 4) return;
    }
    if (progress_.wait_until(lk, until) == std::cv_status::timeout) return;
  }
}

int32_t TWaveMusicPlayer::Job(void* parm) {
  auto* p = static_cast<TWaveMusicPlayer*>(parm);
  const bool loaded = p->Load();
  {
    std::lock_guard lk(p->outlock_);
    p->loaded_.store(loaded ? 1 : 2, std::memory_order_release);
  }
  p->progress_.notify_all();
  if (loaded) p->PlaybackLoop();
  p->Finish();
  {
    std::lock_guard lk(p->outlock_);
    // Changed under the lock, so a waiter cannot test the flag and then miss the notification that
    // follows.
    p->state_.store(mps_idle, std::memory_order_release);
    p->running_.store(0, std::memory_order_release);
  }
  p->progress_.notify_all();
  return 0;
}

void TWaveMusicPlayer::WaveCallback(TWaveOut*, int message, void* instance, uintptr_t, uintptr_t) {
  // Each finished buffer returns one permit, which PlaybackLoop takes before it fills the next.
  if (message == WOM_DONE) static_cast<TWaveMusicPlayer*>(instance)->free_->release();
}

void TWaveMusicPlayer::CloseOutput(TWaveOut* out) {
  {
    std::lock_guard lk(outlock_);
    out_ = nullptr;
  }
  // The queued buffers play out, unless the program is ending; a mixer
  // that nobody drives (or one that stopped) gives them back at once, and
  // any other after five seconds.
  for (int tries = 0; I_WaveOutClose(out) == WAVERR_STILLPLAYING; tries++) {
    if (hurry_.load(std::memory_order_acquire) || I_AudioOutput() == audiooutput_t::manual ||
        I_AudioOutput() == audiooutput_t::none || tries >= 50)
      I_WaveOutReset(out);
    else
      std::this_thread::sleep_for(100ms);
  }
}

void TWaveMusicPlayer::PlaybackLoop() {
  waveformatex_t format;
  format.formattag = WAVE_FORMAT_PCM;
  format.channels = 2;
  format.samplespersec = WAVEPLAYER_RATE;
  format.bitspersample = 16;
  format.blockalign = 4;
  format.avgbytespersec = WAVEPLAYER_RATE * 4;
  std::vector<int16_t> buffers(size_t(WAVEPLAYER_BUFFERS) * WAVEPLAYER_FRAMES * 2);
  wavehdr_t headers[WAVEPLAYER_BUFFERS];
  for (int i = 0; i < WAVEPLAYER_BUFFERS; i++) {
    headers[i].data = reinterpret_cast<uint8_t*>(buffers.data() + size_t(i) * WAVEPLAYER_FRAMES * 2);
    headers[i].bufferlength = WAVEPLAYER_FRAMES * 4;
  }
  // Starts with one permit per buffer, as none is queued yet, and must exist before the output
  // opens because the callback uses it.
  free_ = std::make_unique<std::counting_semaphore<WAVEPLAYER_BUFFERS>>(WAVEPLAYER_BUFFERS);
  TWaveOut* out = nullptr;
  if (int r = I_WaveOutOpen(&out, WAVE_MAPPER, &format, WaveCallback, this)) {
    // No output: the music stays silent.
    I_AudioMessage(std::string(name_) + ": CheckMMError(): " + I_WaveOutGetErrorText(r));
    return;
  }
  {
    std::lock_guard lk(outlock_);
    out_ = out;
  }
  // The buffers are used strictly in turn, so the permit just taken belongs to the oldest one,
  // which is the next to fill.
  for (int i = 0;; i = (i + 1) % WAVEPLAYER_BUFFERS) {
    bool stop = false;
    while (!free_->try_acquire_for(100ms)) {
      // The wait is cut into pieces of 100 ms so that a stop is noticed even when no buffer comes
      // back.
      if (State() == mps_stop) {
        stop = true;
        break;
      }
    }
    while (!stop && State() == mps_paused) std::this_thread::sleep_for(10ms);
    if (stop || State() == mps_stop) break;
    Fill(reinterpret_cast<int16_t*>(headers[i].data));
    int r = I_WaveOutUnprepareHeader(out, &headers[i]);
    if (!r) r = I_WaveOutPrepareHeader(out, &headers[i]);
    if (!r) r = I_WaveOutWrite(out, &headers[i]);
    if (r) {
      I_AudioMessage(std::string(name_) + ": CheckMMError(): " + I_WaveOutGetErrorText(r));
      break;
    }
    {
      std::lock_guard lk(outlock_);
      written_.fetch_add(1, std::memory_order_acq_rel);
    }
    progress_.notify_all();
  }
  // The output must be closed before this returns, because the headers and sample buffers it reads
  // are locals of this function.
  CloseOutput(out);
}
