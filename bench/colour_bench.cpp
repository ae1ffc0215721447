// The palette-derived tables and the frame's colour and motion work: the
// start-up build of the 8-bit blend tables and palette cubes for 14 and 44
// palettes against the plain nearest-colour search, the 32-bit colour table
// rebuild serially against the worker pool, and one interpolated frame
// (store, interpolate, restore) over 2,000 sectors and 1,000 things with its
// heap allocations.
#include <benchmark/benchmark.h>

#include "bench_iterations.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_colormap.h"
#include "renderer/r_colortables.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_things.h"
#include "renderer/r_trans8.h"
#include "resources/i_video.h"
#include "resources/v_palette.h"
#include "support/renderer.h"
#include "support/tempdir.h"

#include "bench_allocations.h"

namespace {

// A PLAYPAL of `count` palettes of spread colours.
std::string Playpal(int count) {
  // Each palette takes 768 bytes, and the terms in p keep the palettes different from each other.
  // Colour 2 of palette 1 is 27, 11, 254.
  std::string out;
  for (int p = 0; p < count; p++)
    for (int i = 0; i < 256; i++) {
      out += char((i * 7 + p * 13) & 255);
      out += char((i * 3 + p * 5) & 255);
      out += char((255 - i + p) & 255);
    }
  return out;
}

struct lumps_t {
  testsupport::TempDir dir;
  testsupport::LumpEnv env{dir};
  explicit lumps_t(int palettes) {
    env.Start(testsupport::RendererLumpsWith({{"PLAYPAL", Playpal(palettes)}}));
    playpallump = -2;
  }
};

// The same tables through the plain search: 27 blend tables and five cubes
// a palette.
void ExhaustiveTables(const uint8_t* playpal, int count, std::vector<uint8_t>& out) {
  // The blend tables use the first palette at gamma level 0 only, packed as red, green, blue from
  // the high byte down; the cubes further on cover every palette and level.
  uint32_t base[256];
  for (int i = 0; i < 256; i++)
    base[i] = uint32_t(gammatable[0][playpal[3 * i]]) << 16 | uint32_t(gammatable[0][playpal[3 * i + 1]]) << 8 |
              gammatable[0][playpal[3 * i + 2]];
  // 27 tables, three kinds of nine levels, with one byte for each of 256 * 256 colour pairs:
  // 1,769,472 bytes.
  out.resize(size_t(27) << 16);
  for (int kind = 0; kind < 3; kind++)
    for (int level = 0; level < 9; level++)
      for (int s = 0; s < 256; s++)
        for (int b = 0; b < 256; b++) {
          int32_t v[3];
          for (int c = 0; c < 3; c++) {
            const int sh = 16 - 8 * c;
            const int64_t cs = (base[s] >> sh) & 255, cb = (base[b] >> sh) & 255;
            // Kind 0 mixes, 1 adds and 2 subtracts, with s weighted by level in eighths. For cs =
            // 200, cb = 100 and level 4 they give 149, 200 and 0. At level 8 the mix weighs cb by
            // -1, so cs = 0 can give -1, which the clamp below lifts to 0.
            int64_t x = kind == 0 ? (cs * level * 8192 + cb * (65535 - level * 8192)) >> 16
                                  : (kind == 1 ? cb + ((level * cs) >> 3) : cb - ((level * cs) >> 3));
            v[c] = int32_t(x < 0 ? 0 : (x > 255 ? 255 : x));
          }
          // Adding and subtracting at levels 1 to 7 hand the background's own index to the search;
          // all other cases hand it -1.
          const bool notself = kind != 0 && level >= 1 && level <= 7;
          // The table number sits above the 16-bit pair index, s in the high byte: adding at level
          // 4 is table 13.
          out[(size_t(kind * 9 + level) << 16) + size_t(s * 256 + b)] =
              uint8_t(R_NearestColorExhaustive(base, v[0], v[1], v[2], notself ? b : -1));
        }
  // One cube is overwritten for every palette and gamma level, since only the time of the searches
  // matters here.
  std::vector<uint8_t> cube(RGBCUBESIZE);
  for (int p = 0; p < count; p++)
    for (int g = 0; g < NUMGAMMALEVELS; g++) {
      uint32_t colors[256];
      for (int i = 0; i < 256; i++) {
        const uint8_t* t = playpal + 768 * p + 3 * i;
        colors[i] = uint32_t(gammatable[g][t[0]]) << 16 | uint32_t(gammatable[g][t[1]]) << 8 | gammatable[g][t[2]];
      }
      for (int e = 0; e < RGBCUBESIZE; e++)
        cube[size_t(e)] = uint8_t(R_NearestColorExhaustive(colors, (e >> 10) * 8 + 4, ((e >> 5) & 31) * 8 + 4, (e & 31) * 8 + 4));
    }
  benchmark::DoNotOptimize(out.data());
  benchmark::DoNotOptimize(cube.data());
}

// The cubes of every palette at every gamma level, which are filled when
// first asked for: the same work as the exhaustive tables.
void FillEveryCube() {
  for (int p = 0; p < R_NumPaletteRecords(); p++)
    for (int g = 0; g < NUMGAMMALEVELS; g++) benchmark::DoNotOptimize(R_PaletteRecordCube(p, g));
}

void BM_Trans8TablesSorted(benchmark::State& state) {
  lumps_t lumps(int(state.range(0)));
  const bool saved = usemultithread;
  // Kept on one thread so that it compares with the exhaustive search, which also runs on the
  // caller. The setting is global, so the old value is put back at the end.
  usemultithread = false;
  for (auto _ : state) {
    R_InitTrans8Tables();
    benchmark::DoNotOptimize(R_GetTrans8Table(0x8000));
    FillEveryCube();
    // Freeing the tables in each iteration makes the next one build everything from nothing.
    R_FreeTrans8Tables();
  }
  usemultithread = saved;
}
BENCHMARK(BM_Trans8TablesSorted)->Arg(14)->Arg(44)->Unit(benchmark::kMillisecond);

void BM_Trans8TablesExhaustive(benchmark::State& state) {
  lumps_t lumps(int(state.range(0)));
  const std::string pal = Playpal(int(state.range(0)));
  std::vector<uint8_t> out;
  for (auto _ : state) ExhaustiveTables(reinterpret_cast<const uint8_t*>(pal.data()), int(state.range(0)), out);
}
BENCHMARK(BM_Trans8TablesExhaustive)->Arg(14)->Arg(44)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(1));

