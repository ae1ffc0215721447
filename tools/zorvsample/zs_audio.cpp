// Synthesised sounds (8-bit mono WAV at 11025 Hz) and the composed music
// track (a standard MIDI file written by the music converter's writer).
#include <cmath>
#include <numbers>

#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_lib.h"
#include "zs_content.h"
#include "zs_image.h"

namespace {

constexpr int32_t RATE = 11025;

void Put16(std::vector<uint8_t>& v, int32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, int32_t(x & 0xFFFF));
  Put16(v, int32_t(x >> 16));
}

void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(tag[i]));  // a range insert here warns falsely in GCC 12
}

std::vector<uint8_t> Wav(const std::vector<double>& samples) {
  std::vector<uint8_t> v;
  PutTag(v, "RIFF");
  Put32(v, uint32_t(36 + samples.size()));
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  Put32(v, 16);
  Put16(v, 1);  // PCM
  Put16(v, 1);  // mono
  Put32(v, RATE);
  Put32(v, RATE);
  Put16(v, 1);
  Put16(v, 8);
  PutTag(v, "data");
  Put32(v, uint32_t(samples.size()));
  for (const double s : samples) {
    const double c = s < -1 ? -1 : s > 1 ? 1 : s;
    v.push_back(uint8_t(std::lrint(128 + c * 120)));
  }
  if (samples.size() % 2) v.push_back(128);
  return v;
}

// A tone gliding from f1 to f2 Hz with a fading envelope, mixed with noise.
std::vector<double> Sweep(double seconds, double f1, double f2, double noise, uint32_t seed, double square = 0) {
  TSampleRandom rnd(seed);
  const int32_t n = int32_t(seconds * RATE);
  std::vector<double> out(static_cast<size_t>(n), 0.0);
  double phase = 0;
  for (int32_t i = 0; i < n; i++) {
    const double t = double(i) / n;
    phase += (f1 + (f2 - f1) * t) / RATE;
    double tone = std::sin(2 * std::numbers::pi * phase);
    if (square > 0) tone = (1 - square) * tone + square * (tone >= 0 ? 1 : -1);
    const double hiss = double(rnd.Below(2001) - 1000) / 1000;
    const double envelope = std::min(1.0, t * 40) * (1 - t) * (1 - t);
    out[size_t(i)] = 0.8 * envelope * ((1 - noise) * tone + noise * hiss);
  }
  return out;
}

std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

void ZS_AddSounds(samplelumps_t& out) {
  struct sound_t {
    const char* name;
    std::vector<double> samples;
  };
  const sound_t sounds[] = {
      {"SWON", Sweep(0.12, 900, 700, 0.1, 1, 0.6)},                                     // menu and switches
      {"TELEPORT", Sweep(0.9, 200, 1400, 0.3, 2)},                                      // teleport, quit
      {"ITEMUP", Concat(Sweep(0.08, 1200, 1200, 0, 3), Sweep(0.1, 1600, 1600, 0, 4))},  // pick-ups
      {"PSTART", Sweep(0.4, 120, 60, 0.5, 5)},                                          // platform start
      {"DROPEN", Sweep(0.6, 80, 140, 0.6, 6)},                                          // door
      {"GUN1SHT", Sweep(0.25, 300, 60, 0.8, 7)},                                        // pistol
      {"ROLEHURT", Sweep(0.3, 400, 250, 0.2, 8, 0.3)},                                  // player pain
      {"ROLEDTH", Sweep(0.9, 350, 90, 0.2, 9, 0.3)},                                    // player death
      {"MOUSAPP", Sweep(0.5, 600, 900, 0.1, 10, 0.5)},                                  // drone sees
      {"MOUSATT", Sweep(0.3, 1000, 300, 0.4, 11)},                                      // drone fires
      {"MOUSHURT", Sweep(0.2, 700, 500, 0.3, 12)},                                      // drone pain
      {"MOUSDTH", Sweep(0.8, 800, 80, 0.7, 13)},                                        // drone dies
      {"MECHAPP", Sweep(0.5, 150, 220, 0.4, 14, 0.7)},                                  // crawler sees
      {"MECHATT", Sweep(0.25, 260, 180, 0.5, 15, 0.7)},                                 // crawler bites
      {"MECHHURT", Sweep(0.2, 240, 160, 0.4, 16, 0.7)},                                 // crawler pain
      {"MECHDTH", Sweep(0.9, 200, 40, 0.6, 17, 0.7)},                                   // crawler dies
      {"STNMOV", Sweep(0.15, 70, 60, 0.7, 18, 0.4)},                                    // stairs, floors, lifts
      {"NOWAY", Sweep(0.2, 180, 120, 0.3, 19, 0.5)},                                    // use on a plain wall
      {"OOF", Sweep(0.25, 220, 110, 0.2, 20, 0.3)},                                     // locked door, landing
  };
  for (const sound_t& s : sounds) ZS_AddLump(out, s.name, Wav(s.samples));
}

