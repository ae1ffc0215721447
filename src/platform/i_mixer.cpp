/*
 * Mixes PCM voices and added sources into 16-bit stereo blocks, limits their peaks and can record
 * the result as a WAV file. TMixer::Render drives it all: it clears a float buffer, lets the
 * voices and then the sources add to it, applies the limiter gain and passes the finished samples
 * to the capture. Voices are owned by their callers and the mixer keeps plain pointers, which a
 * voice's destructor takes out again. One lock covers the state of all voices, another the source
 * list, and a third, taken first, a whole render.
 */
#include "platform/i_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Converts hundredths of a decibel to an amplitude factor; dividing by 2000 combines the 100 with
// the 20 of the decibel formula. Above the minimum, -600 gives 10^-0.3, about 0.5.
double I_AttenuationToGain(int hundredths) {
  if (hundredths <= I_VOLUME_MIN) return 0.0;
  if (hundredths >= 0) return 1.0;
  return std::pow(10.0, hundredths / 2000.0);
}

// Pan only attenuates the far side: volume -500 with pan 1000 gives -1500 on the left and leaves
// -500 on the right.
void I_VolumePanGains(int volume, int pan, double& left, double& right) {
  volume = std::clamp(volume, I_VOLUME_MIN, I_VOLUME_MAX);
  pan = std::clamp(pan, I_PAN_LEFT, I_PAN_RIGHT);
  // The attenuations add in decibels; the sum saturates at silence.
  left = I_AttenuationToGain(volume - std::max(pan, 0));
  right = I_AttenuationToGain(volume + std::min(pan, 0));
}

bool pcmformat_t::Valid() const {
  return rate >= 100 && rate <= 192000 && (bits == 8 || bits == 16) &&
         (channels == 1 || channels == 2);
}

// ---------------------------------------------------------------------------
// Voices

TMixerVoice::TMixerVoice(TMixer& mixer, const pcmformat_t& format, uint32_t bytes)
    : mixer_(mixer), format_(format), data_(bytes, format.bits == 8 ? 0x80 : 0) {
  // Only whole frames count: 10 bytes of 16-bit stereo make 2 frames, and the last 2 bytes are not
  // played. The buffer starts silent, which for unsigned 8-bit samples is 0x80.
  frames_ = bytes / uint32_t(format.BlockAlign());
  rate_ = format.rate;
}