void BM_Trans8TablesPooled(benchmark::State& state) {
  lumps_t lumps(int(state.range(0)));
  const bool saved = usemultithread;
  usemultithread = true;
  // The pool is started and stopped outside the loop, so thread creation is not part of the
  // figure.
  MT_Init();
  for (auto _ : state) {
    R_InitTrans8Tables();
    FillEveryCube();
    R_FreeTrans8Tables();
  }
  MT_ShutDown();
  usemultithread = saved;
}
BENCHMARK(BM_Trans8TablesPooled)->Arg(14)->Arg(44)->Unit(benchmark::kMillisecond);

// The 32-bit colour tables after a palette change.
void ColorTables(benchmark::State& state, bool pooled) {
  lumps_t lumps(1);
  R_InitColormaps();
  const std::string pal = Playpal(1);
  I_SetPalette(reinterpret_cast<const uint8_t*>(pal.data()));
  videomode32 = true;
  if (pooled) MT_Init();
  for (auto _ : state) {
    // Marks the palette as changed before each call, so that every iteration stands for a rebuild
    // after a palette change.
    palettetablesdirty = true;
    pooled ? R_CalcColorTables32MultiThread() : R_CalcColorTables32();
  }
  // The workers are stopped before the tables they write are freed.
  if (pooled) MT_ShutDown();
  videomode32 = false;
  R_FreeColormaps();
}
void BM_ColorTables32Serial(benchmark::State& state) { ColorTables(state, false); }
void BM_ColorTables32Pool(benchmark::State& state) { ColorTables(state, true); }
BENCHMARK(BM_ColorTables32Serial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorTables32Pool)->Unit(benchmark::kMillisecond);

