// The 32-bit floors and ceilings: each span loop (size and scale, lit or
// grey, plain or rippled) against its per-pixel reference and against a
// plain 32-bit fill of the same pixels, over a 320 x 200 view; the queued
// flush of a 1920 x 1080 view by 2 to 16 jobs against the serial flush; the
// flat cache's hit and its miss with the 8-fold upscaling; and the heap
// allocations of a steady-state frame of queued spans.
#include "bench_allocations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "renderer/drawers32/r_flatcache32.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/drawers32/r_span32.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_stages.h"
#include "support/drawers.h"
#include "support/renderer.h"
#include "support/tempdir.h"

namespace {

namespace ref = testsupport::drawerref;

struct shape_t {
  const char* name;
  int32_t size, scale;
};
const shape_t shapes[] = {{"64", 0, 0},   {"64x2", 0, 1}, {"64x4", 0, 2}, {"64x8", 0, 3},
                          {"128", 1, 0},  {"256", 2, 0},  {"512", 3, 0},  {"4096", 6, 0}};
enum kind_t { K_DRAWER, K_REFERENCE, K_FILL };
const char* const kindnames[] = {"drawer", "reference", "fill"};

const std::vector<uint32_t>& BigFlat() {
  static const std::vector<uint32_t> f = [] {
    std::vector<uint32_t> t(size_t(4096) * 4096);
    for (size_t i = 0; i < t.size(); i++) t[i] = uint32_t(i * 2654435761u) >> 8;
    return t;
  }();
  return f;
}

// One view of spans: every row from column 0 to 319, a perspective-like
// step of about one texel a pixel.
void BM_Span32(benchmark::State& state) {
  const shape_t& sh = shapes[state.range(0)];
  const bool grey = state.range(1) != 0, ripple = state.range(2) != 0;
  const kind_t kind = kind_t(state.range(3));
  testsupport::DrawerFrame frame(320, 200);
  R_InitRippleEffects();
  ds_source32 = BigFlat().data();
  ds_size = sh.size, ds_lumpsizecode = uint8_t(sh.scale);
  ds_light32 = grey ? -1 : 0xC000, ds_fog = false;
  ds_ripple = ripple ? R_RippleRow(5) : nullptr;
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int32_t y = 0; y < 200; y++) {
      ds_y = y, ds_x1 = 0, ds_x2 = 319;
      ds_xfrac = y * 0x13579, ds_yfrac = y * 0x24680;
      ds_xstep = 0xF000 + y * 16, ds_ystep = 0x3000 - y * 8;
      if (kind == K_FILL)
        std::fill(ylookup32[y], ylookup32[y] + 320, uint32_t(y));
      else if (kind == K_REFERENCE)
        ref::Span32(ripple);
      else
        ripple ? R_DrawSpanRipple32() : R_DrawSpan32();
    }
    pixels += 320 * 200;
    benchmark::DoNotOptimize(frame.p32(5, 5));
  }
  ds_ripple = nullptr;
  state.counters["Mpixel/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(sh.name) + (grey ? " grey" : " lit") + (ripple ? " rippled " : " plain ") +
                 kindnames[kind]);
}

void SpanCases(benchmark::internal::Benchmark* b) {
  for (int64_t s = 0; s < int64_t(std::size(shapes)); s++)
    for (int64_t g = 0; g < 2; g++)
      for (int64_t r = 0; r < 2; r++)
        for (int64_t k = 0; k < 3; k++) b->Args({s, g, r, k});
}
BENCHMARK(BM_Span32)->Apply(SpanCases);

// Queues the spans of a 1920 x 1080 view: every row in segments of 1 to 96
// pixels, as planes leave them.
void QueueView(const std::vector<uint32_t>& flat) {
  uint32_t seed = 7;
  for (int32_t y = 0; y < 1080; y++)
    for (int32_t x = 0; x < 1920;) {
      seed = seed * 1664525u + 1013904223u;
      const int32_t w = 1 + int32_t(seed >> 25) % 96;
      ds_y = y, ds_x1 = x, ds_x2 = std::min(x + w - 1, 1919);
      ds_xfrac = fixed_t(seed), ds_yfrac = fixed_t(seed * 3), ds_xstep = 0xC000, ds_ystep = 0x2000;
      ds_source32 = flat.data(), ds_size = 0, ds_lumpsizecode = 1, ds_light32 = 0xA000, ds_fog = false;
      ds_ripple = nullptr;
      R_QueueSpan32();
      x += w;
    }
}

// jobs 1: the serial flush.
void BM_QueuedFlush(benchmark::State& state) {
  const int32_t jobs = int32_t(state.range(0));
  const bool rows = state.range(1) != 0;
  const int32_t savedcpus = numcpus;
  numcpus = 16;
  MT_Init();
  numcpus = jobs;
  testsupport::DrawerFrame frame(1920, 1080);
  std::vector<uint32_t> flat(16384);
  for (size_t i = 0; i < flat.size(); i++) flat[i] = uint32_t(i * 40503u);
  R_InitFlatsCache32();
  queuedspanfunc = R_DrawQueuedSpan32;
  const auto flush = [&] {
    if (jobs == 1)
      R_FlushFlatSpans32();
    else if (rows)
      R_RenderMultiThreadFlatsByRows32();
    else
      R_RenderMultiThreadFlats32();
  };
  // The first frame grows the queue; the frames timed reuse it.
  QueueView(flat);
  flush();
  const int64_t before = allocations.load();
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QueueView(flat);
    state.ResumeTiming();
    flush();
    frames++;
    benchmark::DoNotOptimize(frame.p32(5, 5));
  }
  if (kCountsAllocations && frames > 0)
    state.counters["allocs/frame"] = double(allocations.load() - before) / double(frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.SetLabel(jobs == 1 ? "serial" : std::to_string(jobs) + (rows ? " jobs by rows" : " jobs by ranges"));
  R_ShutDownFlatsCache32();
  MT_ShutDown();
  numcpus = savedcpus;
}
BENCHMARK(BM_QueuedFlush)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({16, 0})
    ->Args({4, 1})
    ->Args({16, 1})
    ->UseRealTime();

// A 64 x 64 flat: the lookup of a current entry, and a rebuild with the
// 8-fold upscaling of detail level 5 with extreme filtering.
void BM_CacheFlat32(benchmark::State& state) {
  const bool miss = state.range(0) != 0;
  testsupport::TempDir dir;
  testsupport::LumpEnv env(dir);
  testsupport::LumpList lumps;
  for (const auto& l : testsupport::RendererLumps()) {
    if (l.first == "F_END") lumps.push_back({"BENCHF", std::string(4096, '\x55')});
    lumps.push_back(l);
  }
  env.Start(lumps);
  R_InitFlats();
  R_InitFlatGrowTables();
  R_InitCachedFlats32();
  const int32_t saveddetail = detaillevel;
  const bool savedextreme = extremeflatfiltering, savedexternal = useexternaltextures;
  detaillevel = 5, extremeflatfiltering = true, useexternaltextures = false;
  const int32_t flat = R_FlatNumForName("BENCHF");
  R_CacheFlat32(flat);
  for (auto _ : state) {
    if (miss) R_ResetCachedFlats32();
    R_CacheFlat32(flat);
    benchmark::DoNotOptimize(ds_source32);
  }
  state.SetLabel(miss ? "miss, grown 8 times" : "hit");
  R_ShutDownCachedFlats32();
  R_FreeFlats();
  detaillevel = saveddetail, extremeflatfiltering = savedextreme, useexternaltextures = savedexternal;
}
BENCHMARK(BM_CacheFlat32)->Arg(0)->Arg(1);

}  // namespace
