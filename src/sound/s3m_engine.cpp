/*
 * Plays a module held in memory as a chain of countdowns. S3M_Load turns the header's pointers
 * into image offsets, and S3M_Start picks the context S3M_Render draws from. For each frame
 * S3M_Render counts samples down to the next tick, S3M_ProcessTick counts ticks down to the next
 * row, and S3M_ProcessRow unpacks the row into notes and effects on the channels. The effects
 * change a channel's period, volume or position; UpdateStep turns the period into a step, which
 * S3M_ChannelSample uses to walk the sample. S3M_Init and S3M_Load must run before S3M_Start.
 */
#include "sound/s3m_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// S3M_Stop leaves this set, so the context and its image must stay in memory for as long as
// S3M_Render may be called.
S3M_t* current = nullptr;

// One period per semitone of octave 0. A shorter period is a higher pitch, and each octave up
// halves it.
constexpr uint16_t periodtable[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
// Periods never slide below this: a period of 0 or less has no pitch.
constexpr double S3M_MINPERIOD = 56;

// Reads of the image; outside it they give 0.
uint8_t U8(const S3M_t* c, uint64_t at) { return at < c->imagesize ? c->image[at] : 0; }
// Each byte is checked by itself, so a word cut by the end of the image keeps its low byte and
// gets 0 above. The 64-bit offset keeps S3M_NONE plus a field offset from wrapping back into the
// image.
uint16_t U16(const S3M_t* c, uint64_t at) { return uint16_t(U8(c, at) | U8(c, at + 1) << 8); }
uint32_t U32(const S3M_t* c, uint64_t at) { return uint32_t(U16(c, at)) | uint32_t(U16(c, at + 2)) << 16; }

// Negative values move towards zero: 25.09 gives 25 but -25.09 gives -24, so the sine table's
// halves are not exact mirrors.
int64_t Round(double v) { return int64_t(std::trunc(v + 0.5)); }

uint16_t OrderCount(const S3M_t* c) { return U16(c, 32); }
uint16_t InstrumentCount(const S3M_t* c) { return U16(c, 34); }
uint16_t PatternCount(const S3M_t* c) { return U16(c, 36); }

// An order entry; past the image it names no pattern.
uint8_t OrderEntry(const S3M_t* c, uint32_t index) {
  const uint64_t at = uint64_t(c->orders) + index;
  return at < c->imagesize ? c->image[at] : 255;
}

void ResetChannel(S3M_Channel_t& ch) { ch = S3M_Channel_t(); }

// Must follow every change of the period, since mixing uses the step alone. The negated test also
// catches a period that is not a number. At 48000 Hz a period of 1712 is about 8363 Hz, a step of
// about 0.174 sample bytes per frame.
void UpdateStep(S3M_t* c, S3M_Channel_t& ch) {
  if (!(ch.period >= S3M_MINPERIOD)) ch.period = S3M_MINPERIOD;
  ch.step = c->samplerate > 0 ? (14317056.0 / ch.period) / double(c->samplerate) : 0;
}

void SetGlobalVolume(S3M_t* c, uint8_t v) { c->globalvolume = v > 64 ? 64 : v; }
void SetMasterVolume(S3M_t* c, uint8_t v) { c->mastervolume = v & 0x7F; }

// The note holds the octave in its high four bits and the semitone in its low four. Note 0x40 at a
// rate of 8363 gives 1712 >> 4 = 107, times 133808 / 8363 = 16, which is 1712. The shift comes
// first and drops the fraction.
void SetNotePeriod(S3M_t* c, S3M_Channel_t& ch) {
  int octave = ch.note >> 4;
  int semitone = ch.note & 15;
  if (octave > 7) octave = 7;
  if (semitone > 11) semitone = 11;
  uint32_t c2 = U32(c, uint64_t(ch.header) + 32);
  if (c2 == 0) c2 = 8363;  // a header without a rate plays at middle C's
  // Kept for the tone portamento, which has to start from the note before this one.
  ch.prevnoteperiod = ch.noteperiod;
  ch.noteperiod = double(periodtable[semitone] >> octave) * 133808.0 / double(c2);
  ch.period = ch.noteperiod;
}

// The pattern's rows begin after its length word.
uint32_t PatternRows(const S3M_t* c, uint8_t pattern) {
  // The caller must have checked the number against the pattern count: S3M_NONE + 2 would wrap to
  // offset 1.
  return pattern < S3M_MAXPATTERNS ? c->patterndata[pattern] + 2 : S3M_NONE;
}

uint8_t NextByte(S3M_t* c) {
  const uint8_t b = U8(c, c->rowpointer);
  // The pointer stops at the end of the image, where every further read gives 0. ReadRow takes
  // that as the end of the row, so it cannot loop forever.
  if (c->rowpointer < c->imagesize) c->rowpointer++;
  return b;
}

// One row into 32 cells of (channel, note, instrument, volume, command,
// info), 255 where the row gives nothing. A row past the image is empty.
void ReadRow(S3M_t* c, uint8_t cells[S3M_CHANNELS][6]) {
  if (cells) std::memset(cells, 255, S3M_CHANNELS * 6);
  for (;;) {
    const uint8_t flag = NextByte(c);
    if (flag == 0) break;
    // The mask keeps the channel within 0..31, so it can index the cells directly. If a row names
    // a channel twice, the later entry replaces the whole earlier one.
    uint8_t cell[6] = {uint8_t(flag & 0x1F), 255, 255, 255, 255, 255};
    if (flag & 0x20) {
      cell[1] = NextByte(c);
      cell[2] = NextByte(c);
    }
    if (flag & 0x40) cell[3] = NextByte(c);
    if (flag & 0x80) {
      cell[4] = NextByte(c);
      cell[5] = NextByte(c);
    }
    if (cells) std::memcpy(cells[cell[0]], cell, 6);
  }
}

// Rows are packed with varying lengths, so a row can be reached only by reading those before it.
void SkipRows(S3M_t* c, int rows) {
  for (int i = 0; i < rows; i++) ReadRow(c, nullptr);
}

void ClearEffects(S3M_Channel_t& ch) {
  ch.volumeslide = ch.pitchslide = ch.toneportamento = ch.vibrato = false;
}

}  // namespace