// Time counts 65,536 to a tic and moves only when the benchmark sets it, so each frame falls at
// the same point between two tics.
int32_t fakenow = 0;
int32_t FakeClock() { return fakenow; }

// 2,000 moving sectors with special lines and 1,000 things in view.
void BM_InterpolatedFrame(benchmark::State& state) {
  std::vector<sector_t> secs(2000);
  std::vector<side_t> sds(1000);
  std::vector<line_t> lns(500);
  for (size_t i = 0; i < lns.size(); i++) {
    lns[i].special = 1;
    // Line i owns sides 2i and 2i + 1, so the 500 lines use each of the 1,000 sides once.
    lns[i].sidenum[0] = int32_t(2 * i);
    lns[i].sidenum[1] = int32_t(2 * i + 1);
  }
  // The level globals point into local vectors, which must not be resized from here on.
  sectors = secs.data();
  numsectors = int32_t(secs.size());
  sides = sds.data();
  numsides = int32_t(sds.size());
  lines = lns.data();
  numlines = int32_t(lns.size());
  std::vector<mobj_t> things(1000);
  P_InitThinkers();
  for (mobj_t& m : things) {
    m.thinker.function = reinterpret_cast<thinkfunc_t>(P_MobjThinker);
    P_AddThinker(&m.thinker);
    // Stamps the thing with the current view count, which makes it count as in view.
    m.renderstamp = renderviewcount;
  }
  const bool saved = usemultithread;
  usemultithread = state.range(0) != 0;
  if (usemultithread) MT_Init();
  R_SetInterpolationClock(FakeClock);
  R_InitInterpolations();
  R_SetInterpolateSkipTics(-1);
  int k = 0;
  // Plays one game tic by hand: the clock moves a full tic, every floor rises 2 units and every
  // thing moves 3, so all 3,000 objects have something to interpolate.
  auto tic = [&] {
    gametic++;
    fakenow = ++k * 65536;
    R_InterpolationSkipCountdown();
    for (sector_t& s : secs) s.floorheight = k * 2 * FRACUNIT;
    for (mobj_t& m : things) m.x = k * 3 * FRACUNIT;
  };
  // Two stored tics before the count give the interpolation an earlier and a later position, and
  // let its storage grow outside the measured frames.
  tic();
  R_StoreInterpolationData(0, 1);
  tic();
  R_StoreInterpolationData(0, 1);
  int64_t frames = 0, allocs = 0;
  for (auto _ : state) {
    const int64_t before = allocations;
    tic();
    R_StoreInterpolationData(0, 1);
    // Half a tic later. In the first timed frame k is 3, so a floor is between 4 and 6 units and a
    // thing between 6 and 9.
    fakenow += 0x8000;
    benchmark::DoNotOptimize(R_Interpolate());
    // Puts the real positions back after the drawn ones, as the next tic must start from the
    // game's own values.
    R_RestoreInterpolationData();
    allocs += allocations - before;
    frames++;
  }
  if (kCountsAllocations) state.counters["allocs_per_frame"] = double(allocs) / double(frames ? frames : 1);
  R_ShutDownInterpolation();
  R_SetInterpolationClock(nullptr);
  if (usemultithread) MT_ShutDown();
  usemultithread = saved;
  // The things are linked into the global thinker ring but live in a local vector, so the ring is
  // emptied and the level pointers cleared before the vectors go.
  P_InitThinkers();
  sectors = nullptr;
  numsectors = 0;
  sides = nullptr;
  numsides = 0;
  lines = nullptr;
  numlines = 0;
}
BENCHMARK(BM_InterpolatedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