TMixerVoice::~TMixerVoice() {
  // Rendering holds this lock while it walks the voices, so the voice cannot vanish in the middle
  // of a block.
  std::lock_guard lk(mixer_.voicelock_);
  auto& v = mixer_.voices_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void TMixerVoice::Play(bool looping) {
  std::lock_guard lk(mixer_.voicelock_);
  looping_ = looping;
  // A voice that has played to its end starts again from the beginning.
  if ((pos_ >> 32) >= frames_) pos_ = 0;
  playing_ = frames_ > 0;
}

void TMixerVoice::Stop() {
  std::lock_guard lk(mixer_.voicelock_);
  playing_ = false;
}

bool TMixerVoice::IsPlaying() const {
  std::lock_guard lk(mixer_.voicelock_);
  return playing_;
}

bool TMixerVoice::IsLooping() const {
  std::lock_guard lk(mixer_.voicelock_);
  return playing_ && looping_;
}

void TMixerVoice::SetPosition(uint32_t bytes) {
  std::lock_guard lk(mixer_.voicelock_);
  // Rounds down to a whole frame and stops at the end. With 4-byte frames, byte 10 becomes frame
  // 2, which Position reports as byte 8.
  uint32_t frame = std::min(bytes / uint32_t(format_.BlockAlign()), frames_);
  pos_ = uint64_t(frame) << 32;
}

uint32_t TMixerVoice::Position() const {
  std::lock_guard lk(mixer_.voicelock_);
  // A looping voice may stand past its end until the next block wraps it, hence the limit.
  uint32_t frame = uint32_t(std::min<uint64_t>(pos_ >> 32, frames_));
  return frame * uint32_t(format_.BlockAlign());
}

void TMixerVoice::SetVolume(int hundredths) {
  std::lock_guard lk(mixer_.voicelock_);
  volume_ = std::clamp(hundredths, I_VOLUME_MIN, I_VOLUME_MAX);
}

void TMixerVoice::SetPan(int hundredths) {
  std::lock_guard lk(mixer_.voicelock_);
  pan_ = std::clamp(hundredths, I_PAN_LEFT, I_PAN_RIGHT);
}

int TMixerVoice::Volume() const {
  std::lock_guard lk(mixer_.voicelock_);
  return volume_;
}

int TMixerVoice::Pan() const {
  std::lock_guard lk(mixer_.voicelock_);
  return pan_;
}

void TMixerVoice::SetFrequency(int rate) {
  std::lock_guard lk(mixer_.voicelock_);
  rate_ = rate <= 0 ? format_.rate : std::clamp(rate, 100, 192000);
}

int TMixerVoice::Frequency() const {
  std::lock_guard lk(mixer_.voicelock_);
  return rate_;
}

uint8_t* TMixerVoice::Lock(uint32_t offset, uint32_t bytes) {
  // The offset is tested first, so that the subtraction cannot wrap below zero.
  if (offset > data_.size() || bytes > data_.size() - offset) return nullptr;
  std::lock_guard lk(mixer_.voicelock_);
  // While the count is above zero MixLocked skips the voice, which is then silent and keeps its
  // position. Locks nest, so each needs its own Unlock.
  locks_++;
  return data_.data() + offset;
}

void TMixerVoice::Unlock() {
  std::lock_guard lk(mixer_.voicelock_);
  if (locks_ > 0) locks_--;
}

namespace {

// One sample of a frame, for each sample format.
template <int BITS, int CHANNELS>
inline float SampleOf(const uint8_t* data, uint32_t frame, int channel) {
  const int ch = CHANNELS == 2 ? channel : 0;
  if constexpr (BITS == 8) {
    // Unsigned samples are centred on 128: 0 becomes -1.0 and 128 becomes 0.
    return (float(data[size_t(frame) * CHANNELS + size_t(ch)]) - 128.0f) * (1.0f / 128.0f);
  } else {
    const uint8_t* p = data + (size_t(frame) * CHANNELS + size_t(ch)) * 2;
    return float(int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8)) * (1.0f / 32768.0f);
  }
}

// Mixes frames of one voice with linear interpolation until `frames` are
// done or a one-shot voice reaches its end; returns the frames mixed.
template <int BITS, int CHANNELS>
int MixFrames(const uint8_t* data, uint32_t count, bool looping, uint64_t& pos, uint64_t step,
              float gl, float gr, float* out, int frames) {
  // Positions are 32.32 fixed point, with the frame in the upper half and the fraction in the
  // lower. The count must not be zero, because the wrap below divides by this end.
  const uint64_t end = uint64_t(count) << 32;
  int i = 0;
  for (; i < frames; i++) {
    if (pos >= end) {
      if (!looping) break;
      // The remainder keeps the overshoot, so a loop does not drift in pitch or length.
      pos %= end;
    }
    const uint32_t f = uint32_t(pos >> 32);
    const float frac = float(uint32_t(pos)) * (1.0f / 4294967296.0f);
    // The frame to interpolate towards: after the last one a loop continues with frame 0, while a
    // one-shot voice holds its last sample rather than reading past the data.
    const uint32_t g = f + 1 < count ? f + 1 : (looping ? 0 : f);
    const float l0 = SampleOf<BITS, CHANNELS>(data, f, 0), l1 = SampleOf<BITS, CHANNELS>(data, g, 0);
    out[2 * i] += (l0 + (l1 - l0) * frac) * gl;
    if constexpr (CHANNELS == 2) {
      const float r0 = SampleOf<BITS, 2>(data, f, 1), r1 = SampleOf<BITS, 2>(data, g, 1);
      out[2 * i + 1] += (r0 + (r1 - r0) * frac) * gr;
    } else {
      out[2 * i + 1] += (l0 + (l1 - l0) * frac) * gr;
    }
    pos += step;
  }
  return i;
}

}  // namespace

