/*
 * Times several music players: each gets a tune held in memory, is set up outside the timed loop
 * and then fills one buffer per iteration, so frames rendered over CPU time give the speed. The
 * MIDI case pulls its audio through the shared mixer on a hand-stepped clock, which is installed
 * before output starts and removed at the end. The last case converts a score instead of rendering
 * and reports time per conversion.
 */
#include <benchmark/benchmark.h>

#include "bench_iterations.h"

#include <mikmod.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_audioclock.h"
#include "platform/i_mixer.h"
#include "sound/i_midifile.h"
#include "sound/i_music.h"
#include "zs_content.h"

#include "sound/i_mod.h"
#include "sound/i_modreplay.h"
#include "sound/s3m_engine.h"
#include "support/modules.h"

// Every benchmark reports "audio_s" as a rate: seconds of audio rendered
// per CPU second (the real-time factor).

namespace {

// About 0.34 s at 48000 Hz. A frame is a left and a right 16-bit sample, so a buffer needs 4
// bytes, or two int16_t, per frame.
constexpr int FRAMES = 16384;  // one wave buffer of the players

}  // namespace

static void BM_S3mEngine(benchmark::State& state) {
  std::vector<uint8_t> image = testsupport::S3mTune().data;
  S3M_t ctx;
  S3M_Init(&ctx, 48000);
  S3M_Load(&ctx, image.data(), uint32_t(image.size()));
  std::vector<uint8_t> out(FRAMES * 4);
  for (auto _ : state) {
    // The tune can end during a long run; restarting it keeps later iterations from timing an
    // ended song.
    if (!ctx.playing) S3M_Start(&ctx);
    S3M_Render(out.data(), uint32_t(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s"] = benchmark::Counter(double(state.iterations()) * FRAMES / 48000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_S3mEngine);

static void BM_ModReplay(benchmark::State& state) {
  std::vector<uint8_t> module = testsupport::ModTune(int(state.range(0))).data;
  TModMusicPlayer replay;
  if (replay.InitReplay(module.data(), module.size(), 48000) != 0) {
    state.SkipWithError("module not accepted");
    return;
  }
  TModBufferFiller filler(replay);
  std::vector<int16_t> out(FRAMES * 2);
  for (auto _ : state) {
    filler.FillBuffer(out.data(), FRAMES, 65535);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s"] = benchmark::Counter(double(state.iterations()) * FRAMES / 48000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModReplay)->Arg(4)->Arg(32);

// The module library (no-sound driver) rendering an XM module.
static void BM_Libmikmod(benchmark::State& state) {
  // The library keeps its drivers and loaders in lists: registered twice,
  // they would loop.
  static bool registered = false;
  // The benchmark library may call this function several times while it settles the iteration
  // count, so the flag has to outlive one call.
  if (!registered) {
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterAllLoaders();
    registered = true;
  }
  // MikMod_Init reads both settings, so they come before it.
  md_mixfreq = 48000;
  md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
  if (MikMod_Init("")) {
    state.SkipWithError("the module library does not start");
    return;
  }
  const std::vector<uint8_t> xm = testsupport::XmTune().data;
  MODULE* m = Player_LoadMem(reinterpret_cast<const char*>(xm.data()), int(xm.size()), 64, 0);
  if (!m) {
    MikMod_Exit();
    state.SkipWithError("module not loaded");
    return;
  }
  // Without wrapping, the module would stop at its end and the remaining iterations would time
  // silence.
  m->wrap = 1;
  Player_Start(m);
  std::vector<int16_t> out(FRAMES * 2);
  for (auto _ : state) {
    VC_WriteBytes(reinterpret_cast<SBYTE*>(out.data()), FRAMES * 4);
    benchmark::DoNotOptimize(out.data());
  }
  Player_Stop();
  Player_Free(m);
  MikMod_Exit();
  state.counters["audio_s"] = benchmark::Counter(double(state.iterations()) * FRAMES / 48000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libmikmod);

namespace {

// The sample data set's theme: a MIDI file the music converter wrote.
std::vector<uint8_t> SampleTheme() {
  samplelumps_t lumps;
  ZS_AddMusic(lumps);
  for (const zorvlump_t& l : lumps)
    if (l.name == "D_E1M1") return l.data;
  return {};
}

}  // namespace

// The standard MIDI file player on the synthesizer, the stream's clock
// stepped with the mixer; with 32 looping sound voices beside it for the
// whole mixer (argument 1).
static void BM_MidiMusicMixer(benchmark::State& state) {
  TVirtualClock clock(1000);
  I_SetAudioClock(&clock);
  I_AudioStartOutput(audiooutput_t::manual);
  const std::vector<uint8_t> theme = SampleTheme();
  I_InitMidi();
  I_PlayMidi(theme.data(), int32_t(theme.size()), "D_E1M1");
  if (!I_MidiPlayer()) {
    state.SkipWithError("no synthesizer (soundfont missing?)");
    I_SetAudioClock(nullptr);
    return;
  }
  I_SetMidiVolume(15);
  std::vector<std::unique_ptr<TMixerVoice>> voices;
  if (state.range(0)) {
    const pcmformat_t f{11025, 8, 1};
    for (int i = 0; i < 32; i++) {
      auto v = I_Mixer().CreateVoice(f, 11025);
      uint8_t* p = v->Lock(0, v->SizeBytes());
      // Unsigned 8-bit samples around 128, from 68 to 188. The step grows with i, so the pitches
      // differ: about 88 Hz for voice 0, 632 Hz for voice 31.
      for (uint32_t k = 0; k < v->SizeBytes(); k++) p[k] = uint8_t(128 + 60 * std::sin(k * (0.05 + 0.01 * i)));
      v->Unlock();
      v->SetVolume(-300);
      v->Play(true);
      voices.push_back(std::move(v));
    }
  }
  std::vector<int16_t> out(2 * 480);
  for (auto _ : state) {
    // Keep this in step with the render size: 480 frames at 48000 Hz last 10 ms, which is 10,000
    // microseconds.
    clock.Advance(10000);
    I_Mixer().Render(out.data(), 480);
    benchmark::DoNotOptimize(out.data());
  }
  voices.clear();
  I_ShutDownMidi();
  I_AudioStopOutput();
  // The clock is a local object, so the global pointer to it must be cleared before it is
  // destroyed.
  I_SetAudioClock(nullptr);
  state.counters["audio_s"] = benchmark::Counter(double(state.iterations()) * 480 / 48000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MidiMusicMixer)->Arg(0)->Arg(1)->Iterations(BenchIterations(3000));

// MUS to stream events: a score of 10,000 events.
static void BM_MusToMidi(benchmark::State& state) {
  testsupport::Bytes score;
  for (int i = 0; i < 5000; i++) {
    // Play note: the top bit of the first byte announces a delay after the event, the top bit of
    // the note byte a volume. For i = 9 the bytes are 0x99, 0xB1, 73, 3: channel 9, note 49,
    // volume 73, 3 tics until its release below.
    score.u8(uint8_t(0x90 | (i % 16))).u8(uint8_t(0x80 | (40 + i % 40))).u8(uint8_t(64 + i % 60)).u8(uint8_t(i % 7 + 1));
    score.u8(uint8_t(0x00 | (i % 16))).u8(uint8_t(40 + i % 40));
  }
  // Score end, without which a reader would run past the last event.
  score.u8(0x60);
  const testsupport::Bytes lump = testsupport::MusLump(score);
  for (auto _ : state) {
    song_t song;
    I_MusToMidi(lump.data.data(), int32_t(lump.size()), song);
    benchmark::DoNotOptimize(song.converted.data());
  }
  // Rate and invert together give seconds per iteration: 1,000 conversions in 2 s show as 0.002.
  state.counters["per_10000_events"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MusToMidi);
