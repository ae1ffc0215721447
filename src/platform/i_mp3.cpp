/*
 * Plays an MPEG audio stream by decoding it on a worker thread into four buffers that go in turn
 * to a wave output. Open builds the decoder on the caller's reader, Play starts Run, and Stop
 * joins the thread and drops the reader, so Open has to come again before the next Play. lock_
 * guards the flags and the free-buffer count shared by the callers, Run and WaveCallback. cv_
 * wakes Run when a buffer comes back, the player resumes or a stop is asked for.
 */
#include "platform/i_mp3.h"

#include <mpg123.h>

#include <vector>

#include "platform/i_waveout.h"

namespace {

constexpr int BUFFERS = 4;
// At 44100 Hz one buffer lasts about 0.37 s and the four together about 1.5 s, which is how far
// decoding can run ahead of the sound.
constexpr size_t BUFFERBYTES = 16384 * 4;  // 16384 stereo 16-bit frames

std::once_flag mpg123once;

ssize_t ReadCallback(void* handle, void* buffer, size_t count) {
  return ssize_t(static_cast<TAudioReader*>(handle)->Read(buffer, count));
}

off_t SeekCallback(void* handle, off_t offset, int whence) {
  return off_t(static_cast<TAudioReader*>(handle)->Seek(int64_t(offset), whence));
}

}  // namespace

long TMemoryAudioReader::Read(void* buffer, size_t count) {
  // Seek keeps pos_ within 0..size_, so this subtraction cannot wrap; at the end it gives 0, which
  // the decoder takes as the end of the stream.
  size_t n = std::min(count, size_ - pos_);
  if (n) std::copy(data_ + pos_, data_ + pos_ + n, static_cast<uint8_t*>(buffer));
  pos_ += n;
  return long(n);
}

int64_t TMemoryAudioReader::Seek(int64_t offset, int whence) {
  // Offsets from the end are added, so they are normally negative: with 100 bytes, -10 from
  // SEEK_END goes to 90. A target outside 0..size_ leaves the position as it was.
  int64_t base = whence == SEEK_CUR ? int64_t(pos_) : whence == SEEK_END ? int64_t(size_) : 0;
  int64_t to = base + offset;
  if (to < 0 || to > int64_t(size_)) return -1;
  pos_ = size_t(to);
  return to;
}

TMp3Player::TMp3Player() {
  std::call_once(mpg123once, [] { mpg123_init(); });
}

TMp3Player::~TMp3Player() {
  Stop();
  if (mh_) {
    mpg123_close(mh_);
    mpg123_delete(mh_);
  }
}

