#include <benchmark/benchmark.h>

#include <vector>

#include "sound/i_mod.h"
#include "sound/i_modreplay.h"
#include "sound/s3m_engine.h"
#include "support/modules.h"

// Every benchmark reports "audio_s" as a rate: seconds of audio rendered
// per CPU second (the real-time factor).

namespace {

constexpr int FRAMES = 16384;  // one wave buffer of the players

}  // namespace

static void BM_S3mEngine(benchmark::State& state) {
  std::vector<uint8_t> image = testsupport::S3mTune().data;
  S3M_t ctx;
  S3M_Init(&ctx, 48000);
  S3M_Load(&ctx, image.data(), uint32_t(image.size()));
  std::vector<uint8_t> out(FRAMES * 4);
  for (auto _ : state) {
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