bool s3m_reportsamples = true;

S3M_t* S3M_Current() { return current; }

uint8_t S3M_ChannelSetting(const S3M_t* c, int channel) { return U8(c, 64 + channel); }

int S3M_Init(S3M_t* c, int32_t samplerate) {
  if (!c) return 0;
  *c = S3M_t();
  c->samplerate = samplerate;
  for (int i = 0; i < 64; i++) c->sine[i] = int16_t(Round(std::sin(2.0 * M_PI * i / 64.0) * 256.0));
  return 1;
}

int S3M_Load(S3M_t* c, uint8_t* image, uint32_t size) {
  c->image = image;
  c->imagesize = size;
  // Ends the song name at the header's byte 27, whatever the file holds there.
  if (size > 27) image[27] = 0;
  c->orders = 96;
  // The counts are clamped in the image itself, so that every reader of
  // the header sees the same numbers.
  for (uint32_t at : {34u, 36u}) {
    if (U16(c, at) > 128 && at + 1 < size) {
      image[at] = 128;
      image[at + 1] = 0;
    }
  }
  const uint32_t ordercount = OrderCount(c);
  // Clamped again because the loop above leaves a count alone when its second byte lies outside
  // the image.
  const uint32_t instruments = InstrumentCount(c) > 128 ? 128 : InstrumentCount(c);
  const uint32_t patterns = PatternCount(c) > 128 ? 128 : PatternCount(c);
  // The order list is followed by two bytes per instrument, then two per pattern. With 10 orders
  // and 5 instruments the tables start at 106 and 116.
  const uint64_t instpointers = 96 + uint64_t(ordercount);
  const uint64_t patpointers = instpointers + 2 * uint64_t(instruments);
  for (uint32_t i = 0; i < S3M_MAXINSTRUMENTS; i++) {
    c->instheaders[i] = S3M_NONE;
    c->sampledata[i] = S3M_NONE;
  }
  for (uint32_t i = 0; i < instruments; i++) {
    const uint32_t h = uint32_t(U16(c, instpointers + 2 * i)) * 16;
    // Stored even when the sample turns out unusable: the note still reads its header, while the
    // missing sample offset keeps the channel silent.
    c->instheaders[i] = h;
    const uint8_t type = U8(c, h);
    if (type != 1) {
      if (s3m_reportsamples) std::printf("ERROR: no sample data for instrument %d of type %d\n", int(i), int(type));
      continue;
    }
    // A 24-bit pointer in units of 16 bytes, its high byte first and then a little-endian word: 0
    // and 0x0123 give offset 0x1230.
    const uint64_t offset = (uint64_t(U8(c, uint64_t(h) + 13)) << 16 | U16(c, uint64_t(h) + 14)) * 16;
    const uint64_t length = U32(c, uint64_t(h) + 16);
    // S3M_ChannelSample reads the image without a check of its own and relies on the whole sample
    // lying inside it.
    if (offset < size && offset + length <= size) {
      c->sampledata[i] = uint32_t(offset);
    } else {
      if (s3m_reportsamples) std::printf("ERROR: sample pointer out of file for instrument %d of type %d \n", int(i), int(type));
    }
  }
  for (uint32_t i = 0; i < S3M_MAXPATTERNS; i++)
    c->patterndata[i] = i < patterns ? uint32_t(U16(c, patpointers + 2 * i)) * 16 : S3M_NONE;
  return 0;
}

