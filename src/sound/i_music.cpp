/*
 * Turns MUS scores into MIDI stream events and keeps a MIDI stream supplied with them. I_InitMusic
 * opens the stream, I_MusToMidi fills a song's converted events, and I_ProcessMusic, called again
 * and again, refills each header the device has finished with. The calls share musstream,
 * currentmussong and musstarted; a null musstream means there is no MIDI output, and the playing
 * calls then do nothing. I_SetMusicVolume works either through the device or by rewriting the
 * volume events of the song, depending on the platform.
 */
#include "sound/i_music.h"

#include <cstring>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "sound/s_music.h"

TMidiOut* musstream = nullptr;
int32_t musdevice = MIDI_MAPPER;
midioutcaps_t muscaps;
// False after a stop, so that the next block queued by I_ProcessMusic restarts the stream.
bool musstarted = false;
song_t* currentmussong = nullptr;
// -1 matches no volume, so the first block queued applies the current one.
int32_t lastmusicvolume = -1;
std::string I_MusicSource;

namespace {

// The controller level of a music volume 0..15 (index × 100 / 15, rounded).
constexpr uint8_t volumelevels[16] = {0, 7, 13, 20, 27, 33, 40, 47, 53, 60, 67, 73, 80, 87, 93, 100};

// MUS controllers 1..9 as MIDI controllers.
constexpr uint8_t muscontrollers[10] = {0, 0, 1, 7, 10, 11, 91, 93, 64, 67};

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// An event is three little-endian words: the delay before it, a zero and the message. The index
// isn't checked, so the vector must already have its full size.
void PutEvent(std::vector<uint8_t>& events, int32_t index, uint32_t delta, uint32_t word) {
  uint8_t* p = events.data() + size_t(index) * MUS_EVENTBYTES;
  Put32(p, delta);
  Put32(p + 4, 0);
  Put32(p + 8, word);
}

// Masking the data bytes to 7 bits keeps them out of the neighbouring fields. Note 60 at velocity
// 100 with status 0x90 gives 0x643C90 below the type byte.
uint32_t ShortMsg(uint32_t status, uint32_t data1, uint32_t data2) {
  return uint32_t(MEVT_SHORTMSG) << 24 | (data2 & 0x7F) << 16 | (data1 & 0x7F) << 8 | status;
}

// One event of the score, read within the data.
struct musevent_t {
  int type = 0;
  int channel = 0;
  uint8_t a = 0, b = 0;  // the event's bytes (note, velocity, value, ...)
  bool hasb = false;
  uint32_t delay = 0;    // the delay that follows it
};

// Reads the score event by event; false at the end of the data (a score
// cut short). The end event (type 5, 6 or 7) is given to the caller, which
// stops there.
class TMusReader {
 public:
  TMusReader(const uint8_t* data, int32_t size) : p_(data), size_(size > 0 ? uint32_t(size) : 0) {
    // Bytes 6 and 7 hold the score's offset. With fewer than 8 bytes reading starts at the end, so
    // the first Next fails.
    pos_ = size_ >= 8 ? uint32_t(p_[6] | p_[7] << 8) : size_;
  }
  bool Next(musevent_t& e) {
    uint8_t lead;
    if (!Byte(lead)) return false;
    e = musevent_t();
    // The lead byte 0x91 means type 1 on channel 1, with its top bit saying that a delay follows.
    e.type = (lead >> 4) & 7;
    e.channel = lead & 15;
    switch (e.type) {
      case 0:
      case 2:
      case 3:
        if (!Byte(e.a)) return false;
        break;
      case 1:
        if (!Byte(e.a)) return false;
        // The note's top bit says a velocity follows; without it the channel's last velocity
        // applies.
        if (e.a & 0x80) {
          if (!Byte(e.b)) return false;
          e.hasb = true;
        }
        break;
      case 4:
        if (!Byte(e.a) || !Byte(e.b)) return false;
        break;
      default:
        break;
    }
    if (lead & 0x80) {
      uint8_t d;
      do {
        if (!Byte(d)) return false;
        // Seven bits a byte, highest first: 0x82 0x10 gives 2 * 128 + 16 = 272.
        e.delay = e.delay * 128 + (d & 0x7F);
      } while (d & 0x80);
    }
    return true;
  }