// The caller must hold voicelock_, as Render does.
void TMixerVoice::MixLocked(float* out, int frames) {
  if (!playing_ || locks_ > 0 || frames_ == 0) return;
  double gl, gr;
  I_VolumePanGains(volume_, pan_, gl, gr);
  // A voice at half of I_MIXRATE gets a step of 2^31, so every other output frame falls midway
  // between two of its frames.
  const uint64_t step = (uint64_t(rate_) << 32) / I_MIXRATE;
  const uint8_t* d = data_.data();
  const float l = float(gl), r = float(gr);
  int mixed;
  if (format_.bits == 8)
    mixed = format_.channels == 1 ? MixFrames<8, 1>(d, frames_, looping_, pos_, step, l, r, out, frames)
                                  : MixFrames<8, 2>(d, frames_, looping_, pos_, step, l, r, out, frames);
  else
    mixed = format_.channels == 1 ? MixFrames<16, 1>(d, frames_, looping_, pos_, step, l, r, out, frames)
                                  : MixFrames<16, 2>(d, frames_, looping_, pos_, step, l, r, out, frames);
  const uint64_t end = uint64_t(frames_) << 32;
  // The second test catches a voice that ends exactly with the block, which would otherwise count
  // as playing until the next one. Parking it at the end makes Play start over.
  if (!looping_ && (mixed < frames || pos_ >= end)) {
    playing_ = false;
    pos_ = end;
  }
}

// ---------------------------------------------------------------------------
// Capture

namespace {

void PutLE(FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) fputc(int((v >> (8 * i)) & 0xFF), f);
}

void WriteWavHeader(FILE* f, uint32_t databytes) {
  fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  PutLE(f, 36 + databytes, 4);
  fwrite("WAVEfmt ", 1, 8, f);
  PutLE(f, 16, 4);
  PutLE(f, 1, 2);                   // PCM
  PutLE(f, 2, 2);                   // channels
  PutLE(f, I_MIXRATE, 4);
  PutLE(f, I_MIXRATE * 4, 4);       // bytes per second
  PutLE(f, 4, 2);                   // block align
  PutLE(f, 16, 2);                  // bits
  fwrite("data", 1, 4, f);
  PutLE(f, databytes, 4);
}

}  // namespace

TWavCapture::~TWavCapture() { Close(); }

bool TWavCapture::Open(const std::string& path) {
  Close();
  file_ = fopen(path.c_str(), "wb");
  if (!file_) return false;
  frames_ = 0;
  failed_ = false;
  // The sizes are zero until Close, which rewrites this header in place with the final count; its
  // length is the same both times.
  WriteWavHeader(file_, 0);
  return !ferror(file_);
}

void TWavCapture::Write(const int16_t* frames, int count) {
  if (!file_ || failed_ || count <= 0) return;
  // A WAV file holds at most 4 GB of samples; stop there.
  if ((frames_ + uint64_t(count)) * 4 > 0xFFFFFFFFull - 36) {
    // The flag holds until the next Open, so later blocks are dropped too and the recording has no
    // gap in its middle.
    failed_ = true;
    return;
  }
  for (int i = 0; i < count * 2; i++) PutLE(file_, uint16_t(frames[i]), 2);
  frames_ += uint64_t(count);
  if (ferror(file_)) failed_ = true;
}

void TWavCapture::Close() {
  if (!file_) return;
  fseek(file_, 0, SEEK_SET);
  WriteWavHeader(file_, uint32_t(frames_ * 4));
  fclose(file_);
  file_ = nullptr;
}

// ---------------------------------------------------------------------------
// Mixer

