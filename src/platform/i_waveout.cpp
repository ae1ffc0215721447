/*
 * Turns queued PCM buffers into stereo floats added to the mixer's output, and tells the client
 * when each buffer comes back. Three kinds of thread meet here: callers of the I_WaveOut
 * functions, the mixer in MixInto, and the stream's own thread in Run, which delivers
 * notifications. They share the buffer queue and the pending notifications under one mutex. A
 * header goes from Prepare through Write, Fetch and Finish to Run, and has to stay alive until it
 * is marked done.
 */
#include "platform/i_waveout.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/i_audio.h"
#include "platform/i_midi.h"  // the shared result codes and their texts

class TWaveOut : public TMixerSource {
 public:
  TWaveOut(TMixer& mixer, const pcmformat_t& f, wavecallback_t cb, void* instance)
      : mixer_(mixer), format_(f), callback_(cb), instance_(instance) {
    // Source frames per mixer frame in 32.32 fixed point: 24000 Hz against 48000 gives 0x80000000,
    // one half.
    step_ = (uint64_t(f.rate) << 32) / I_MIXRATE;
  }

  void Start() {
    {
      std::lock_guard lk(lock_);
      // Queued before the thread exists, so WOM_OPEN is the first notification delivered.
      pending_.push_back({WOM_OPEN, nullptr});
    }
    thread_ = std::thread([this] { Run(); });
    mixer_.AddSource(this);
  }

  int Close() {
    // A thread cannot join itself, so closing from within a notification is refused.
    if (std::this_thread::get_id() == thread_.get_id()) return MMSYSERR_ERROR;
    {
      // From here on nothing can be written (a notification that writes
      // again gets an error), so the queue stays empty.
      std::lock_guard lk(lock_);
      if (!queue_.empty()) return WAVERR_STILLPLAYING;
      quit_ = true;
    }
    mixer_.RemoveSource(this);
    wake_.notify_all();
    // Run empties pending_ before it looks at quit_, so waiting WOM_DONE notifications still go
    // out before the join returns.
    thread_.join();
    // Runs on the closing thread after the join, which makes WOM_CLOSE the last notification.
    if (callback_) callback_(this, WOM_CLOSE, instance_, 0, 0);
    return MMSYSERR_NOERROR;
  }

  int Prepare(wavehdr_t* hdr) {
    if (!hdr || !hdr->data || hdr->bufferlength == 0) return MMSYSERR_INVALPARAM;
    hdr->flags.fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  }

