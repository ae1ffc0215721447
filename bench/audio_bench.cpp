#include <benchmark/benchmark.h>

#include "bench_iterations.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_midi.h"
#include "platform/i_mixer.h"

// Both benchmarks report "audio_s" as a rate: seconds of audio rendered per
// CPU second (the real-time factor).

namespace {

constexpr int BLOCK = 480;  // 10 ms

void FillTone(TMixerVoice& v, double hz) {
  const pcmformat_t& f = v.Format();
  uint8_t* p = v.Lock(0, v.SizeBytes());
  uint32_t frames = v.SizeBytes() / uint32_t(f.BlockAlign());
  for (uint32_t i = 0; i < frames; i++) {
    double s = std::sin(2 * M_PI * hz * i / f.rate) * 0.3;
    for (int c = 0; c < f.channels; c++) {
      if (f.bits == 8) {
        p[i * uint32_t(f.BlockAlign()) + uint32_t(c)] = uint8_t(128 + std::lrint(s * 127));
      } else {
        int16_t v16 = int16_t(std::lrint(s * 32767));
        uint8_t* q = p + i * uint32_t(f.BlockAlign()) + uint32_t(c) * 2;
        q[0] = uint8_t(uint16_t(v16));
        q[1] = uint8_t(uint16_t(v16) >> 8);
      }
    }
  }
  v.Unlock();
}

}  // namespace

// The sound-effect load at its worst: 32 looping voices of the three source
// rates the game's sounds use, each with its own volume and pan.
static void BM_Mixer32Voices(benchmark::State& state) {
  TMixer m;
  std::vector<std::unique_ptr<TMixerVoice>> voices;
  const pcmformat_t formats[] = {{11025, 8, 1}, {22050, 16, 1}, {44100, 16, 2}};
  for (int i = 0; i < 32; i++) {
    const pcmformat_t& f = formats[i % 3];
    auto v = m.CreateVoice(f, uint32_t(f.rate / 2 * f.BlockAlign()));
    FillTone(*v, 220.0 + 30 * i);
    v->SetVolume(-100 * (i % 10));
    v->SetPan(-3000 + 200 * i);
    v->Play(true);
    voices.push_back(std::move(v));
  }
  std::vector<int16_t> out(2 * BLOCK);
  for (auto _ : state) {
    m.Render(out.data(), BLOCK);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s"] =
      benchmark::Counter(double(state.iterations()) * BLOCK / I_MIXRATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer32Voices);

// The synthesizer playing a dense General MIDI score: all 16 channels busy,
// a chord of three notes on each melodic channel every 120 ms, drums on
// channel 9 every 60 ms, pitch bends and controller sweeps between.
static void BM_FluidSynthDense(benchmark::State& state) {
  I_AudioStartOutput(audiooutput_t::manual);
  TMidiOut* h = nullptr;
  if (I_MidiOutOpen(&h, MIDI_MAPPER) != MMSYSERR_NOERROR) {
    state.SkipWithError("no synthesizer (soundfont missing?)");
    return;
  }
  for (uint32_t ch = 0; ch < 16; ch++) I_MidiOutShortMsg(h, 0xC0 | ch | (ch * 8 + 1) << 8);
  TMixer& m = I_Mixer();
  std::vector<int16_t> out(2 * BLOCK);
  uint64_t block = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (block % 12 == 0) {
      for (uint32_t ch = 0; ch < 16; ch++) {
        if (ch == 9) continue;
        uint32_t root = 40 + (block / 12 + ch * 5) % 36;
        for (uint32_t k : {0u, 4u, 7u}) {
          I_MidiOutShortMsg(h, 0x80 | ch | (root - 12 + k) << 8);  // the chord before
          I_MidiOutShortMsg(h, 0x90 | ch | (root + k) << 8 | 90u << 16);
        }
      }
    }
    if (block % 6 == 0) {
      for (uint32_t n : {36u, 38u, 42u}) I_MidiOutShortMsg(h, 0x99 | n << 8 | 110u << 16);
    }
    uint32_t bend = 8192 + uint32_t(2000 * std::sin(double(block) / 10));
    I_MidiOutShortMsg(h, 0xE0 | uint32_t(block % 16) | (bend & 0x7F) << 8 | (bend >> 7) << 16);
    I_MidiOutShortMsg(h, 0xB0 | uint32_t(block % 16) | 1u << 8 | uint32_t(block % 128) << 16);
    block++;
    state.ResumeTiming();
    m.Render(out.data(), BLOCK);
    benchmark::DoNotOptimize(out.data());
  }
  I_MidiOutReset(h);
  I_MidiOutClose(h);
  I_AudioStopOutput();
  state.counters["audio_s"] =
      benchmark::Counter(double(state.iterations()) * BLOCK / I_MIXRATE, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FluidSynthDense)->Iterations(BenchIterations(3000));
