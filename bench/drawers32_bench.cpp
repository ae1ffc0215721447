// The 32-bit floors and ceilings: each span loop (size and scale, lit or
// grey, plain or rippled, on each instruction-set path) against its per-pixel reference and against a
// plain 32-bit fill of the same pixels, over a 1920 x 1080 view; the queued
// flush of a 1920 x 1080 view by 2 to 16 jobs against the serial flush; the
// flat cache's hit and its miss with the 8-fold upscaling; and the heap
// allocations of a steady-state frame of queued spans.
#include "bench_allocations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

const std::vector<uint32_t>& BigFlat() {
  static const std::vector<uint32_t> f = [] {
    std::vector<uint32_t> t(size_t(4096) * 4096);
    for (size_t i = 0; i < t.size(); i++) t[i] = uint32_t(i * 2654435761u) >> 8;
    return t;
  }();
  return f;
}

const char* const pathnames[] = {"scalar", "SSE2", "AVX2", "AVX-512"};

// The spans of a 1920 x 1080 view: every row cut into spans of 8 to 1024
// pixels, each with its own start on the flat and a step that shrinks
// towards the bottom of the view, from about two texels a pixel near the
// horizon to a tenth of a texel, as a floor seen in perspective gives.
struct span_t {
  int32_t y, x1, x2;
  fixed_t u, v, du, dv;
};

const std::vector<span_t>& ViewSpans() {
  static const std::vector<span_t> spans = [] {
    std::vector<span_t> s;
    uint32_t seed = 11;
    for (int32_t y = 0; y < 1080; y++) {
      const fixed_t step = fixed_t(0x10000 * 40 / (y % 540 + 20));
      for (int32_t x = 0; x < 1920;) {
        seed = seed * 1664525u + 1013904223u;
        const int32_t w = 8 + int32_t(seed >> 22);
        const int32_t x2 = std::min(x + w - 1, 1919);
        s.push_back({y, x, x2, fixed_t(seed * 7u), fixed_t(seed * 13u), step - (y & 7) * 0x100, step / 3 - 0x400});
        x = x2 + 1;
      }
    }
    return s;
  }();
  return spans;
}

inline void SetSpanState(const span_t& s) {
  ds_y = s.y, ds_x1 = s.x1, ds_x2 = s.x2;
  ds_xfrac = s.u, ds_yfrac = s.v, ds_xstep = s.du, ds_ystep = s.dv;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A fill of n pixels from p in 16-byte stores (the plain fill below stores
// one pixel at a time, as the compiler leaves it).
void WideFill(uint32_t* p, int32_t n, uint32_t value) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(int32_t(value));
  for (; n >= 4; n -= 4, p += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
#endif
  for (; n > 0; n--) *p++ = value;
}

// Each iteration draws the view four times, through the drawer (on the
// chosen path), through the per-pixel reference, as a plain fill of the
// same pixels and as a fill of them in 16-byte stores; only the drawer's
// time counts as the iteration's, the others give the ratios (all measured
// in the same run, under the same load).
void BM_Span32(benchmark::State& state) {
  const shape_t& sh = shapes[state.range(0)];
  const bool grey = state.range(1) != 0, ripple = state.range(2) != 0;
  const spanpath32_t path = spanpath32_t(state.range(3));
  const spanpath32_t savedpath = R_SetSpanPath32(path);
  testsupport::DrawerFrame frame(1920, 1080);
  R_InitRippleEffects();
  ds_source32 = BigFlat().data();
  ds_size = sh.size, ds_lumpsizecode = uint8_t(sh.scale);
  ds_light32 = grey ? -1 : 0xC000, ds_fog = false;
  ds_ripple = ripple ? R_RippleRow(5) : nullptr;
  const std::vector<span_t>& spans = ViewSpans();
  int64_t pixels = 0;
  for (const span_t& s : spans) pixels += s.x2 - s.x1 + 1;
  double drawer = 0, reference = 0, fill = 0, widefill = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    for (const span_t& s : spans) {
      SetSpanState(s);
      ripple ? R_DrawSpanRipple32() : R_DrawSpan32();
    }
    benchmark::DoNotOptimize(frame.p32(5, 5));
    const double d = Seconds(t);
    drawer += d;
    state.SetIterationTime(d);
    t = std::chrono::steady_clock::now();
    for (const span_t& s : spans) {
      SetSpanState(s);
      ref::Span32(ripple);
    }
    benchmark::DoNotOptimize(frame.p32(5, 5));
    reference += Seconds(t);
    t = std::chrono::steady_clock::now();
    for (const span_t& s : spans) {
      SetSpanState(s);
      std::fill(ylookup32[ds_y] + columnofs[ds_x1], ylookup32[ds_y] + columnofs[ds_x2] + 1, uint32_t(ds_x1));
    }
    benchmark::DoNotOptimize(frame.p32(5, 5));
    fill += Seconds(t);
    t = std::chrono::steady_clock::now();
    for (const span_t& s : spans) WideFill(ylookup32[s.y] + columnofs[s.x1], s.x2 - s.x1 + 1, uint32_t(s.x2));
    benchmark::DoNotOptimize(frame.p32(5, 5));
    widefill += Seconds(t);
  }
  ds_ripple = nullptr;
  R_SetSpanPath32(savedpath);
  const double frames = double(state.iterations());
  state.counters["Mpixel/s"] = double(pixels) * frames / drawer / 1e6;
  state.counters["fill Mpixel/s"] = double(pixels) * frames / fill / 1e6;
  state.counters["x fill time"] = drawer / fill;
  state.counters["x wide fill time"] = drawer / widefill;
  state.counters["x faster than reference"] = reference / drawer;
  state.SetLabel(std::string(sh.name) + (grey ? " grey" : " lit") + (ripple ? " rippled" : " plain") + " " +
                 pathnames[path]);
}

// Every path the machine has, the widest first.
void SpanCases(benchmark::internal::Benchmark* b) {
  for (int64_t p = R_BestSpanPath32(); p >= SPANPATH32_SCALAR; p--)
    for (int64_t s = 0; s < int64_t(std::size(shapes)); s++)
      for (int64_t g = 0; g < 2; g++)
        for (int64_t r = 0; r < 2; r++) b->Args({s, g, r, p});
}
BENCHMARK(BM_Span32)->Apply(SpanCases)->UseManualTime()->Unit(benchmark::kMillisecond);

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