// A tick lasts 2.5 / tempo seconds: at 48000 Hz and tempo 125 that is 960 frames. Tempo 0 is
// ignored, as it would divide by zero.
void S3M_SetTempo(S3M_t* c, uint8_t t) {
  if (t == 0) return;
  c->tempo = t;
  c->samplespertick = uint32_t(Round(double(c->samplerate) * 2.5 / double(t)));
  c->samplesleft = c->samplespertick - 1;
}

void S3M_SetSpeed(S3M_t* c, uint8_t s) {
  if (s == 0) return;
  c->speed = s;
  c->tickcounter = uint8_t(s - 1);
}

void S3M_Start(S3M_t* c) {
  if (!c || c->playing) return;
  current = c;
  S3M_SetTempo(c, U8(c, 50));
  S3M_SetSpeed(c, U8(c, 49));
  // A header without tempo or speed plays at the tracker's defaults.
  if (c->tempo == 0) S3M_SetTempo(c, 125);
  if (c->speed == 0) S3M_SetSpeed(c, 6);
  SetGlobalVolume(c, U8(c, 48));
  SetMasterVolume(c, U8(c, 51));
  // Both counters at 0 make the first rendered frame run a tick, and that tick read the first row.
  c->tickcounter = 0;
  c->samplesleft = 0;
  c->orderindex = 0;
  c->row = 0;
  c->breakrow = 0;
  for (S3M_Channel_t& ch : c->channels) ResetChannel(ch);
  const uint8_t first = OrderEntry(c, 0);
  // Without a playable first pattern the context becomes current but does not play, and S3M_Render
  // gives silence.
  if (OrderCount(c) == 0 || first >= PatternCount(c) || first >= S3M_MAXPATTERNS) return;
  c->currentpattern = first;
  c->rowpointer = PatternRows(c, first);
  c->playing = true;
}

void S3M_Stop(S3M_t* c) {
  if (c && c->playing) c->playing = false;
}

