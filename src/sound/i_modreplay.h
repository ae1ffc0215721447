// The MOD replayer: keeps its own copy of a module's sequence, patterns and
// samples, sequences rows and ticks with the tracker's effects, and renders
// one tick at a time as interleaved 16-bit stereo with 2x oversampling, a
// [1/4, 1/2, 1/4] decimation and a short crossfade between ticks. Integer
// and fixed-point arithmetic throughout; sample positions are 17.15 fixed
// point. One object plays one module at a time, on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t MOD_HEADERSIZE = 1084;
constexpr int32_t MOD_MAXCHANNELS = 32;
constexpr int32_t MOD_RAMPFRAMES = 64;

struct TInstrument {
  std::string name;
  uint8_t volume = 0;
  uint8_t finetune = 8;
  int32_t loopstart = 0;
  int32_t looplength = 0;
  std::vector<int8_t> data;  // length + 1 samples, the last one a guard
};

struct modchannel_t {
  uint16_t noteperiod = 0;
  uint8_t noteinstrument = 0;
  uint8_t noteeffect = 0;
  uint8_t noteparameter = 0;
  int32_t period = 0;
  int32_t targetperiod = 0;
  uint8_t volume = 0;
  uint8_t panning = 0;
  uint8_t finetune = 0;
  uint8_t amplitude = 0;
  uint32_t sampleoffset = 0;
  uint32_t sampleindex = 0;
  uint32_t samplefraction = 0;
  uint32_t step = 0;
  uint8_t portamentospeed = 0;
  uint8_t phase = 0;
  uint8_t looprow = 0;
  uint8_t rowtick = 0;
  uint8_t instrument = 0;
  uint8_t assignedinstrument = 0;
  uint8_t channelnumber = 0;
  uint8_t vibratospeed = 0;
  uint8_t vibratodepth = 0;
  uint8_t tremolospeed = 0;
  uint8_t tremolodepth = 0;
  int8_t tremoloadd = 0;
  int8_t vibratoadd = 0;
  int8_t arpeggioadd = 0;
};

class TModMusicPlayer {
 public:
  // The channel count of the tag at 1080 (0: not a MOD).
  static int32_t ChannelsFromTag(const uint8_t* image, size_t size);
  // The module's full length from its 1084-byte header (-1: not a MOD).
  static int32_t ModuleSize(const uint8_t* header, size_t size);
  static uint16_t ReadBigEndianWord(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

  // 0, -1 when the tag gives no channels, -2 for a rate outside
  // 8000..128000. The module is copied; the caller keeps its bytes.
  int32_t InitReplay(const uint8_t* module, size_t size, int32_t samplerate);
  // Renders the current tick into the buffer (at least BufferValues()
  // values) and advances one tick; the tick's length in output frames.
  int32_t RenderTick(int16_t* buffer);
  // Frames of one pass of the song; leaves the replayer at the start.
  int32_t SongLength();
  void SetPosition(int32_t position);
  int32_t SamplesPerTick() const;
  // The values a tick needs in the render buffer: rate × 2 / 5.
  int32_t BufferValues() const { return samplerate_ * 2 / 5; }

  // State, for the tests.
  int32_t Channels() const { return channels_; }
  int32_t C2Rate() const { return c2rate_; }
  int32_t Gain() const { return gain_; }
  int32_t Speed() const { return speed_; }
  int32_t Tempo() const { return tempo_; }
  int32_t CurrentRow() const { return currentrow_; }
  int32_t CurrentPosition() const { return currentposition_; }
  const modchannel_t& Channel(int i) const { return chans_[i]; }
  const TInstrument& Instrument(int i) const { return instruments_[i]; }
  // Advances one tick without rendering; true when the song has ended.
  bool NextTick();

 private:
  bool NextRow();
  void ChannelRowEffects(modchannel_t& ch);
  void ChannelTickEffects(modchannel_t& ch);
  void StartNote(modchannel_t& ch);
  void ComputeStep(modchannel_t& ch);
  void ApplyVibrato(modchannel_t& ch);
  void ApplyTremolo(modchannel_t& ch);
  void SlideVolume(modchannel_t& ch);
  void SlideToNote(modchannel_t& ch);
  void MixChannel(const modchannel_t& ch, int16_t* buffer, int32_t frames);
  void AdvanceChannel(modchannel_t& ch, int32_t frames);
  void HalveRate(int16_t* buffer, int32_t frames);
  void CrossfadeTick(int16_t* buffer, int32_t ticklength);

  int32_t samplerate_ = 0;
  int32_t c2rate_ = 8287;
  int32_t gain_ = 2;
  int32_t channels_ = 0;
  int32_t songlength_ = 0;
  uint8_t sequence_[128] = {};
  std::vector<uint8_t> patterns_;
  TInstrument instruments_[32];
  int32_t currentposition_ = 0;
  int32_t breakposition_ = -1;
  int32_t currentrow_ = 0;
  int32_t nextrow_ = -1;
  int32_t tick_ = 0;
  int32_t speed_ = 6;
  int32_t tempo_ = 125;
  int32_t looptimes_ = -1;
  int32_t loopchannel_ = -1;
  modchannel_t chans_[MOD_MAXCHANNELS];
  int16_t ramp_[2 * MOD_RAMPFRAMES] = {};
};
