/*
 * Plays a module by walking its pattern rows tick by tick and mixing the channels' samples into
 * one buffer per tick. InitReplay copies the module and lets SetPosition play the first row, so
 * the state is ready before the first RenderTick. RenderTick mixes the state as it stands, then
 * calls NextTick, which runs either a new row or the effects between rows. Effects change period
 * and volume, which ComputeStep turns into the step and amplitude that MixChannel reads. Row
 * effects steer the song by leaving breakposition_, nextrow_ and tick_ for NextRow and NextTick to
 * act on.
 */
#include "sound/i_modreplay.h"

#include <algorithm>
#include <cstring>

namespace {

// Period factors in 1/4096, indexed by finetune + 8, so entry 8 leaves a period alone. Period 428
// at finetune +1 becomes (428 * 4067 + 2048) >> 12 = 425, a slightly higher pitch.
constexpr int32_t finetunefactors[16] = {4340, 4308, 4277, 4247, 4216, 4186, 4156, 4126,
                                         4096, 4067, 4037, 4008, 3979, 3951, 3922, 3894};
// Frequency factors in 1/4096 for 0 to 15 semitones up; 12 semitones give 8192, twice the
// frequency.
constexpr int32_t arpeggiofactors[16] = {4096, 4340, 4598, 4871, 5161, 5468, 5793, 6137,
                                         6502, 6889, 7298, 7732, 8192, 8679, 9195, 9742};
constexpr int32_t sinetable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                   224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                   212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// One pass of a song that never reports its end is cut at this many ticks
// (about an hour at the default tempo).
constexpr int32_t MOD_MAXPASSTICKS = 180000;

int16_t Add16(int16_t a, int32_t b) { return int16_t(int32_t(a) + b); }

}  // namespace

int32_t TModMusicPlayer::ChannelsFromTag(const uint8_t* image, size_t size) {
  if (!image || size < size_t(MOD_HEADERSIZE)) return 0;
  const char a = char(image[1080]), b = char(image[1081]), c = char(image[1082]), d = char(image[1083]);
  int32_t n = 0;
  // For example, 6CHN gives 6 from its first character and 12CH gives 12 from its first two.
  if ((c == 'K' && (d == '.' || d == '!')) || (c == 'T' && (d == '.' || d == '4')))
    n = 4;
  else if (c == 'H' && d == 'N')
    n = a - '0';
  else if (c == 'C' && d == 'H')
    n = (a - '0') * 10 + (b - '0');
  return n >= 1 && n <= MOD_MAXCHANNELS ? n : 0;
}

int32_t TModMusicPlayer::ModuleSize(const uint8_t* header, size_t size) {
  const int32_t channels = ChannelsFromTag(header, size);
  if (channels == 0) return -1;
  int32_t highest = 0;
  // Entries past the song length count too, since the samples begin after the highest pattern
  // named anywhere in the table.
  for (int i = 0; i < 128; i++) highest = std::max(highest, int32_t(header[952 + i] & 0x7F));
  int32_t length = MOD_HEADERSIZE + channels * 256 * (highest + 1);
  for (int n = 1; n <= 31; n++) length += 2 * ReadBigEndianWord(header + 20 + 30 * (n - 1) + 22);
  return length;
}