 private:
  // Each read of the score goes through this check, so a damaged length or offset ends the walk
  // instead of reading past the data.
  bool Byte(uint8_t& b) {
    if (pos_ >= size_) return false;
    b = p_[pos_++];
    return true;
  }
  const uint8_t* p_;
  uint32_t size_;
  uint32_t pos_;
};

bool IsMus(const void* bytes, int32_t size) {
  return bytes && size >= 4 && std::memcmp(bytes, "MUS\x1A", 4) == 0;
}

// Walks the score: every event up to and with the end; false when the data
// ends first.
template <class F>
bool WalkScore(const void* bytes, int32_t size, F&& each) {
  TMusReader r(static_cast<const uint8_t*>(bytes), size);
  musevent_t e;
  while (r.Next(e)) {
    each(e);
    if (e.type >= 5) return true;
  }
  return false;
}

uint32_t TempoWord() {
  // The clamp keeps the tempo value between 131328 and 196352, well clear of the type byte above
  // it.
  const int32_t t = miditempo < 1 ? 1 : miditempo > 255 ? 255 : miditempo;
  return uint32_t(MEVT_TEMPO) << 24 | uint32_t(0x20000 + t * 256);
}

}  // namespace

const char* I_MusicSourceText() {
  // The returned pointer holds only until the next call on the same thread.
  static thread_local std::string text;
  text = I_MusicSource.empty() ? std::string() : " (" + I_MusicSource + ")";
  return text.c_str();
}

bool I_MusicDisabled() { return M_FindParam("-nomusic") > 0; }