void S3M_NoteOn(S3M_t* c, S3M_Channel_t& ch, uint8_t instrument, uint8_t note) {
  // Rejects the semitones the table lacks, which includes values such as 254; the channel then
  // goes on as it was.
  if ((note & 15) >= 12) return;
  const uint32_t inst = instrument > 0 ? instrument - 1u : 0u;
  if (inst >= InstrumentCount(c) || inst >= S3M_MAXINSTRUMENTS) return;
  ch.prevnote = ch.note;
  ch.note = note;
  ch.instrument = uint8_t(inst);
  ch.header = c->instheaders[inst];
  ch.sample = c->sampledata[inst];
  const uint64_t h = ch.header;
  ch.length = U32(c, h + 16);
  ch.loopbegin = U32(c, h + 20);
  ch.loopend = U32(c, h + 24);
  ch.looped = (U8(c, h + 31) & 1) != 0;
  const uint8_t v = U8(c, h + 28);
  ch.volume = int16_t(v > 64 ? 64 : v);
  ch.position = 0;
  SetNotePeriod(c, ch);
  UpdateStep(c, ch);
}

// Runs on each row for every enabled channel, with 255 when the row has no command. That reaches
// the default case, so a slide lasts only while rows keep asking for it.
void S3M_RowEffect(S3M_t* c, S3M_Channel_t& ch, uint8_t command, uint8_t info) {
  switch (command) {
    case 1:
      S3M_SetSpeed(c, info);
      break;
    case 3:
      // S3M_ProcessRow adds one after the channels and sees a finished pattern, so the next order
      // follows. The start row is capped at 63 to stay inside that pattern.
      c->row = 64;
      c->breakrow = info > 63 ? 63 : info;
      break;
    case 4: {
      // DxF: once up by x; DFy: once down by y; D0y, Dx0: down or up on
      // every tick; D00 goes on with the running slide.
      const int hi = info >> 4, lo = info & 15;
      bool once = false;
      if (info == 0) {
        // the running slide, if any
      } else if (lo == 15 && hi > 0) {
        ch.volslideamount = int8_t(hi);
        once = true;
      } else if (hi == 15 && lo > 0) {
        ch.volslideamount = int8_t(-lo);
        once = true;
      } else if (hi == 0) {
        ch.volslideamount = int8_t(-lo);
      } else {
        ch.volslideamount = int8_t(hi);
      }
      if (once) {
        int v = ch.volume + ch.volslideamount;
        ch.volume = int16_t(v < 0 ? 0 : v > 64 ? 64 : v);
        // Already applied in full here; the ticks must not add it again.
        ch.volumeslide = false;
      } else if (info != 0) {
        ClearEffects(ch);
        ch.volumeslide = true;
      }
      break;
    }
    case 5:
    case 6: {
      // Command 5 lengthens the period and so lowers the pitch; 6 raises it. Info 0xF3 moves by 15
      // once, 0xE3 by 3 once, and 0x03 by 9.99 on every tick.
      const double sign = command == 5 ? 1.0 : -1.0;
      if (info >= 0xF0) {
        ch.pitchslideamount = sign * (info & 15) * 5;
      } else if (info >= 0xE0) {
        ch.pitchslideamount = sign * (info & 15);
      } else if (info != 0) {
        ch.pitchslideamount = sign * info * 3.33;
        ClearEffects(ch);
        ch.pitchslide = true;
      }
      if (!ch.pitchslide) ch.period += ch.pitchslideamount;
      break;
    }
    case 7:
      if (info > 0) {
        // S3M_NoteOn has already put the period on the new note, so the slide goes back to the old
        // one. From 1712 to 1356 with info 4 it moves -9.6 a tick and arrives on the 38th.
        if (ch.pitchslideamount == 0) ch.period = ch.prevnoteperiod;
        if (ch.noteperiod < ch.period)
          ch.pitchslideamount = -info * 2.4;
        else if (ch.noteperiod > ch.period)
          ch.pitchslideamount = info * 2.4;
        else
          ch.pitchslideamount = 0;
      }
      ClearEffects(ch);
      ch.toneportamento = true;
      break;
    case 8:
      if (info > 0) {
        ch.vibspeed = info >> 4;
        ch.vibdepth = info & 15;
        ch.vibposition = 0;
        ClearEffects(ch);
        ch.vibrato = true;
        ch.toneportamento = true;
      }
      break;
    case 15:
      // Offsets count in steps of 256 bytes, so info 8 starts at 2048. One at or past the sample's
      // end is ignored.
      if (uint32_t(info) * 256 < ch.length) ch.position = double(uint32_t(info) * 256);
      break;
    case 17:
      ch.effectcommand = 17;
      ch.effectinfo = info;
      // The low four bits count ticks, the row's own included; the high four pick the volume
      // change. Info 0x93 restarts the sample on the third tick, one louder.
      ch.retrigcounter = info & 15;
      break;
    case 22:
      SetGlobalVolume(c, info);
      break;
    default:
      ch.effectcommand = 255;
      ch.effectinfo = 0;
      // Vibrato leaves the period off the note, so it is put back.
      if (ch.vibrato) ch.period = ch.noteperiod;
      ClearEffects(ch);
      ch.volslideamount = 0;
      ch.pitchslideamount = 0;
      ch.vibspeed = ch.vibdepth = ch.vibposition = 0;
      ch.retrigcounter = 0;
      break;
  }
  UpdateStep(c, ch);
}