int32_t TModMusicPlayer::InitReplay(const uint8_t* module, size_t size, int32_t samplerate) {
  const int32_t channels = ChannelsFromTag(module, size);
  if (channels == 0) return -1;
  if (samplerate < 8000 || samplerate > 128000) return -2;
  samplerate_ = samplerate;
  channels_ = channels;
  c2rate_ = channels > 4 ? 8363 : 8287;
  // Gain 2 just fits four channels in 16 bits: their pannings add up to 51 + 204 + 204 + 51 = 510,
  // so full volume gives at most 510 * 128 * 128 / 256 = 32640 a side.
  gain_ = channels > 4 ? 1 : 2;
  songlength_ = module[950] & 0x7F;
  int32_t highest = 0;
  for (int i = 0; i < 128; i++) {
    sequence_[i] = module[952 + i] & 0x7F;
    highest = std::max(highest, int32_t(sequence_[i]));
  }
  const size_t patternbytes = size_t(channels) * 4 * 64 * size_t(highest + 1);
  patterns_.assign(patternbytes, 0);
  // ChannelsFromTag has refused anything under 1084 bytes, so this can't wrap. Pattern bytes
  // missing from a short module stay zero and play as empty rows.
  const size_t available = size - MOD_HEADERSIZE;
  std::memcpy(patterns_.data(), module + MOD_HEADERSIZE, std::min(patternbytes, available));
  size_t position = MOD_HEADERSIZE + patternbytes;
  instruments_[0] = TInstrument();
  for (int n = 1; n <= 31; n++) {
    const uint8_t* h = module + 20 + 30 * (n - 1);
    TInstrument& ins = instruments_[n];
    ins = TInstrument();
    size_t namelen = 0;
    while (namelen < 22 && h[namelen]) namelen++;
    ins.name.assign(reinterpret_cast<const char*>(h), namelen);
    int32_t nibble = h[24] & 0x0F;
    // The nibble is signed: 15 means -1 and is stored as 7, which keeps finetune within 0..15 for
    // the factor table.
    if (nibble >= 8) nibble -= 16;
    ins.finetune = uint8_t(nibble + 8);
    ins.volume = uint8_t(std::min(h[25] & 0x7F, 64));
    const size_t left = position < size ? size - position : 0;
    const int32_t length = int32_t(std::min(size_t(2) * ReadBigEndianWord(h + 22), left));
    ins.data.assign(size_t(length) + 1, 0);
    if (length > 0) std::memcpy(ins.data.data(), module + position, size_t(length));
    position += size_t(length);
    int32_t start = 2 * ReadBigEndianWord(h + 26);
    int32_t looplength = 2 * ReadBigEndianWord(h + 28);
    // A loop running past the sample is first tried with its start taken as bytes, not words.
    // Length 1000, start 800 and loop 400 become start 400, which fits; failing that, the loop is
    // cut at the sample's end.
    if (start + looplength > length) {
      if (start / 2 + looplength <= length)
        start /= 2;
      else
        looplength = length - start;
    }
    // An unlooped sample gets loopstart = length, so loopstart + looplength is the end of play in
    // both cases and never exceeds length.
    if (looplength < 4) {
      start = length;
      looplength = 0;
    }
    ins.loopstart = start;
    ins.looplength = looplength;
    ins.data[size_t(start + looplength)] = ins.data[size_t(start)];
  }
  SetPosition(0);
  return 0;
}

void TModMusicPlayer::SetPosition(int32_t position) {
  if (position >= songlength_ || position < 0) position = 0;
  // The position goes in as a pending break and tick_ as 1, so the NextTick call below starts its
  // first row at once.
  breakposition_ = position;
  nextrow_ = 0;
  tick_ = 1;
  speed_ = 6;
  tempo_ = 125;
  looptimes_ = -1;
  loopchannel_ = -1;
  for (int i = 0; i < MOD_MAXCHANNELS; i++) {
    chans_[i] = modchannel_t();
    chans_[i].channelnumber = uint8_t(i);
    chans_[i].panning = (i % 4 == 0 || i % 4 == 3) ? 51 : 204;
  }
  std::memset(ramp_, 0, sizeof ramp_);
  NextTick();
}

// A tick lasts 2.5 / tempo seconds: 44100 Hz at tempo 125 gives 220500 / 250 = 882 frames. tempo_
// never falls below 32, and BufferValues() relies on that bound.
int32_t TModMusicPlayer::SamplesPerTick() const { return samplerate_ * 5 / (2 * tempo_); }

bool TModMusicPlayer::NextTick() {
  if (channels_ == 0) return true;
  tick_--;
  if (tick_ <= 0) {
    // Reloaded before the row runs, because effects 15 and 30 overwrite tick_ for this very row.
    tick_ = speed_;
    return NextRow();
  }
  for (int i = 0; i < channels_; i++) ChannelTickEffects(chans_[i]);
  return false;
}