bool TMp3Player::Open(TAudioReader* reader) {
  // Stop takes lock_ itself, so it has to run before the guard below. It also joins the thread,
  // after which Run no longer uses the handle replaced here.
  Stop();
  std::lock_guard lk(lock_);
  if (mh_) {
    mpg123_close(mh_);
    mpg123_delete(mh_);
    mh_ = nullptr;
  }
  reader_ = nullptr;
  int err = MPG123_OK;
  mh_ = mpg123_new(nullptr, &err);
  if (!mh_) {
    error_ = mpg123_plain_strerror(err);
    return false;
  }
  // Always 16-bit stereo out, at whatever rate the file has. The music needs
  // none of the tags: ID3v2 tags are skipped unparsed, so that the size a
  // damaged tag claims is never set aside.
  mpg123_param(mh_, MPG123_FLAGS,
               MPG123_FORCE_STEREO | MPG123_QUIET | MPG123_SKIP_ID3V2 | (gapless_ ? MPG123_GAPLESS : 0), 0);
  // Clears the decoder's accepted output formats, so that the loop below leaves stereo signed
  // 16-bit as the only choice at each rate. Run's buffer arithmetic relies on those 4-byte frames.
  mpg123_format_none(mh_);
  const long* rates = nullptr;
  size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  for (size_t i = 0; i < nrates; i++) mpg123_format(mh_, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  // The null cleanup callback leaves the reader in the caller's ownership when the handle is
  // closed.
  if (mpg123_replace_reader_handle(mh_, ReadCallback, SeekCallback, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh_, reader) != MPG123_OK) {
    error_ = mpg123_strerror(mh_);
    return false;
  }
  int channels = 0, encoding = 0;
  if (mpg123_getformat(mh_, &rate_, &channels, &encoding) != MPG123_OK) {
    error_ = std::string("no MPEG audio in the stream: ") + mpg123_strerror(mh_);
    mpg123_close(mh_);
    return false;
  }
  // Set only once the format is known, so Play refuses to start after a failed Open.
  reader_ = reader;
  error_.clear();
  return true;
}

void TMp3Player::SetGapless(bool on) {
  std::lock_guard lk(lock_);
  gapless_ = on;
  if (mh_) mpg123_param(mh_, MPG123_ADD_FLAGS, on ? MPG123_GAPLESS : 0, 0);
  if (mh_ && !on) mpg123_param(mh_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
}

bool TMp3Player::Play() {
  std::lock_guard lk(lock_);
  if (!reader_ || running_) return false;
  // Joining with the lock held cannot deadlock: Run clears running_ as its last act under the
  // lock, so a false value here means it will not ask for the lock again.
  if (thread_.joinable()) thread_.join();  // a previous run that ended by itself
  running_ = true;
  stop_ = false;
  paused_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

bool TMp3Player::IsPlaying() const {
  std::lock_guard lk(lock_);
  return running_;
}

void TMp3Player::Stop() {
  {
    std::lock_guard lk(lock_);
    stop_ = true;
  }
  cv_.notify_all();
  // Joined without the lock, because Run has to take it to wind down.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lk(lock_);
  reader_ = nullptr;  // the stream may go now; Open again to play more
}

void TMp3Player::Pause() {
  std::lock_guard lk(lock_);
  if (paused_ || !running_) return;
  // This flag also keeps Run from claiming another buffer; one already being decoded is still
  // finished and queued.
  paused_ = true;
  if (out_) I_WaveOutPause(out_);
}

void TMp3Player::Resume() {
  std::lock_guard lk(lock_);
  if (!paused_) return;
  paused_ = false;
  if (out_) I_WaveOutRestart(out_);
  cv_.notify_all();
}

void TMp3Player::SetVolume(uint32_t leftright) {
  std::lock_guard lk(lock_);
  volume_ = leftright;
  if (out_) I_WaveOutSetVolume(out_, leftright);
}

std::string TMp3Player::Error() const {
  std::lock_guard lk(lock_);
  return error_;
}

void TMp3Player::WaveCallback(TWaveOut*, int message, void* instance, uintptr_t, uintptr_t) {
  if (message != WOM_DONE) return;
  auto* p = static_cast<TMp3Player*>(instance);
  std::lock_guard lk(p->lock_);
  // A played buffer is free again, which lets Run refill it or, while draining, count it towards
  // the end.
  p->freebuffers_++;
  p->cv_.notify_all();
}

void TMp3Player::Run() {
  std::vector<uint8_t> mem(BUFFERS * BUFFERBYTES);
  wavehdr_t hdrs[BUFFERS];
  // Stereo 16-bit makes 4 bytes a frame, so 44100 Hz gives 176400 bytes per second.
  waveformatex_t f{WAVE_FORMAT_PCM, 2, uint32_t(rate_), uint32_t(rate_) * 4, 4, 16, 0};
  TWaveOut* out = nullptr;
  int r = I_WaveOutOpen(&out, WAVE_MAPPER, &f, WaveCallback, this);
  std::unique_lock lk(lock_);
  if (r != MMSYSERR_NOERROR) {
    error_ = "cannot open the wave output: " + I_WaveOutGetErrorText(r);
    running_ = false;
    return;
  }
  out_ = out;
  I_WaveOutSetVolume(out, volume_);
  // Counts the buffers neither being filled nor queued. Run takes one off before filling;
  // WaveCallback gives it back, or Run does so itself when nothing was queued.
  freebuffers_ = BUFFERS;
  for (int i = 0; i < BUFFERS; i++) {
    hdrs[i].data = mem.data() + size_t(i) * BUFFERBYTES;
    hdrs[i].bufferlength = uint32_t(BUFFERBYTES);
    I_WaveOutPrepareHeader(out, &hdrs[i]);
  }
  int next = 0;
  bool ended = false;
  while (!stop_ && !ended) {
    cv_.wait(lk, [this] { return stop_ || (freebuffers_ > 0 && !paused_); });
    if (stop_) break;
    freebuffers_--;
    lk.unlock();
    // Decoding runs without the lock; only this thread uses the decoder now.
    size_t filled = 0;
    while (filled < BUFFERBYTES) {
      size_t done = 0;
      int e = mpg123_read(mh_, hdrs[next].data + filled, BUFFERBYTES - filled, &done);
      // Added before the result is looked at, since the call that reports the end may still
      // deliver bytes; that last short block is played too.
      filled += done;
      if (e == MPG123_NEW_FORMAT) continue;  // stereo 16-bit stays; a rate change is kept
      if (e != MPG123_OK) {
        ended = true;  // the end of the stream, or data the decoder gives up on
        break;
      }
    }
    lk.lock();
    if (filled > 0) {
      // Only whole 4-byte frames are queued: 10 decoded bytes become 8, and fewer than 4 queue
      // nothing.
      hdrs[next].bufferlength = uint32_t(filled - filled % 4);
      if (hdrs[next].bufferlength == 0 || I_WaveOutWrite(out, &hdrs[next]) != MMSYSERR_NOERROR)
        freebuffers_++;
      next = (next + 1) % BUFFERS;
    } else {
      freebuffers_++;
    }
  }
  // Let the queue play out (unless stopped), then close.
  if (stop_) {
    lk.unlock();
    I_WaveOutReset(out);
    lk.lock();
  }
  // With all four buffers free the last sound has been played. A stop during this wait ends it
  // early, and the reset below then cuts the rest off.
  cv_.wait(lk, [this] { return freebuffers_ == BUFFERS || stop_; });
  if (stop_) {
    lk.unlock();
    I_WaveOutReset(out);
    lk.lock();
  }
  // Cleared under the lock before closing, so that Pause, Resume and SetVolume cannot reach an
  // output that is going away.
  out_ = nullptr;
  lk.unlock();
  for (auto& h : hdrs) I_WaveOutUnprepareHeader(out, &h);
  I_WaveOutClose(out);
  lk.lock();
  running_ = false;
}