namespace {

// A minor theme over a bass line and a steady drum, 96 ticks a beat, at
// `tempo` microseconds a beat and moved by `shift` semitones.
std::vector<uint8_t> Theme(const char* title, uint64_t tempo, int32_t shift) {
  XMI_Init();
  Tracks.clear();
  SongProperties.Clear();
  XMI_SetPropInt("MIDIType", 1);
  XMI_SetPropInt("Division", 96);
  auto meta = [](uint64_t ticks, uint8_t type, uint64_t value, const std::string& text = "") {
    Command c;
    c.Ticks = ticks;
    c.Status = 0xFF;
    c.Data1 = type;
    c.Value = value;
    c.Text = text;
    return c;
  };
  auto event = [](uint64_t ticks, uint8_t status, uint8_t d1, uint8_t d2) {
    Command c;
    c.Ticks = ticks;
    c.Status = status;
    c.Data1 = d1;
    c.Data2 = d2;
    return c;
  };
  Chunk conductor;
  conductor.Commands.push_back(meta(0, 0x03, 0, title));
  conductor.Commands.push_back(meta(0, 0x51, tempo));
  conductor.Commands.push_back(meta(0, 0x2F, 0));
  Tracks.push_back(conductor);

  // Notes of each voice: (key, beats), key 0 a rest.
  struct note_t {
    uint8_t key;
    int32_t beats;
  };
  const std::vector<note_t> melody = {{69, 2}, {72, 1}, {71, 1}, {69, 2}, {64, 2}, {65, 1}, {67, 1},
                                      {69, 2}, {67, 1}, {65, 1}, {64, 4}, {69, 2}, {72, 1}, {76, 1},
                                      {74, 2}, {72, 1}, {71, 1}, {72, 2}, {71, 1}, {67, 1}, {69, 4}};
  const std::vector<note_t> bass = {{45, 4}, {41, 4}, {43, 4}, {40, 4}, {45, 4}, {41, 4}, {43, 4}, {45, 4}};
  auto voice = [&](uint8_t channel, uint8_t program, const std::vector<note_t>& notes, uint8_t velocity) {
    Chunk t;
    t.Commands.push_back(event(0, uint8_t(0xC0 | channel), program, 0));
    uint64_t wait = 0;
    for (const note_t& n : notes) {
      if (n.key == 0) {
        wait += uint64_t(n.beats) * 96;
        continue;
      }
      const uint8_t key = channel == 9 ? n.key : uint8_t(n.key + shift);
      t.Commands.push_back(event(wait, uint8_t(0x90 | channel), key, velocity));
      t.Commands.push_back(event(uint64_t(n.beats) * 96 - 8, uint8_t(0x80 | channel), key, 0));
      wait = 8;
    }
    t.Commands.push_back(meta(wait, 0x2F, 0));
    Tracks.push_back(t);
  };
  voice(0, 48, melody, 90);  // strings
  voice(1, 33, bass, 100);   // bass
  std::vector<note_t> drums;
  for (int32_t i = 0; i < 32; i++) drums.push_back({uint8_t(i % 4 == 0 ? 36 : i % 2 ? 42 : 38), 1});
  voice(9, 0, drums, 70);

  TXMIMemStream s;
  XMI_Current()->WriteMIDI(s);
  XMI_ShutDown();
  Tracks.clear();
  SongProperties.Clear();
  return s.Bytes();
}

// The intro's music: the theme a little slower and lower for its first
// film, and under the name of the fifth map's music for the two after it.
void ZS_AddIntroMusic(samplelumps_t& out) {
  const std::vector<uint8_t> intro = Theme("Zorv3D sample intro", 700000, -2);
  ZS_AddLump(out, "D_INTROA", intro);
  ZS_AddLump(out, "D_E1M5", intro);
}

}  // namespace

void ZS_AddMusic(samplelumps_t& out) {
  // The title music and the three levels' music share the theme at 100
  // beats a minute; the intermission plays it faster and higher, the finale
  // slower and lower.
  const std::vector<uint8_t> theme = Theme("Zorv3D sample theme", 600000, 0);
  ZS_AddMarker(out, "M_START");
  for (const char* name : {"D_INTRO", "D_E1M1", "D_E1M2", "D_E1M3"}) ZS_AddLump(out, name, theme);
  ZS_AddLump(out, "D_INTER", Theme("Zorv3D sample intermission", 450000, 5));
  ZS_AddLump(out, "D_VICTOR", Theme("Zorv3D sample finale", 800000, -5));
  ZS_AddIntroMusic(out);
  ZS_AddMarker(out, "M_END");
}
