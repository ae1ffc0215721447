// audiocheck: a manual check of the audio layers on a real sound device.
//
//   audiocheck [--midi FILE.mid] [--wav FILE] [--capture OUT.wav]
//              [--seconds N] [--null] [--soundfont FILE.sf2]
//
// Plays a standard MIDI file through the synthesizer (a MIDI stream on the
// default device) and a sound file through a sound-effect buffer of the
// mixer, both at once, and writes what the mixer produced to the capture
// file (default audiocheck.wav). Without --midi a short built-in tune plays,
// without --wav a built-in chime. --null renders without a device.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_soundbuffer.h"
#include "platform/i_midi.h"
#include "platform/i_mixer.h"

namespace {

// tick counts from the start of the song; StreamBuffer turns it into deltas. data stays empty
// except for a long event.
struct event_t {
  uint64_t tick;
  uint32_t word;              // stream event word
  std::vector<uint8_t> data;  // SysEx bytes (with 0xF0)
};

// Reads n bytes, highest first: 01 E0 gives 480. Nothing is checked against the size of b, so a
// caller must first know that at + n lies within it.
uint32_t Be(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v = v << 8 | b[at + size_t(i)];
  return v;
}

// Reads a standard MIDI file into time-ordered stream events. False (with a
// message) for a file that is not one; a damaged track ends where it breaks.
bool ReadMidiFile(const std::vector<uint8_t>& b, uint32_t& division, std::vector<event_t>& out) {
  if (b.size() < 14 || memcmp(b.data(), "MThd", 4) != 0 || Be(b, 4, 4) != 6) {
    fprintf(stderr, "audiocheck: not a standard MIDI file (no MThd header)\n");
    return false;
  }
  uint32_t tracks = Be(b, 10, 2);
  division = Be(b, 12, 2);
  // With bit 15 set the field counts SMPTE frames instead of ticks per beat, and the stream is
  // driven in ticks per beat, so that form is refused along with zero.
  if (division == 0 || division & 0x8000) {
    fprintf(stderr, "audiocheck: unsupported time division %u\n", division);
    return false;
  }
  size_t pos = 14;
  for (uint32_t t = 0; t < tracks && pos + 8 <= b.size(); t++) {
    if (memcmp(&b[pos], "MTrk", 4) != 0) {
      fprintf(stderr, "audiocheck: track %u has no MTrk header\n", t);
      break;
    }
    size_t len = Be(b, pos + 4, 4), at = pos + 8;
    // A length that runs past the file is cut to its end, which keeps the reads below inside b.
    // pos keeps the stated length, so the track loop then stops.
    size_t end = std::min(b.size(), at + len);
    pos = at + len;
    uint64_t tick = 0;
    uint8_t running = 0;
    // Variable-length number, seven bits a byte, the high bit asking for another: 81 48 gives 1 *
    // 128 + 72 = 200. False when the track ends inside it or a fourth byte still asks for more.
    auto vlq = [&](uint32_t& v) {
      v = 0;
      for (int i = 0; i < 4; i++) {
        if (at >= end) return false;
        uint8_t c = b[at++];
        v = v << 7 | (c & 0x7F);
        if (!(c & 0x80)) return true;
      }
      return false;
    };
    for (;;) {
      uint32_t delta;
      if (!vlq(delta) || at >= end) break;
      tick += delta;
      uint8_t st = b[at];
      // Running status: a byte below 0x80 is already data, so the last channel status applies
      // again and at stays put for the data to be read from it.
      if (st < 0x80) {
        if (!running) break;
        st = running;
      } else {
        at++;
      }
      if (st < 0xF0) {
        running = st;
        // Program change (0xC0) and channel pressure (0xD0) have one data byte, and the mask
        // catches both: 0xD5 & 0xE0 is 0xC0.
        size_t n = (st & 0xE0) == 0xC0 ? 1 : 2;
        if (at + n > end) break;
        // Status lowest, then the data bytes: 90 3C 64 becomes 0x00643C90.
        uint32_t w = st | uint32_t(b[at]) << 8 | (n == 2 ? uint32_t(b[at + 1]) << 16 : 0);
        at += n;
        out.push_back({tick, w, {}});
      } else if (st == 0xF0 || st == 0xF7) {
        uint32_t n;
        if (!vlq(n) || at + n > end) break;
        std::vector<uint8_t> d;
        // The file leaves 0xF0 out of the counted bytes, so it is put back here; what follows 0xF7
        // is taken as it stands.
        if (st == 0xF0) d.push_back(0xF0);
        d.insert(d.end(), b.begin() + long(at), b.begin() + long(at + n));
        at += n;
        out.push_back({tick, MEVT_F_LONG | uint32_t(d.size()), d});
      } else if (st == 0xFF) {
        if (at >= end) break;
        uint8_t type = b[at++];
        uint32_t n;
        if (!vlq(n) || at + n > end) break;
        // Of the meta events only tempo enters the stream, its value in the low 24 bits: 07 A1 20
        // is 500000 microseconds a beat.
        if (type == 0x51 && n == 3) out.push_back({tick, uint32_t(MEVT_TEMPO) << 24 | Be(b, at, 3), {}});
        at += n;
        if (type == 0x2F) break;
      } else {
        break;
      }
    }
  }
  // Stable, so events of one tick keep their order and a program change written before a note
  // stays ahead of it.
  std::stable_sort(out.begin(), out.end(),
                   [](const event_t& a, const event_t& c) { return a.tick < c.tick; });
  return true;
}

// Melody notes start every 48 ticks, half a beat, and are released after 44. Releases are pushed
// right behind their notes, ahead of their time, so only the sort makes the list fit for
// StreamBuffer.
std::vector<event_t> BuiltInTune(uint32_t& division) {
  division = 96;
  std::vector<event_t> e;
  const uint32_t melody[] = {60, 64, 67, 72, 67, 64, 60, 55};
  e.push_back({0, 0xC0 | 11u << 8, {}});  // vibraphone
  e.push_back({0, 0xC1 | 32u << 8, {}});  // bass
  for (uint32_t i = 0; i < 8; i++) {
    uint64_t t = uint64_t(i) * 48;
    e.push_back({t, 0x90 | melody[i] << 8 | 100u << 16, {}});
    e.push_back({t + 44, 0x80 | melody[i] << 8, {}});
    if (i % 2 == 0) {
      e.push_back({t, 0x91 | 36u << 8 | 100u << 16, {}});
      e.push_back({t + 90, 0x81 | 36u << 8, {}});
    }
    e.push_back({t, 0x99 | (i % 2 ? 42u : 36u) << 8 | 90u << 16, {}});
  }
  e.push_back({192, uint32_t(MEVT_TEMPO) << 24 | 350000u, {}});  // faster second half
  std::stable_sort(e.begin(), e.end(),
                   [](const event_t& a, const event_t& c) { return a.tick < c.tick; });
  return e;
}

// Lays out each event as delta time, a zero word, the event word and any data. Events must be in
// time order, since a step back would wrap the unsigned delta: ticks 0, 44, 48 give 0, 44, 4.
std::vector<uint8_t> StreamBuffer(const std::vector<event_t>& events) {
  std::vector<uint8_t> buf;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) buf.push_back(uint8_t(v >> (8 * i)));
  };
  uint64_t last = 0;
  for (const event_t& e : events) {
    word(uint32_t(e.tick - last));
    last = e.tick;
    word(0);
    word(e.word);
    buf.insert(buf.end(), e.data.begin(), e.data.end());
    while (buf.size() % 4) buf.push_back(0);
  }
  return buf;
}