bool TModMusicPlayer::NextRow() {
  bool ended = false;
  if (nextrow_ == -1) {
    breakposition_ = currentposition_ + 1;
    nextrow_ = 0;
  }
  if (breakposition_ >= 0) {
    if (breakposition_ >= songlength_) {
      breakposition_ = 0;
      nextrow_ = 0;
    }
    // A pass ends when the song moves to the same or an earlier position, by wrapping or by a
    // jump.
    ended = breakposition_ <= currentposition_;
    currentposition_ = breakposition_;
    for (int i = 0; i < channels_; i++) chans_[i].looprow = 0;
    breakposition_ = -1;
  }
  currentrow_ = nextrow_;
  // Set before the effects run, so that jumps, breaks and loops on this row can replace it; -1
  // asks for the next position.
  nextrow_ = currentrow_ + 1 >= 64 ? -1 : currentrow_ + 1;
  const size_t rowbytes = size_t(channels_) * 4;
  const uint8_t* row = patterns_.data() + (size_t(sequence_[currentposition_]) * 64 + size_t(currentrow_)) * rowbytes;
  for (int i = 0; i < channels_; i++) {
    const uint8_t* cell = row + 4 * i;
    modchannel_t& ch = chans_[i];
    ch.noteperiod = uint16_t((cell[0] & 0x0F) << 8 | cell[1]);
    // Five bits from two bytes, so the number is 0..31 and stays within instruments_.
    ch.noteinstrument = uint8_t((cell[2] >> 4) | (cell[0] & 0x10));
    uint8_t effect = cell[2] & 0x0F;
    uint8_t parameter = cell[3];
    // Extended effects get numbers of their own: effect 14 with parameter 0x93 becomes effect 25
    // with parameter 3. Arpeggio then takes over 14, leaving 0 to mean no effect.
    if (effect == 14) {
      effect = uint8_t(16 + (parameter >> 4));
      parameter &= 0x0F;
    } else if (effect == 0 && parameter != 0) {
      effect = 14;
    }
    ch.noteeffect = effect;
    ch.noteparameter = parameter;
    ChannelRowEffects(ch);
  }
  return ended;
}

void TModMusicPlayer::StartNote(modchannel_t& ch) {
  if (ch.noteinstrument > 0) {
    ch.assignedinstrument = ch.noteinstrument;
    ch.sampleoffset = 0;
    const TInstrument& ins = instruments_[ch.noteinstrument];
    ch.finetune = ins.finetune;
    ch.volume = ins.volume;
    // An instrument number without a note switches a sounding channel at once only if the new
    // instrument is looped; otherwise the old sample plays on with the new volume.
    if (ins.looplength > 0 && ch.instrument > 0) ch.instrument = ch.noteinstrument;
  }
  // The offset lasts until the next instrument number, so later notes without one start there too.
  if (ch.noteeffect == 9) ch.sampleoffset = uint32_t(ch.noteparameter) * 256;
  if (ch.noteeffect == 21) ch.finetune = ch.noteparameter & 15;
  if (ch.noteperiod > 0) {
    ch.targetperiod = (int32_t(ch.noteperiod) * finetunefactors[ch.finetune & 15] + 2048) >> 12;
    // Effects 3 and 5 only set the target here; SlideToNote moves the sounding note towards it.
    if (ch.noteeffect != 3 && ch.noteeffect != 5) {
      ch.instrument = ch.assignedinstrument;
      ch.period = ch.targetperiod;
      ch.sampleindex = ch.sampleoffset;
      ch.samplefraction = 0;
      ch.phase = 0;
    }
  }
}