void S3M_TickEffects(S3M_t* c, S3M_Channel_t& ch) {
  if (ch.volumeslide) {
    const int v = ch.volume + ch.volslideamount;
    ch.volume = int16_t(v < 0 ? 0 : v > 64 ? 64 : v);
  }
  if (ch.pitchslide) ch.period += ch.pitchslideamount;
  if (ch.toneportamento && ch.pitchslideamount != 0) {
    ch.period += ch.pitchslideamount;
    // A step seldom hits the note exactly, so crossing it counts as arrival and the period is set
    // to the note.
    if ((ch.pitchslideamount > 0 && ch.period >= ch.noteperiod) ||
        (ch.pitchslideamount < 0 && ch.period <= ch.noteperiod)) {
      ch.period = ch.noteperiod;
      ch.pitchslideamount = 0;
    }
  }
  if (ch.vibrato) {
    const int value = int16_t(c->sine[ch.vibposition & 63] * ch.vibdepth) / 16;
    ch.vibposition = (ch.vibposition + ch.vibspeed) & 63;
    // Computed from the note's period, not the present one, so the swings do not add up. Depth 4
    // swings by at most 256 * 4 / 16 = 64.
    ch.period = ch.noteperiod + value;
  }
  if (ch.effectcommand == 17) {
    ch.retrigcounter--;
    if (ch.retrigcounter == 0) {
      ch.retrigcounter = ch.effectinfo & 15;
      int v = ch.volume;
      switch (ch.effectinfo >> 4) {
        case 1: v -= 1; break;
        case 2: v -= 2; break;
        case 3: v -= 4; break;
        case 4: v -= 8; break;
        case 5: v -= 16; break;
        case 6: v = v * 2 / 3; break;
        case 7: v = v / 2; break;
        case 9: v += 1; break;
        case 10: v += 2; break;
        case 11: v += 4; break;
        case 12: v += 8; break;
        case 13: v += 16; break;
        case 14: v = v * 3 / 2; break;
        case 15: v = v * 2; break;
        default: break;
      }
      ch.volume = int16_t(v < 0 ? 0 : v > 64 ? 64 : v);
      ch.position = 0;
    }
  }
  UpdateStep(c, ch);
}