uint32_t I_SongEventWord(const std::vector<uint8_t>& events, int32_t index, int word) {
  const uint8_t* p = events.data() + size_t(index) * MUS_EVENTBYTES + size_t(word) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t I_GetMidiDevice() {
  const int p = M_FindParam("-mididevice");
  if (p <= 0 || p + 1 >= myargc) return MIDI_MAPPER;
  const std::string& a = myargv[p + 1];
  if (a.empty()) return MIDI_MAPPER;
  char* end = nullptr;
  const long v = std::strtol(a.c_str(), &end, 10);
  // Text after the number, as in 2x, makes the whole argument count as missing.
  return end && *end == 0 ? int32_t(v) : MIDI_MAPPER;
}

void I_InitMusic() {
  if (I_MusicDisabled() || musstream) return;
  muscaps = midioutcaps_t();
  musdevice = I_GetMidiDevice();
  if (int r = I_MidiOutGetDevCaps(musdevice, &muscaps))
    I_Error("I_InitMusic(): midiOutGetDevCaps failed, return value = %d", r);
  if (!(muscaps.support & MIDICAPS_STREAM)) {
    const int n = I_MidiOutGetNumDevs();
    // No device at all: no stream, and the music stays silent.
    if (n == 0) return;
    // Takes the first device that supports streams, with the mapper tried before the numbered
    // ones.
    for (int d = MIDI_MAPPER; d < n; d++) {
      midioutcaps_t c;
      if (int r = I_MidiOutGetDevCaps(d, &c)) I_Error("I_InitMusic(): midiOutGetDevCaps failed, return value = %d", r);
      if (c.support & MIDICAPS_STREAM) {
        musdevice = d;
        muscaps = c;
        break;
      }
    }
  }
  if (musdevice == MIDI_MAPPER)
    PrintText(" Using midi mapper\r\n");
  else
    PrintText(FormatText(" Using midi device %d\r\n", musdevice));
  if (int r = I_MidiStreamOpen(&musstream, musdevice)) {
    // The other functions test for null, so a failed open leaves the game running without MIDI.
    musstream = nullptr;
    I_Warning("I_InitMusic(): midiStreamOpen failed, result = %d\r\n", r);
  }
  musstarted = false;
}

void I_ShutDownMusic() {
  if (!musstream) return;
  if (int r = I_MidiStreamStop(musstream)) I_Warning("I_ShutDownMusic(): midiStreamStop failed, result = %d\r\n", r);
  musstarted = false;
  // The stop returned every header; they are done now.
  for (int tries = 0; tries < 200; tries++) {
    const int r = I_MidiStreamClose(musstream);
    if (r == MIDIERR_STILLPLAYING) {
      I_MidiOutReset(musstream);
      continue;
    }
    if (r) I_Warning("I_ShutDownMusic(): midiStreamClose failed, result = %d\r\n", r);
    break;
  }
  musstream = nullptr;
  if (currentmussong) {
    // Null data tells I_ProcessMusic there is nothing to unprepare, and the done flag that the
    // header is free to fill.
    for (midihdr_t& h : currentmussong->headers) {
      h.data = nullptr;
      h.flags.store(MHDR_DONE | MHDR_ISSTRM);
    }
    currentmussong->playposition = 0;
  }
}

// Maps the MUS system events to MIDI channel mode controllers: all sound off, all notes off, mono,
// poly and reset controllers. -1 stands for one without a counterpart.
int32_t XLateMUSControl(int32_t value) {
  switch (value) {
    case 10: return 120;
    case 11: return 123;
    case 12: return 126;
    case 13: return 127;
    case 14: return 121;
    default: return -1;
  }
}

int32_t I_CountMusEvents(const void* bytes, int32_t size) {
  if (!IsMus(bytes, size)) return 2;
  int32_t n = 0;
  // A score cut short ends where its data ends, as if its end came next.
  if (!WalkScore(bytes, size, [&](const musevent_t&) { n++; })) n++;
  // Two tempo events come first, and the score's end takes the final slot. Five events and an end
  // give n = 6 and 8 slots. I_MusToMidi sizes its buffer by this count, so the two must stay in
  // step.
  return n + 2;
}

bool I_MusToMidi(const void* bytes, int32_t size, song_t& song) {
  if (!IsMus(bytes, size)) return false;
  const int32_t count = I_CountMusEvents(bytes, size);
  song.eventcount = count;
  song.converted.assign(size_t(count) * MUS_EVENTBYTES, 0);
  PutEvent(song.converted, 0, 0, TempoWord());
  PutEvent(song.converted, 1, 0, TempoWord());
  // The last velocity of each channel, by its MIDI number, for notes that carry none.
  uint8_t velocity[16] = {};
  int32_t at = 2;
  uint32_t delta = 0;
  bool unknown = false;
  const bool complete = WalkScore(bytes, size, [&](const musevent_t& e) {
    if (e.type >= 5) return;
    int ch = e.channel;
    // MUS has percussion on channel 15 and MIDI on 9, so the two swap places.
    if (ch == 15)
      ch = 9;
    else if (ch == 9)
      ch = 15;
    // Events that send nothing keep their place and their delay.
    uint32_t word = uint32_t(MEVT_NOP) << 24;
    switch (e.type) {
      case 0:
        word = ShortMsg(0x80u + uint32_t(ch), e.a, velocity[ch]);
        break;
      case 1:
        if (e.hasb) velocity[ch] = e.b & 0x7F;
        word = ShortMsg(0x90u + uint32_t(ch), e.a & 0x7F, velocity[ch]);
        break;
      case 2:
        // Spreads 8 bits over the 14 of a MIDI bend: 128 gives high byte 64 and low byte 0, the
        // centre, and 129 gives 64 and 64.
        word = ShortMsg(0xE0u + uint32_t(ch), (e.a & 1) * 64u, e.a / 2u);
        break;
      case 3: {
        const int32_t c = XLateMUSControl(e.a);
        if (c >= 0)
          word = ShortMsg(0xB0u + uint32_t(ch), uint32_t(c), 0);
        else
          unknown = true;
        break;
      }
      case 4:
        // Controller 0 is a change of instrument, which MIDI sends as a program change. Numbers
        // above 9 keep the empty event.
        if (e.a == 0)
          word = ShortMsg(0xC0u + uint32_t(ch), e.b, 64);
        else if (e.a <= 9)
          word = ShortMsg(0xB0u + uint32_t(ch), muscontrollers[e.a], e.b);
        break;
      default:
        break;
    }
    PutEvent(song.converted, at++, delta, word);
    // MUS puts the delay after an event and MIDI before it, so it is carried over to the next one
    // written.
    delta = e.delay;
  });
  // The final slot: nothing to send, only the delay before the song starts
  // again.
  PutEvent(song.converted, at, delta, uint32_t(MEVT_NOP) << 24);
  if (!complete) I_Warning("I_MusToMidi(): The score is cut short%s\r\n", I_MusicSourceText());
  if (unknown) I_Warning("I_MusToMidi(): Unknown controls skipped%s\r\n", I_MusicSourceText());
  return true;
}

void I_ProcessMusic() {
  song_t* song = currentmussong;
  if (music_volume == 0 || !song || !musstream) return;
  for (midihdr_t& h : song->headers) {
    if (!(h.flags.load() & MHDR_DONE)) continue;
    if (h.data) {
      if (int r = I_MidiOutUnprepareHeader(musstream, &h))
        I_Warning("I_ProcessMusic(): midiOutUnprepareHeader failed, result = %d\r\n", r);
    }
    // Done before the block is queued, since I_SetMusicVolume may rewrite the events about to be
    // sent.
    if (music_volume != lastmusicvolume) {
      I_SetMusicVolume(music_volume);
      lastmusicvolume = music_volume;
    }
    const int32_t remaining = song->eventcount - song->playposition;
    const int32_t block = remaining > MUS_BLOCKEVENTS ? MUS_BLOCKEVENTS : remaining;
    // The header points straight into song->events, so that vector must not be resized or freed
    // while a block is queued.
    h.data = song->events.data() + size_t(song->playposition) * MUS_EVENTBYTES;
    // The block that reaches the end sets the position back to 0, so the song loops.
    song->playposition = remaining > MUS_BLOCKEVENTS ? song->playposition + MUS_BLOCKEVENTS : 0;
    h.bufferlength = h.bytesrecorded = uint32_t(block) * MUS_EVENTBYTES;
    h.flags.store(MHDR_ISSTRM);
    if (int r = I_MidiOutPrepareHeader(musstream, &h))
      I_Error("I_ProcessMusic(): midiOutPrepareHeader failed, return value = %d", r);
    // Started only when there is a block to play, and again after each stop.
    if (!musstarted) {
      if (int r = I_MidiStreamRestart(musstream))
        I_Error("I_ProcessMusic(): midiStreamRestart failed, return value = %d", r);
      musstarted = true;
    }
    if (int r = I_MidiStreamOut(musstream, &h)) I_Error("I_ProcessMusic(): midiStreamOut failed, return value = %d", r);
  }
}

void I_SetMusicVolume(int32_t v) {
  music_volume = v;
  song_t* song = currentmussong;
  if (song && v == 0 && musstarted) I_StopCurrentMusic(song);
  if (isvistaorlater && song) {
    // The level goes out twice: to all 16 channels now, and into the song's own volume events so
    // that they don't undo it later. Volume 15 on channel 2 sends 0x6407B2.
    const uint8_t level = volumelevels[v < 0 ? 0 : v > 15 ? 15 : v];
    if (musstream)
      for (uint32_t ch = 0; ch < 16; ch++) I_MidiOutShortMsg(musstream, (0xB0 + ch) | 7u << 8 | uint32_t(level) << 16);
    for (int32_t i = 0; i < song->eventcount; i++) {
      // Volume events are found in converted, while the changed level is written to events, the
      // copy that is played.
      const uint32_t w = I_SongEventWord(song->converted, i, 2);
      if ((w >> 24) != MEVT_SHORTMSG || (w & 0xF0) != 0xB0 || ((w >> 8) & 0xFF) != 7) continue;
      uint8_t* p = song->events.data() + size_t(i) * MUS_EVENTBYTES + 8;
      Put32(p, (w & ~0x7F0000u) | uint32_t(level) << 16);
    }
  } else if (musstream && (muscaps.support & MIDICAPS_VOLUME)) {
    // The same level fills both 16-bit halves, left and right; volume 15 gives 15 * 65535 / 16 =
    // 61439.
    const uint32_t a = uint32_t(v < 0 ? 0 : v) * 65535 / 16;
    if (int r = I_MidiOutSetVolume(musstream, a * 65536 + a))
      I_Warning("I_SetMusicVolume(): midiOutSetVolume failed, return value = %d\r\n", r);
  } else if (musstream) {
    I_Warning("I_SetMusicVolume(): Midi device dos not support volume control\r\n");
  }
}

void I_StopMusic(song_t* song) {
  if (!song || !musstream) return;
  if (int r = I_MidiOutReset(musstream)) I_Warning("I_StopMusic(): midiOutReset failed, result = %d\r\n", r);
  musstarted = false;
  // The reset returned the queued headers; the stream stops where it is.
  I_MidiStreamStop(musstream);
  // Comes after the reset, since a header still queued can't be unprepared. Clearing them and the
  // position makes the next I_ProcessMusic start the song from its beginning.
  for (midihdr_t& h : song->headers) {
    if (h.data) {
      if (int r = I_MidiOutUnprepareHeader(musstream, &h))
        I_Warning("I_StopMusic(): midiOutUnprepareHeader failed, result = %d\r\n", r);
    }
    h.data = nullptr;
    h.flags.store(MHDR_DONE | MHDR_ISSTRM);
  }
  song->playposition = 0;
}

void I_SilenceMidiChannels(TMidiOut* out) {
  if (!out) return;
  for (uint32_t channel = 0; channel < 16; channel++) {
    I_MidiOutShortMsg(out, (0xB0u + channel) | 123u << 8);  // all notes off
    I_MidiOutShortMsg(out, (0xB0u + channel) | 120u << 8);  // all sound off
  }
}

void I_PauseSong() {
  if (!musstream) return;
  if (int r = I_MidiStreamPause(musstream)) I_Error("I_PauseSong(): midiStreamPause failed, return value = %d", r);
  // A paused stream sends no note-offs, so notes still sounding would otherwise hang until the
  // resume.
  I_SilenceMidiChannels(musstream);
}

void I_ResumeSong() {
  if (!musstream) return;
  // The stream keeps its place and its queued blocks through a pause, so play goes on from there.
  if (int r = I_MidiStreamRestart(musstream)) I_Error("I_ResumeSong(): midiStreamRestart failed, return value = %d", r);
}