void TModMusicPlayer::ApplyVibrato(modchannel_t& ch) {
  // The low five bits pick the table entry and the next one the sign. Phase 4, speed 4 and depth 8
  // give 255 * 8 >> 7 = 15; depth 15 peaks at 29, within int8_t.
  const int32_t v = ch.phase * ch.vibratospeed;
  int32_t add = sinetable[v & 31] * ch.vibratodepth >> 7;
  if (v & 32) add = -add;
  ch.vibratoadd = int8_t(add);
}

void TModMusicPlayer::ApplyTremolo(modchannel_t& ch) {
  const int32_t t = ch.phase * ch.tremolospeed;
  int32_t add = sinetable[t & 31] * ch.tremolodepth >> 6;
  if (t & 32) add = -add;
  ch.tremoloadd = int8_t(add);
}

void TModMusicPlayer::SlideVolume(modchannel_t& ch) {
  const int32_t v = ch.volume + (ch.noteparameter >> 4) - (ch.noteparameter & 15);
  ch.volume = uint8_t(std::clamp(v, 0, 64));
}

void TModMusicPlayer::SlideToNote(modchannel_t& ch) {
  if (ch.targetperiod > ch.period)
    ch.period = std::min(ch.period + ch.portamentospeed, ch.targetperiod);
  else if (ch.targetperiod < ch.period)
    ch.period = std::max(ch.period - ch.portamentospeed, ch.targetperiod);
}

void TModMusicPlayer::ChannelRowEffects(modchannel_t& ch) {
  const uint8_t p = ch.noteparameter;
  // A delayed note is left for ChannelTickEffects to start on tick p.
  if (!(ch.noteeffect == 29 && p > 0)) StartNote(ch);
  ch.arpeggioadd = 0;
  ch.vibratoadd = 0;
  ch.tremoloadd = 0;
  ch.rowtick = 0;
  switch (ch.noteeffect) {
    case 3:
      if (p > 0) ch.portamentospeed = p;
      break;
    case 4:
      // A zero nibble keeps the earlier speed or depth.
      if (p >> 4) ch.vibratospeed = p >> 4;
      if (p & 15) ch.vibratodepth = p & 15;
      ApplyVibrato(ch);
      break;
    case 6:
      ApplyVibrato(ch);
      break;
    case 7:
      if (p >> 4) ch.tremolospeed = p >> 4;
      if (p & 15) ch.tremolodepth = p & 15;
      ApplyTremolo(ch);
      break;
    case 8:
      // With four channels the panning stays fixed, and the headroom worked out for gain_ depends
      // on that.
      if (channels_ != 4) ch.panning = p < 128 ? uint8_t(2 * p) : 255;
      break;
    case 11:
      // Jumps and breaks are ignored while a pattern loop is running.
      if (looptimes_ < 0) {
        breakposition_ = p;
        nextrow_ = 0;
      }
      break;
    case 12:
      ch.volume = std::min<uint8_t>(p, 64);
      break;
    case 13:
      if (looptimes_ < 0) {
        if (breakposition_ < 0) breakposition_ = currentposition_ + 1;
        // The digits are decimal, so parameter 0x32 means row 32.
        nextrow_ = (p >> 4) * 10 + (p & 15);
        if (nextrow_ >= 64) nextrow_ = 0;
      }
      break;
    case 15:
      if (p >= 1 && p <= 31) {
        speed_ = tick_ = p;
      } else if (p >= 32) {
        tempo_ = p;
      }
      break;
    case 17:
      ch.period = std::max(ch.period - p, 0);
      break;
    case 18:
      ch.period = std::min(ch.period + p, 65535);
      break;
    case 22:
      // Parameter 0 marks the loop's start. With p = 2 looptimes_ goes 2, 1, 0, -1: two jumps
      // back, so the rows play three times. Moving looprow past this row afterwards keeps the
      // finished loop from starting again.
      if (p == 0) {
        ch.looprow = uint8_t(currentrow_);
      } else if (ch.looprow < currentrow_ && breakposition_ < 0) {
        if (looptimes_ < 0) {
          looptimes_ = p;
          loopchannel_ = ch.channelnumber;
        }
        if (loopchannel_ == ch.channelnumber) {
          if (looptimes_ == 0)
            ch.looprow = uint8_t(currentrow_ + 1);
          else
            nextrow_ = ch.looprow;
          looptimes_--;
          if (looptimes_ < 0) loopchannel_ = -1;
        }
      }
      break;
    case 26:
      ch.volume = uint8_t(std::min(ch.volume + p, 64));
      break;
    case 27:
      ch.volume = uint8_t(std::max(ch.volume - p, 0));
      break;
    case 28:
      if (p == 0) ch.volume = 0;
      break;
    case 30:
      // Stretches the row by p more row lengths: speed 6 and p = 2 give 18 ticks.
      tick_ = speed_ * p + speed_;
      break;
    default:
      break;
  }
  ComputeStep(ch);
}

