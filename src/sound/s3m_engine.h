// The replay engine of Scream Tracker 3 modules: sequences the orders,
// patterns and rows of a module image in memory, applies the effects per
// row and per tick, and renders interleaved 16-bit stereo frames. The
// engine keeps offsets into the image and never copies it; every read of
// the image is checked against its size (a read outside gives 0, or "no
// pattern" for the order list), so a damaged module plays what it can.
//
// Positions, periods, steps and slides are doubles; "rounded" means
// truncated after adding 0.5.
#pragma once

#include <cstdint>

constexpr int S3M_CHANNELS = 32;
constexpr int S3M_MAXINSTRUMENTS = 128;
constexpr int S3M_MAXPATTERNS = 128;
constexpr uint32_t S3M_NONE = 0xFFFFFFFF;  // an offset that points nowhere

struct S3M_Channel_t {
  uint8_t note = 255;
  uint8_t prevnote = 255;
  uint8_t instrument = 255;           // 0-based
  uint32_t header = S3M_NONE;         // instrument header (offset into the image)
  uint32_t sample = S3M_NONE;         // sample data (offset into the image)
  int16_t volume = 64;
  double position = 0;
  double period = 1712;
  double noteperiod = 1712;
  double prevnoteperiod = 1712;
  double step = 0;
  uint8_t retrigcounter = 0;
  bool volumeslide = false;
  bool pitchslide = false;
  bool toneportamento = false;
  bool vibrato = false;
  int8_t volslideamount = 0;
  double pitchslideamount = 0;
  uint8_t vibspeed = 0;
  uint8_t vibdepth = 0;
  uint8_t vibposition = 0;
  uint8_t effectcommand = 255;
  uint8_t effectinfo = 0;
  // The instrument's sample, read from its header at the note.
  uint32_t length = 0;
  uint32_t loopbegin = 0;
  uint32_t loopend = 0;
  bool looped = false;
};

struct S3M_t {
  uint8_t* image = nullptr;
  uint32_t imagesize = 0;
  int32_t samplerate = 0;
  int16_t sine[64] = {};
  uint32_t instheaders[S3M_MAXINSTRUMENTS] = {};
  uint32_t sampledata[S3M_MAXINSTRUMENTS] = {};
  uint32_t patterndata[S3M_MAXPATTERNS] = {};
  uint32_t orders = 0;
  uint8_t tempo = 0;
  uint8_t speed = 0;
  uint8_t globalvolume = 0;
  uint8_t mastervolume = 0;
  bool playing = false;
  uint32_t samplesleft = 0;
  uint32_t samplespertick = 0;
  uint8_t tickcounter = 0;
  uint8_t currentpattern = 0;
  uint32_t rowpointer = 0;
  uint8_t row = 0;
  uint8_t breakrow = 0;
  uint8_t orderindex = 0;
  S3M_Channel_t channels[S3M_CHANNELS];
};

// 1 for a context, 0 for nil; the context is cleared and set for the rate.
int S3M_Init(S3M_t* ctx, int32_t samplerate);
// Points the context at the image (which it writes: the song name's last
// byte and the clamped counts). Always 0.
int S3M_Load(S3M_t* ctx, uint8_t* image, uint32_t size);
// Makes the context current and plays it from order 0.
void S3M_Start(S3M_t* ctx);
void S3M_Stop(S3M_t* ctx);
// Renders bytes / 4 frames of the current context: signed 16-bit left,
// then right, little-endian.
void S3M_Render(void* buffer, uint32_t bytes);
// The engine reports instruments without usable samples on the standard
// output unless this is off (the fuzz runs turn it off).
extern bool s3m_reportsamples;
// The current context (nil before the first start).
S3M_t* S3M_Current();

// The steps, for the tests.
void S3M_SetTempo(S3M_t* ctx, uint8_t tempo);
void S3M_SetSpeed(S3M_t* ctx, uint8_t speed);
void S3M_ProcessTick(S3M_t* ctx);
void S3M_ProcessRow(S3M_t* ctx);
int16_t S3M_ChannelSample(S3M_t* ctx, S3M_Channel_t& ch);
void S3M_MixFrame(S3M_t* ctx, int16_t& left, int16_t& right);
void S3M_NoteOn(S3M_t* ctx, S3M_Channel_t& ch, uint8_t instrument, uint8_t note);
void S3M_RowEffect(S3M_t* ctx, S3M_Channel_t& ch, uint8_t command, uint8_t info);
void S3M_TickEffects(S3M_t* ctx, S3M_Channel_t& ch);
// The settings byte of a channel (0..7 left, 8..15 right, else off).
uint8_t S3M_ChannelSetting(const S3M_t* ctx, int channel);
