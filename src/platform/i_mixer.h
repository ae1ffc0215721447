// The software mixer behind every sound and music layer.
//
// One mixer produces 48000 Hz interleaved 16-bit stereo. It mixes two kinds
// of input:
//   - voices: PCM sample buffers (8-bit unsigned or 16-bit signed, mono or
//     stereo, any rate) with a volume in hundredths of a decibel and a pan in
//     hundredths of a decibel, played once or looping; the sound-effect
//     buffers are voices;
//   - sources: objects that render audio on demand (the MIDI synthesizer,
//     wave-out streams), pulled once per block.
//
// Render(frames) produces the next block. An output (see i_audio.h) calls it
// from its own thread; with no output the caller drives it, which is how tests
// and the capture tool use it. Everything here may be called from any thread:
// voice state is under one mutex, the source list under another, and Render
// is serialised by a third.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr int I_MIXRATE = 48000;
// The loudest sample the mixer gives (of full scale 1.0), and the frames over
// which its limiter's gain comes back from 0 to 1.
constexpr float I_MIXCEILING = 0.999f;
constexpr int I_MIXRELEASE = I_MIXRATE / 4;

// Volume and pan in hundredths of a decibel, as the sound code speaks them.
constexpr int I_VOLUME_MAX = 0;        // full
constexpr int I_VOLUME_MIN = -10000;   // silent
constexpr int I_PAN_LEFT = -10000;     // right channel silent
constexpr int I_PAN_CENTER = 0;
constexpr int I_PAN_RIGHT = 10000;     // left channel silent

// Linear gain of an attenuation (0 or less, hundredths of a dB); -10000 and
// below is silence.
double I_AttenuationToGain(int hundredths);
// Channel gains of a volume and a pan: a positive pan attenuates the left
// channel by that many hundredths of a dB, a negative pan the right one; the
// volume attenuates both.
void I_VolumePanGains(int volume, int pan, double& left, double& right);

struct pcmformat_t {
  int rate = 11025;    // frames per second, 100..192000
  int bits = 8;        // 8 (unsigned) or 16 (signed little-endian)
  int channels = 1;    // 1 or 2
  int BlockAlign() const { return bits / 8 * channels; }
  bool Valid() const;
};

class TMixer;

// A renderable input. MixInto adds `frames` stereo frames (interleaved float,
// full scale 1.0) to `out`. It runs on whatever thread renders the mixer and
// must not block for long.
class TMixerSource {
 public:
  virtual ~TMixerSource() = default;
  virtual void MixInto(float* out, int frames) = 0;
};

// One sample buffer played by the mixer. Create through TMixer::CreateVoice;
// the voice stays registered with its mixer until it is destroyed.
class TMixerVoice {
 public:
  ~TMixerVoice();
  TMixerVoice(const TMixerVoice&) = delete;
  TMixerVoice& operator=(const TMixerVoice&) = delete;

  const pcmformat_t& Format() const { return format_; }
  uint32_t SizeBytes() const { return uint32_t(data_.size()); }

  void Play(bool looping);
  void Stop();
  bool IsPlaying() const;
  bool IsLooping() const;
  // Play position in bytes; a position past the end is clamped to the end.
  void SetPosition(uint32_t bytes);
  uint32_t Position() const;
  void SetVolume(int hundredths);   // clamped to -10000..0
  void SetPan(int hundredths);      // clamped to -10000..10000
  int Volume() const;
  int Pan() const;
  void SetFrequency(int rate);      // 0 restores the format's rate
  int Frequency() const;

  // Write access to the samples. While a voice is locked the mixer leaves it
  // silent (it keeps its position), so the caller may write freely between
  // Lock and Unlock. Lock returns nullptr for a range outside the buffer.
  uint8_t* Lock(uint32_t offset, uint32_t bytes);
  void Unlock();

 private:
  friend class TMixer;
  TMixerVoice(TMixer& mixer, const pcmformat_t& format, uint32_t bytes);
  void MixLocked(float* out, int frames);  // mixer's voice mutex held

  TMixer& mixer_;
  pcmformat_t format_;
  std::vector<uint8_t> data_;
  uint32_t frames_ = 0;
  // Under the mixer's voice mutex:
  bool playing_ = false;
  bool looping_ = false;
  int locks_ = 0;
  uint64_t pos_ = 0;   // 32.32 fixed point, in source frames
  int volume_ = 0;
  int pan_ = 0;
  int rate_ = 0;
};

// Writes what the mixer renders to a 16-bit stereo 48000 Hz WAV file. The
// sizes in the header are filled in when the file is closed.
class TWavCapture {
 public:
  TWavCapture() = default;
  ~TWavCapture();
  bool Open(const std::string& path);  // false when the file cannot be made
  void Write(const int16_t* frames, int count);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  uint64_t FramesWritten() const { return frames_; }

 private:
  FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

class TMixer {
 public:
  TMixer();
  ~TMixer();
  TMixer(const TMixer&) = delete;
  TMixer& operator=(const TMixer&) = delete;

  // A new stopped voice of the given format and size, its samples zeroed
  // (silence for either sample format). nullptr for an invalid format.
  std::unique_ptr<TMixerVoice> CreateVoice(const pcmformat_t& format, uint32_t bytes);
  int VoiceCount() const;

  void AddSource(TMixerSource* source);
  // After this returns the source is not being rendered and will not be again.
  void RemoveSource(TMixerSource* source);

  // Renders the next `frames` frames into `out` (2 × frames values). A mix
  // louder than I_MIXCEILING is turned down by a limiter (at once, and
  // back up over I_MIXRELEASE frames), so that no sample clips; a quieter
  // mix passes unchanged.
  void Render(int16_t* out, int frames);
  // Renders and discards (or only captures) `frames` frames.
  void Render(int frames);
  uint64_t FramesRendered() const { return rendered_.load(std::memory_order_acquire); }

  // Every block rendered from now on is also written to this file. nullptr
  // (or a failed open) stops capturing.
  bool StartCapture(const std::string& path);
  void StopCapture();

 private:
  friend class TMixerVoice;
  mutable std::mutex voicelock_;
  std::vector<TMixerVoice*> voices_;
  std::mutex sourcelock_;
  std::vector<TMixerSource*> sources_;
  std::mutex renderlock_;
  std::vector<float> accum_;
  float limitgain_ = 1.0f;  // the limiter's gain at the end of the last block
  TWavCapture capture_;
  std::atomic<uint64_t> rendered_{0};
};

// The engine's mixer, created on first use.
TMixer& I_Mixer();