void TModMusicPlayer::ChannelTickEffects(modchannel_t& ch) {
  const uint8_t p = ch.noteparameter;
  ch.phase++;
  ch.rowtick++;
  switch (ch.noteeffect) {
    case 1:
      ch.period = std::max(ch.period - p, 0);
      break;
    case 2:
      ch.period = std::min(ch.period + p, 65535);
      break;
    case 3:
      SlideToNote(ch);
      break;
    case 4:
      ApplyVibrato(ch);
      break;
    case 5:
      SlideToNote(ch);
      SlideVolume(ch);
      break;
    case 6:
      ApplyVibrato(ch);
      SlideVolume(ch);
      break;
    case 7:
      ApplyTremolo(ch);
      break;
    case 10:
      SlideVolume(ch);
      break;
    case 14:
      // Cycles through the base note and the two nibbles: parameter 0x47 adds 4, 7, then 0
      // semitones.
      if (ch.rowtick > 2) ch.rowtick = 0;
      ch.arpeggioadd = int8_t(ch.rowtick == 0 ? 0 : ch.rowtick == 1 ? p >> 4 : p & 15);
      break;
    case 25:
      if (p <= ch.rowtick) {
        ch.rowtick = 0;
        ch.sampleindex = 0;
        ch.samplefraction = 0;
      }
      break;
    case 28:
      if (ch.rowtick == p) ch.volume = 0;
      break;
    case 29:
      if (ch.rowtick == p) StartNote(ch);
      break;
    default:
      break;
  }
  if (ch.noteeffect > 0) ComputeStep(ch);
}

void TModMusicPlayer::ComputeStep(modchannel_t& ch) {
  int32_t p = ch.period + ch.vibratoadd;
  // The floor prevents a division by zero and keeps f within 16 bits: 8363 * 107 / 14 = 63917.
  if (p < 14) p = 6848;
  int32_t f = c2rate_ * 107 / p;
  f = int32_t(uint32_t(int64_t(f) * arpeggiofactors[ch.arpeggioadd & 15] >> 12) & 0xFFFF);
  // f is in quarter hertz and mixing runs at twice the output rate, so f / (rate / 2) is samples
  // per mixed frame in 1/32768. Period 428 at 44100 Hz gives f = 2071 and step 3077.
  ch.step = uint32_t((int64_t(f) << 15) / (samplerate_ / 2));
  ch.amplitude = uint8_t(std::clamp(ch.volume + ch.tremoloadd, 0, 64) * gain_);
}

// Leaves the channel's position alone, because it mixes past the tick's end for the crossfade;
// AdvanceChannel then moves by the tick's true length.
void TModMusicPlayer::MixChannel(const modchannel_t& ch, int16_t* buffer, int32_t frames) {
  if (ch.amplitude == 0 || ch.instrument == 0) return;
  const TInstrument& ins = instruments_[ch.instrument];
  if (ins.data.empty()) return;
  const int32_t lgain = (255 - ch.panning) * ch.amplitude;
  const int32_t rgain = ch.panning * ch.amplitude;
  const uint32_t end = uint32_t(ins.loopstart + ins.looplength);
  uint32_t index = ch.sampleindex;
  uint32_t fraction = ch.samplefraction;
  for (int32_t i = 0; i < frames; i++) {
    if (index >= end) {
      if (ins.looplength <= 1) return;
      while (index >= end) index -= uint32_t(ins.looplength);
    }
    const int32_t s = ins.data[index];
    buffer[2 * i] = Add16(buffer[2 * i], s * lgain / 256);
    buffer[2 * i + 1] = Add16(buffer[2 * i + 1], s * rgain / 256);
    fraction += ch.step;
    index += fraction >> 15;
    fraction &= 32767;
  }
}