TMixer::TMixer() = default;

TMixer::~TMixer() {
  StopCapture();
}

std::unique_ptr<TMixerVoice> TMixer::CreateVoice(const pcmformat_t& format, uint32_t bytes) {
  if (!format.Valid()) return nullptr;
  std::unique_ptr<TMixerVoice> v(new TMixerVoice(*this, format, bytes));
  std::lock_guard lk(voicelock_);
  voices_.push_back(v.get());
  return v;
}

int TMixer::VoiceCount() const {
  std::lock_guard lk(voicelock_);
  return int(voices_.size());
}

void TMixer::AddSource(TMixerSource* source) {
  std::lock_guard lk(sourcelock_);
  // A source listed twice would be mixed twice in each block.
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
}

void TMixer::RemoveSource(TMixerSource* source) {
  // MixInto runs under this lock, so once this returns the mixer no longer uses the source. For
  // the same reason MixInto must not add or remove sources.
  std::lock_guard lk(sourcelock_);
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TMixer::Render(int16_t* out, int frames) {
  if (frames <= 0) return;
  // Also guards the buffer, the limiter gain and the capture file, so a capture starts or stops
  // between blocks.
  std::lock_guard rl(renderlock_);
  accum_.assign(size_t(frames) * 2, 0.0f);
  {
    std::lock_guard lk(voicelock_);
    for (TMixerVoice* v : voices_) v->MixLocked(accum_.data(), frames);
  }
  {
    std::lock_guard lk(sourcelock_);
    for (TMixerSource* s : sources_) s->MixInto(accum_.data(), frames);
  }
  // The limiter: the block's gain starts and ends at or below what keeps its
  // peak under the ceiling, and between the two moves in a straight line,
  // so every sample stays under it. Recovery is at most 1 / I_MIXRELEASE a
  // frame.
  float peak = 0.0f;
  for (float v : accum_) peak = std::max(peak, std::fabs(v));
  const float allowed = peak > I_MIXCEILING ? I_MIXCEILING / peak : 1.0f;
  // A loud block lowers the gain at once. With a peak of twice the ceiling, allowed is 0.5 and the
  // whole block plays at 0.5 or less; a quiet block after it climbs from there.
  const float start = std::min(limitgain_, allowed);
  const float end = std::min({1.0f, start + float(frames) / float(I_MIXRELEASE), allowed});
  limitgain_ = end;
  auto sample = [](float v) { return int16_t(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))); };
  if (start == 1.0f && end == 1.0f) {
    for (size_t i = 0; i < accum_.size(); i++) out[i] = sample(accum_[i]);
  } else {
    const float step = (end - start) / float(frames);
    for (int f = 0; f < frames; f++) {
      // Counting from f + 1 makes the last frame land on end, where the next block takes over.
      const float g = start + step * float(f + 1);
      for (int c = 0; c < 2; c++) {
        const size_t i = size_t(f) * 2 + size_t(c);
        out[i] = sample(accum_[i] * g);
      }
    }
  }
  capture_.Write(out, frames);
  rendered_.fetch_add(uint64_t(frames), std::memory_order_acq_rel);
}

// Renders without keeping the samples, though voices, sources and a running capture still advance.
// 10000 frames go in blocks of 4096, 4096 and 1808.
void TMixer::Render(int frames) {
  while (frames > 0) {
    int n = std::min(frames, 4096);
    std::vector<int16_t> buf(size_t(n) * 2);
    Render(buf.data(), n);
    frames -= n;
  }
}

bool TMixer::StartCapture(const std::string& path) {
  std::lock_guard rl(renderlock_);
  return capture_.Open(path);
}

void TMixer::StopCapture() {
  std::lock_guard rl(renderlock_);
  capture_.Close();
}

TMixer& I_Mixer() {
  // Never destroyed: voices and sources of static objects may outlive any
  // order of static destruction.
  static TMixer* mixer = new TMixer;
  return *mixer;
}