  int Unprepare(wavehdr_t* hdr) {
    if (!hdr) return MMSYSERR_INVALPARAM;
    if (hdr->flags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->flags.fetch_and(~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
  }

  // The queue keeps the pointer, not a copy. The flags go from 0x02 when prepared to 0x12 when
  // queued and 0x03 when played, so a finished buffer can be written again without a new Prepare.
  int Write(wavehdr_t* hdr) {
    if (!hdr || !hdr->data) return MMSYSERR_INVALPARAM;
    uint32_t f = hdr->flags.load();
    if (!(f & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (f & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    std::lock_guard lk(lock_);
    if (quit_) return MMSYSERR_INVALHANDLE;
    hdr->flags.store((f & ~WHDR_DONE) | WHDR_INQUEUE);
    queue_.push_back(hdr);
    return MMSYSERR_NOERROR;
  }

  int Pause() {
    std::lock_guard lk(lock_);
    paused_ = true;
    return MMSYSERR_NOERROR;
  }

  int Restart() {
    std::lock_guard lk(lock_);
    paused_ = false;
    return MMSYSERR_NOERROR;
  }

  // Returns the buffers in queue order and drops the interpolation state, so that no old frame
  // blends into the next buffer. Pause and volume stay as they are.
  int Reset() {
    std::lock_guard lk(lock_);
    for (wavehdr_t* h : queue_) Finish(h);
    queue_.clear();
    offset_ = 0;
    played_ = 0;
    primed_ = false;
    tail_ = false;
    phase_ = 0;
    return MMSYSERR_NOERROR;
  }

  // Counts bytes taken from the queue. When resampling, that includes the frame read ahead into
  // next_.
  int Position(uint64_t* bytes) {
    if (!bytes) return MMSYSERR_INVALPARAM;
    std::lock_guard lk(lock_);
    *bytes = played_;
    return MMSYSERR_NOERROR;
  }

  int SetVolume(uint32_t lr) {
    std::lock_guard lk(lock_);
    // 0xFFFF is full volume: 0x8000FFFF gives 1.0 on the left and about 0.5 on the right.
    left_ = float(lr & 0xFFFF) / 65535.0f;
    right_ = float(lr >> 16) / 65535.0f;
    return MMSYSERR_NOERROR;
  }

  int Sync() {
    if (std::this_thread::get_id() == thread_.get_id()) return MMSYSERR_ERROR;
    std::unique_lock lk(lock_);
    // An empty pending_ is not enough: Run removes an entry before calling back, and incallback_
    // covers the time until that call returns.
    synced_.wait(lk, [this] { return quit_ || (pending_.empty() && !incallback_); });
    return MMSYSERR_NOERROR;
  }

  // Adds to `out` and leaves the rest of it untouched when data runs out. Finished buffers are
  // only recorded here, so no client code runs under lock_.
  void MixInto(float* out, int frames) override {
    std::lock_guard lk(lock_);
    if (paused_) return;
    if (step_ == (uint64_t(1) << 32)) {
      float s[2];
      for (int i = 0; i < frames && Fetch(s); i++) {
        out[2 * i] += s[0] * left_;
        out[2 * i + 1] += s[1] * right_;
      }
      return;
    }
    const uint64_t one = uint64_t(1) << 32;
    // Interpolates linearly from prev_ to next_, with phase_ as the position between them. At
    // 24000 Hz two frames A and B come out as A, (A+B)/2, B, B; the tail supplies the last B.
    for (int i = 0; i < frames; i++) {
      if (!primed_) {
        if (!Fetch(prev_)) return;
        if (!Fetch(next_)) {
          next_[0] = prev_[0];
          next_[1] = prev_[1];
        }
        primed_ = true;
        phase_ = 0;
      }
      // A loop, because a source rate above the mixer's makes step_ exceed one and can pass
      // several frames at once.
      while (phase_ >= one) {
        prev_[0] = next_[0];
        prev_[1] = next_[1];
        if (Fetch(next_)) {
          tail_ = false;
        } else if (!tail_) {
          // Out of data: the last frame still gets its own length, held.
          tail_ = true;
        } else {
          // Played out; the next buffer written starts afresh.
          primed_ = false;
          tail_ = false;
          return;
        }
        phase_ -= one;
      }
      float frac = float(uint32_t(phase_)) * (1.0f / 4294967296.0f);
      out[2 * i] += (prev_[0] + (next_[0] - prev_[0]) * frac) * left_;
      out[2 * i + 1] += (prev_[1] + (next_[1] - prev_[1]) * frac) * right_;
      phase_ += step_;
    }
  }

 private:
  struct pendingcb_t {
    int message;
    wavehdr_t* hdr;
  };

  // Needs lock_ held. The flags change before the notification is queued, so the callback finds
  // the header free to write again.
  void Finish(wavehdr_t* h) {
    h->flags.store((h->flags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
    pending_.push_back({WOM_DONE, h});
    wake_.notify_all();
  }

  // The next frame of the queue as two floats; buffers that run out are
  // returned. False when nothing is queued.
  bool Fetch(float* s) {
    const uint32_t align = uint32_t(format_.BlockAlign());
    while (!queue_.empty()) {
      wavehdr_t* h = queue_.front();
      const uint32_t len = h->bufferlength;  // output plays the whole buffer
      if (offset_ + align > len) {
        queue_.pop_front();
        offset_ = 0;
        Finish(h);
        continue;
      }
      const uint8_t* p = h->data + offset_;
      for (int c = 0; c < 2; c++) {
        int ch = format_.channels == 2 ? c : 0;
        if (format_.bits == 8) {
          // 8-bit samples are unsigned with silence at 128: 0 gives -1.0 and 255 about 0.99.
          s[c] = (float(p[ch]) - 128.0f) / 128.0f;
        } else {
          int16_t v = int16_t(uint16_t(p[2 * ch]) | uint16_t(p[2 * ch + 1]) << 8);
          s[c] = float(v) / 32768.0f;
        }
      }
      offset_ += align;
      played_ += align;
      // Returns the buffer as soon as its last whole frame is taken. With 4-byte frames a 10-byte
      // buffer yields two; the 2 bytes left over are dropped and not counted in played_.
      if (offset_ + align > len) {
        queue_.pop_front();
        offset_ = 0;
        Finish(h);
      }
      return true;
    }
    return false;
  }

  void Run() {
    std::unique_lock lk(lock_);
    for (;;) {
      if (!pending_.empty()) {
        pendingcb_t cb = pending_.front();
        pending_.pop_front();
        if (callback_) {
          incallback_ = true;
          // Unlocked during the call, because the callback may call Write, which takes lock_, and
          // MixInto must not wait for client code.
          lk.unlock();
          callback_(this, cb.message, instance_, reinterpret_cast<uintptr_t>(cb.hdr), 0);
          lk.lock();
          incallback_ = false;
        }
        continue;
      }
      synced_.notify_all();
      if (quit_) break;
      // pending_ and quit_ change under lock_ and are checked again before each wait, so no
      // wake-up is lost.
      wake_.wait(lk);
    }
  }

  TMixer& mixer_;
  const pcmformat_t format_;
  wavecallback_t callback_;
  void* instance_;
  uint64_t step_;

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable synced_;
  std::thread thread_;
  std::deque<wavehdr_t*> queue_;
  std::deque<pendingcb_t> pending_;
  // Byte position of the next frame in the front buffer of queue_.
  uint32_t offset_ = 0;
  uint64_t played_ = 0;
  bool paused_ = false;
  bool quit_ = false;
  bool incallback_ = false;
  bool primed_ = false;
  bool tail_ = false;
  uint64_t phase_ = 0;
  float prev_[2] = {0, 0}, next_[2] = {0, 0};
  float left_ = 1.0f, right_ = 1.0f;
};

namespace {

int CheckFormat(const waveformatex_t* f, pcmformat_t& pf) {
  if (!f) return MMSYSERR_INVALPARAM;
  pf.rate = int(f->samplespersec);
  pf.bits = f->bitspersample;
  pf.channels = f->channels;
  // The given blockalign has to match the computed one, since Fetch steps through the data by the
  // latter.
  if (f->formattag != WAVE_FORMAT_PCM || !pf.Valid() || f->blockalign != pf.BlockAlign())
    return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

}  // namespace

int I_WaveOutGetNumDevs() { return 1; }

int I_WaveOutOpenOn(TMixer& mixer, TWaveOut** out, const waveformatex_t* format,
                    wavecallback_t callback, void* instance) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  pcmformat_t pf;
  if (int r = CheckFormat(format, pf)) return r;
  auto* h = new TWaveOut(mixer, pf, callback, instance);
  // The WOM_OPEN callback may run before *out is set, so it should use the handle passed to it.
  h->Start();
  *out = h;
  return MMSYSERR_NOERROR;
}

int I_WaveOutOpen(TWaveOut** out, int device, const waveformatex_t* format,
                  wavecallback_t callback, void* instance) {
  if (device != WAVE_MAPPER && device != 0) return MMSYSERR_BADDEVICEID;
  pcmformat_t pf;
  // Checked ahead of I_WaveOutOpenOn, so that a bad format is refused before the output is
  // touched.
  if (int r = CheckFormat(format, pf)) return r;
  I_AudioEnsureOutput();
  return I_WaveOutOpenOn(I_Mixer(), out, format, callback, instance);
}

int I_WaveOutClose(TWaveOut* h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  int r = h->Close();
  // A refused close leaves the handle valid; the caller can reset the stream and try again.
  if (r == MMSYSERR_NOERROR) delete h;
  return r;
}

int I_WaveOutPrepareHeader(TWaveOut* h, wavehdr_t* hdr) {
  return h ? h->Prepare(hdr) : MMSYSERR_INVALHANDLE;
}
int I_WaveOutUnprepareHeader(TWaveOut* h, wavehdr_t* hdr) {
  return h ? h->Unprepare(hdr) : MMSYSERR_INVALHANDLE;
}
int I_WaveOutWrite(TWaveOut* h, wavehdr_t* hdr) { return h ? h->Write(hdr) : MMSYSERR_INVALHANDLE; }
int I_WaveOutPause(TWaveOut* h) { return h ? h->Pause() : MMSYSERR_INVALHANDLE; }
int I_WaveOutRestart(TWaveOut* h) { return h ? h->Restart() : MMSYSERR_INVALHANDLE; }
int I_WaveOutReset(TWaveOut* h) { return h ? h->Reset() : MMSYSERR_INVALHANDLE; }
int I_WaveOutGetPosition(TWaveOut* h, uint64_t* bytes) {
  return h ? h->Position(bytes) : MMSYSERR_INVALHANDLE;
}
int I_WaveOutSetVolume(TWaveOut* h, uint32_t leftright) {
  return h ? h->SetVolume(leftright) : MMSYSERR_INVALHANDLE;
}
int I_WaveOutSync(TWaveOut* h) { return h ? h->Sync() : MMSYSERR_INVALHANDLE; }

std::string I_WaveOutGetErrorText(int code) {
  switch (code) {
    case WAVERR_BADFORMAT: return "Unsupported wave format.";
    case WAVERR_STILLPLAYING: return "Buffers are still queued.";
    case WAVERR_UNPREPARED: return "Header not prepared.";
    default: return I_MidiOutGetErrorText(code);
  }
}