void TModMusicPlayer::AdvanceChannel(modchannel_t& ch, int32_t frames) {
  const uint64_t moved = uint64_t(ch.samplefraction) + uint64_t(frames) * ch.step;
  uint64_t index = uint64_t(ch.sampleindex) + (moved >> 15);
  const TInstrument& ins = instruments_[ch.instrument];
  const uint64_t start = uint64_t(ins.loopstart);
  // Folds the position back into the loop: start 100, length 50 and index 175 give 125. An
  // unlooped sample stops at its end.
  if (index > start) {
    if (ins.looplength < 2)
      index = start;
    else
      index = start + (index - start) % uint64_t(ins.looplength);
  }
  ch.sampleindex = uint32_t(index);
  ch.samplefraction = uint32_t(moved & 32767);
}

void TModMusicPlayer::HalveRate(int16_t* buffer, int32_t frames) {
  for (int32_t j = 0; j < frames; j++) {
    for (int s = 0; s < 2; s++) {
      // Frame j is written only after frames 2j to 2j + 2 are read, so working in place is sound.
      // The last output needs one input frame beyond 2 * frames, which RenderTick's 65 spare
      // frames cover.
      const int32_t a = buffer[2 * (2 * j) + s], b = buffer[2 * (2 * j + 1) + s], c = buffer[2 * (2 * j + 2) + s];
      buffer[2 * j + s] = int16_t(a / 4 + b / 2 + c / 4);
    }
  }
}

void TModMusicPlayer::CrossfadeTick(int16_t* buffer, int32_t ticklength) {
  // The fade takes about 1/2048 second: step 11 and 24 frames at 44100 Hz. At the highest rate,
  // 128000, step 4 needs exactly the 64 frames that ramp_ holds.
  const int32_t step = 524288 / samplerate_;
  int32_t a = 0;
  for (int32_t k = 0; a < 256 && k < MOD_RAMPFRAMES; k++, a += step) {
    for (int s = 0; s < 2; s++)
      buffer[2 * k + s] = int16_t((buffer[2 * k + s] * a + ramp_[2 * k + s] * (256 - a)) / 256);
  }
  // Keeps what this tick would have played next, for the following tick to fade out from.
  std::memcpy(ramp_, buffer + 2 * ticklength, sizeof ramp_);
}

int32_t TModMusicPlayer::RenderTick(int16_t* buffer) {
  if (channels_ == 0) return 0;
  const int32_t length = SamplesPerTick();
  const int32_t over = 2 * (length + 65);
  std::memset(buffer, 0, size_t(over) * 2 * sizeof(int16_t));
  for (int i = 0; i < channels_; i++) {
    MixChannel(chans_[i], buffer, over);
    AdvanceChannel(chans_[i], 2 * length);
  }
  HalveRate(buffer, length + 64);
  CrossfadeTick(buffer, length);
  NextTick();
  return length;
}

int32_t TModMusicPlayer::SongLength() {
  if (channels_ == 0) return 0;
  SetPosition(0);
  int64_t frames = 0;
  // Runs the sequencer without mixing, so tempo and speed changes, loops and jumps are all
  // counted.
  for (int32_t t = 0; t < MOD_MAXPASSTICKS; t++) {
    frames += SamplesPerTick();
    if (NextTick()) break;
  }
  SetPosition(0);
  return int32_t(std::min<int64_t>(frames, 0x7FFFFFFF));
}