// Atomic because the MIDI callback may set it on another thread while the loop in main polls it.
std::atomic<bool> midiDone{false};

void MidiCallback(TMidiOut*, int msg, void*, uintptr_t, uintptr_t) {
  if (msg == MOM_DONE) midiDone = true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
  fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string midiPath, wavPath, capture = "audiocheck.wav";
  double seconds = 0;
  bool null = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i], v;
    auto next = [&](std::string& to) {
      if (i + 1 >= argc) {
        fprintf(stderr, "audiocheck: %s needs a value\n", a.c_str());
        exit(2);
      }
      to = argv[++i];
    };
    if (a == "--midi") next(midiPath);
    else if (a == "--wav") next(wavPath);
    else if (a == "--capture") next(capture);
    else if (a == "--soundfont") next(midi_soundfont);
    else if (a == "--seconds") { next(v); seconds = atof(v.c_str()); }
    else if (a == "--null") null = true;
    else {
      fprintf(stderr, "usage: audiocheck [--midi F] [--wav F] [--capture F] [--seconds N] "
                      "[--null] [--soundfont F]\n");
      return 2;
    }
  }

  // --null short-circuits the device start. A failed start falls back to the null output, so the
  // capture can be made on a machine without sound.
  if (null || !I_AudioStartOutput(audiooutput_t::device)) {
    if (!null)
      fprintf(stderr, "audiocheck: no sound device (%s); rendering without one\n",
              I_AudioLastError().c_str());
    I_AudioStartOutput(audiooutput_t::null);
  }
  if (!I_Mixer().StartCapture(capture))
    fprintf(stderr, "audiocheck: cannot write %s\n", capture.c_str());

  // The sound effect.
  std::vector<int16_t> pcm;
  int rate = 22050, channels = 1;
  if (!wavPath.empty()) {
    SF_INFO info{};
    SNDFILE* f = sf_open(wavPath.c_str(), SFM_READ, &info);
    if (!f) {
      fprintf(stderr, "audiocheck: %s: %s\n", wavPath.c_str(), sf_strerror(nullptr));
      return 1;
    }
    if (info.channels > 2 || info.frames <= 0) {
      fprintf(stderr, "audiocheck: %s: %d channels, %lld frames; 1 or 2 channels play\n",
              wavPath.c_str(), info.channels, (long long)info.frames);
      sf_close(f);
      return 1;
    }
    pcm.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(f, pcm.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    channels = info.channels;
  } else {
    pcm.resize(size_t(rate));  // one second of a fading chime
    for (size_t i = 0; i < pcm.size(); i++)
      pcm[i] = int16_t(9000 * std::sin(2 * M_PI * 880.0 * double(i) / rate) *
                       std::exp(-3.0 * double(i) / rate));
  }
  TSoundDevice* ds = nullptr;
  I_SoundDeviceCreate(&ds);
  waveformatex_t fmt{WAVE_FORMAT_PCM, uint16_t(channels), uint32_t(rate),
                     uint32_t(rate * channels * 2), uint16_t(channels * 2), 16, 0};
  TSoundBuffer* sfx = nullptr;
  const uint32_t bytes = uint32_t(pcm.size() * 2);
  int r = ds->CreateSoundBuffer(
      {DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, bytes, &fmt}, &sfx);
  if (r != I_DS_OK) {
    fprintf(stderr, "audiocheck: the sound buffer was refused (%d)\n", r);
    return 1;
  }
  void *p1, *p2;
  uint32_t n1, n2;
  sfx->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
  memcpy(p1, pcm.data(), n1);
  sfx->Unlock(p1, n1, p2, n2);
  sfx->SetPan(-1171);
  sfx->Play(0);

  // The music.
  uint32_t division = 96;
  std::vector<event_t> events;
  if (!midiPath.empty()) {
    std::vector<uint8_t> file;
    if (!ReadWholeFile(midiPath, file)) {
      fprintf(stderr, "audiocheck: cannot read %s\n", midiPath.c_str());
      return 1;
    }
    if (!ReadMidiFile(file, division, events)) return 1;
  } else {
    events = BuiltInTune(division);
  }
  std::vector<uint8_t> stream = StreamBuffer(events);
  TMidiOut* h = nullptr;
  midihdr_t hdr;
  r = I_MidiStreamOpen(&h, MIDI_MAPPER, MidiCallback, nullptr);
  if (r != MMSYSERR_NOERROR || stream.empty()) {
    if (r != MMSYSERR_NOERROR)
      fprintf(stderr, "audiocheck: no MIDI device: %s (soundfont %s)\n",
              I_MidiOutGetErrorText(r).c_str(), midi_soundfont.c_str());
    // No buffer was queued, so no callback will come; without this the loop below would wait for
    // ever unless --seconds is given.
    midiDone = true;
  } else {
    I_MidiStreamProperty(h, &division, MIDIPROP_SET | MIDIPROP_TIMEDIV);
    // The header only points into stream, which must stay alive and unresized until the header is
    // unprepared.
    hdr.data = stream.data();
    hdr.bufferlength = hdr.bytesrecorded = uint32_t(stream.size());
    I_MidiOutPrepareHeader(h, &hdr);
    I_MidiStreamOut(h, &hdr);
    I_MidiStreamRestart(h);
  }
  printf("audiocheck: %zu MIDI events, sound %d Hz %d channel(s), output %s\n", events.size(),
         rate, channels, I_AudioOutput() == audiooutput_t::device ? "device" : "null");

  auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string fatal;
    if (I_AudioTakeFatal(fatal)) fprintf(stderr, "audiocheck: audio thread: %s\n", fatal.c_str());
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint32_t status = 0;
    sfx->GetStatus(&status);
    bool busy = !midiDone || (status & DSBSTATUS_PLAYING);
    // With --seconds the time alone decides, even if something still plays. Otherwise the song and
    // the effect must both have ended and 1.5 s passed.
    if (seconds > 0 ? t >= seconds : (!busy && t > 1.5)) break;
  }
  // h is still null when the open failed. The reset makes the stream give up a buffer it still
  // holds, as when --seconds cuts the song short.
  if (h) {
    I_MidiOutReset(h);
    I_MidiStreamSync(h);
    I_MidiOutUnprepareHeader(h, &hdr);
    I_MidiStreamClose(h);
  }
  sfx->Release();
  ds->Release();
  // Output stops before the capture, so no further sound is mixed while the file is being closed.
  I_AudioStopOutput();
  I_Mixer().StopCapture();
  printf("audiocheck: %.2f s mixed, written to %s\n",
         double(I_Mixer().FramesRendered()) / I_MIXRATE, capture.c_str());
  return 0;
}
