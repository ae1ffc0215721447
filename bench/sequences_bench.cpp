// The animation players and the wipe: one wipe step at 1920 x 1080 on the
// worker pool against the serial one; ANM frame requests over a 100-frame
// file, decoding from the first record each time against continuing from
// the frame decoded last (the same pixels); FLC frames decoded per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "game/anm_lib.h"
#include "game/flc_lib.h"
#include "game/zorv_wipe.h"
#include "support/animations.h"

namespace {

// Picture k: a gradient with a block that moves k pixels a frame and a
// band that changes colour.
std::vector<testsupport::Picture> Pictures(int n) {
  std::vector<testsupport::Picture> pics;
  for (int k = 0; k < n; k++) {
    testsupport::Picture p(testsupport::ANIM_PIXELS);
    for (int i = 0; i < testsupport::ANIM_PIXELS; i++) p[size_t(i)] = uint8_t((i % 320 + i / 320) / 4);
    for (int y = 60; y < 140; y++)
      for (int x = (3 * k) % 240; x < (3 * k) % 240 + 80; x++) p[size_t(y * 320 + x)] = uint8_t(200 + k % 50);
    for (int x = 0; x < 320; x++) p[size_t(190 * 320 + x)] = uint8_t(k);
    pics.push_back(p);
  }
  return pics;
}

void WipeStep(benchmark::State& state, bool pooled) {
  static bool pool = [] {
    MT_Init();
    return true;
  }();
  (void)pool;
  const size_t n = size_t(1920) * 1080;
  std::vector<uint32_t> a(n), b(n), frame(n);
  for (size_t i = 0; i < n; i++) {
    a[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    b[i] = uint32_t(i * 40503u) & 0xFFFFFF;
  }
  int32_t position = 0x10000;
  for (auto _ : state) {
    position = position <= WIPE_STEP ? 0x10000 : position - WIPE_STEP;
    Wipe_FadeScreen(frame.data(), a.data(), b.data(), int32_t(n), position, pooled);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
void BM_WipeStepSerial(benchmark::State& state) { WipeStep(state, false); }
void BM_WipeStepPooled(benchmark::State& state) { WipeStep(state, true); }
BENCHMARK(BM_WipeStepSerial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WipeStepPooled)->Unit(benchmark::kMillisecond);

// Frames 0..99 requested in order, as the intermission asks for them.
void AnmFrames(benchmark::State& state, bool continuing) {
  static const std::vector<unsigned char> file =
      testsupport::AnmFromPictures(testsupport::Palette(256, 0), Pictures(100)).data;
  std::vector<unsigned char> bytes = file;
  TAttachableMemoryStream stream;
  stream.Attach(bytes.data(), int32_t(bytes.size()));
  TANMFile anm(&stream, "bench.anm");
  anm.SetContinue(continuing);
  std::vector<uint8_t> out(ANM_PIXELS);
  for (auto _ : state) {
    for (int32_t k = 0; k < anm.FrameCount(); k++) anm.GetFrame(k, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * anm.FrameCount());
}
void BM_AnmFromFirstRecord(benchmark::State& state) { AnmFrames(state, false); }
void BM_AnmContinuing(benchmark::State& state) { AnmFrames(state, true); }
BENCHMARK(BM_AnmFromFirstRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnmContinuing)->Unit(benchmark::kMillisecond);

// Frames decoded and handed out as 32-bit pixels, as the intro shows them.
void BM_FlcFrames(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "zorv_sequences_bench.flc").string();
  {
    const auto bytes = testsupport::FlcFromPictures(testsupport::Palette(256, 0x102030), Pictures(100)).data;
    TFile f(path, fCreate);
    f.Write(bytes.data(), int32_t(bytes.size()));
  }
  TFLIFile player;
  player.SetFliFile(path);
  std::vector<uint32_t> out(FLI_PIXELS);
  for (auto _ : state) {
    player.NextFrame();
    player.GetFrame(player.framecounter, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_FlcFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