void S3M_ProcessRow(S3M_t* c) {
  uint8_t cells[S3M_CHANNELS][6];
  ReadRow(c, cells);
  for (int i = 0; i < S3M_CHANNELS; i++) {
    if (S3M_ChannelSetting(c, i) > 15) continue;
    S3M_Channel_t& ch = c->channels[i];
    const uint8_t* cell = cells[i];
    if (cell[1] != 255) S3M_NoteOn(c, ch, cell[2], cell[1]);
    // After the note, because S3M_NoteOn sets the instrument's own volume; the effect comes last
    // so that it can work on both.
    if (cell[3] != 255) ch.volume = int16_t(cell[3] > 64 ? 64 : cell[3]);
    S3M_RowEffect(c, ch, cell[4], cell[5]);
  }
  c->row++;
  if (c->row < 64) return;
  c->row = 0;
  c->orderindex++;
  const uint8_t entry = OrderEntry(c, c->orderindex);
  if (c->orderindex >= OrderCount(c) || entry >= PatternCount(c) || entry >= S3M_MAXPATTERNS) {
    c->playing = false;
    return;
  }
  c->currentpattern = entry;
  c->rowpointer = PatternRows(c, entry);
  if (c->breakrow > 0) {
    SkipRows(c, c->breakrow);
    c->row = c->breakrow;
    c->breakrow = 0;
  }
}

void S3M_ProcessTick(S3M_t* c) {
  const uint8_t t = c->tickcounter--;
  if (t == 0) {
    // Reloaded before the row is read, so that a speed command in the row overrides it at once.
    c->tickcounter = uint8_t(c->speed - 1);
    S3M_ProcessRow(c);
  }
  for (int i = 0; i < S3M_CHANNELS; i++)
    if (S3M_ChannelSetting(c, i) <= 15) S3M_TickEffects(c, c->channels[i]);
}

int16_t S3M_ChannelSample(S3M_t* c, S3M_Channel_t& ch) {
  if (ch.header == S3M_NONE || ch.sample == S3M_NONE) return 0;
  const int64_t index = Round(ch.position);
  // A sample without a loop stays silent here once it has run out, until a new note or offset
  // moves the position.
  if (index < 0 || uint64_t(index) >= ch.length) return 0;
  const int s = c->image[uint64_t(ch.sample) + uint64_t(index)];
  ch.position += ch.step;
  if (ch.looped && Round(ch.position) >= int64_t(ch.loopend)) ch.position = double(ch.loopbegin);
  // Sample bytes are unsigned around 128. The product lies between -8192 and 8128 and fits 16
  // bits.
  return int16_t((s - 128) * ch.volume);
}

void S3M_MixFrame(S3M_t* c, int16_t& left, int16_t& right) {
  double l = 0, r = 0;
  for (int i = 0; i < S3M_CHANNELS; i++) {
    const uint8_t setting = S3M_ChannelSetting(c, i);
    if (setting <= 7)
      l += S3M_ChannelSample(c, c->channels[i]);
    else if (setting <= 15)
      r += S3M_ChannelSample(c, c->channels[i]);
  }
  // Global and master volume of 64 each give a scale of 1; a master volume of 48 gives 0.75.
  // Several loud channels can pass 16 bits, hence the clamp.
  const double scale = double(c->globalvolume) * double(c->mastervolume) / 4096.0;
  auto clamp = [](double v) {
    const double t = std::trunc(v);
    return int16_t(t < -32768 ? -32768 : t > 32767 ? 32767 : t);
  };
  left = clamp(l * scale);
  right = clamp(r * scale);
}

void S3M_Render(void* buffer, uint32_t bytes) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // Kept outside the loop: when a song ends inside a buffer, its last frame is held to the
  // buffer's end.
  int16_t l = 0, r = 0;
  const uint32_t frames = bytes / 4;
  for (uint32_t i = 0; i < frames; i++) {
    S3M_t* c = current;
    if (c && c->playing) {
      const uint32_t left = c->samplesleft--;
      if (left == 0) {
        S3M_ProcessTick(c);
        c->samplesleft = c->samplespertick - 1;
      }
      S3M_MixFrame(c, l, r);
    }
    // Stored byte by byte, so the result does not depend on the machine's byte order.
    out[4 * i] = uint8_t(uint16_t(l));
    out[4 * i + 1] = uint8_t(uint16_t(l) >> 8);
    out[4 * i + 2] = uint8_t(uint16_t(r));
    out[4 * i + 3] = uint8_t(uint16_t(r) >> 8);
  }
}
