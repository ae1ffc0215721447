// The software renderer's spine: point-in-subsector look-ups through the
// grid against the BSP walk, the grid build on a map 64K units wide, the
// 32-bit pixel helpers against plain loops, and the heap allocations of a
// steady-state frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "renderer/r_blend.h"
#include "renderer/r_bsp.h"
#include "renderer/r_colormap.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_drawers.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_main.h"
#include "renderer/r_precache.h"
#include "renderer/r_precalc.h"
#include "renderer/r_sprites.h"
#include "renderer/r_spritesort.h"
#include "renderer/r_stages.h"
#include "renderer/r_subsectorgrid.h"
#include "renderer/r_things.h"
#include "renderer/r_view.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/frames.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

#include "bench_allocations.h"
#include "bench_frames.h"

namespace {

// A map loaded through the level loader with the renderer's grid hooks.
struct levelfixture_t {
  // Declared first and so destroyed last: the destructor body has shut the WAD system down and
  // deleted the streams by the time the folder holding bench.wad goes.
  testsupport::TempDir dir;
  TKStringList wads;
  // The hooks go in before Load, which already calls R_ResetLevelCaches through them. The WAD must
  // be saved and opened before Load as well, because Load finds the map by its lump name.
  explicit levelfixture_t(const testsupport::MapBuilder& map) {
    rendererhooks_t h;
    h.R_PointInSubsector = R_PointInSubsector;
    h.R_PrecalcPointInSubSector = R_PrecalcPointInSubSector;
    h.R_ResetLevelCaches = R_ResetLevelCaches;
    P_SetRendererHooks(h);
    testsupport::WadBuilder wad;
    testsupport::AddMapWithResources(wad, map, "E1M1");
    wads.Add(wad.save(dir, "bench.wad"));
    W_InitMultipleFiles(&wads);
    P_DefaultResetNameTables();
    Load();
  }
  // Frees the blocks of an earlier level first, then clears the arrays and caches that could still
  // refer to them, and only then reads the map lumps. A new step that keeps level data belongs
  // after the clearing.
  void Load() {
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    rendererhooks.R_ResetLevelCaches();
    P_InitIntercepts();
    levelmapname = "E1M1";
    P_LoadLevelLumps(W_GetNumForName("E1M1"));
  }
  ~levelfixture_t() {
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    R_ClearPointInSubsectorGrid();
    W_ShutDown();
    // The streams hang on the list as plain objects, and the fixture deletes them by hand, after
    // W_ShutDown has finished with the files.
    for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
    P_ResetRendererHooks();
  }
};

// The seed is fixed, so the grid and the BSP benchmark look up the same 4096 points. Each
// coordinate has a whole part from 0 to extent - 1 and 16 random fraction bits: with extent 8192
// the largest is 8191 + 65535/65536, still below the extent.
std::vector<std::pair<fixed_t, fixed_t>> RandomPoints(int32_t extent) {
  std::vector<std::pair<fixed_t, fixed_t>> p(4096);
  uint32_t seed = 99;
  for (auto& q : p) {
    seed = seed * 1664525u + 1013904223u;
    q.first = fixed_t((seed >> 4) % uint32_t(extent)) * FRACUNIT + fixed_t(seed & 0xFFFF);
    seed = seed * 1664525u + 1013904223u;
    q.second = fixed_t((seed >> 4) % uint32_t(extent)) * FRACUNIT + fixed_t(seed & 0xFFFF);
  }
  return p;
}

// 64 x 64 cells of 128 units: a BSP tree 12 levels deep.
void PointLookups(benchmark::State& state, subsector_t* (*lookup)(fixed_t, fixed_t)) {
  levelfixture_t f(testsupport::LargeGrid(64, 128));
  // 64 cells of 128 units make an extent of 8192 units, so this must change together with the
  // arguments of LargeGrid.
  const auto points = RandomPoints(64 * 128);
  for (auto _ : state)
    for (const auto& p : points) benchmark::DoNotOptimize(lookup(p.first, p.second));
  // An item is one look-up, and an iteration makes 4096 of them.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}
void BM_PointInSubsectorGrid(benchmark::State& state) { PointLookups(state, R_PointInSubsector); }
void BM_PointInSubsectorBSP(benchmark::State& state) { PointLookups(state, R_PointInSubsectorBSP); }
BENCHMARK(BM_PointInSubsectorGrid);
BENCHMARK(BM_PointInSubsectorBSP);

// 8 x 8 cells of 8190 units: 65520 units each way, 2048 x 2048 grid cells.
void BM_GridBuild64K(benchmark::State& state) {
  levelfixture_t f(testsupport::LargeGrid(8, 8190));
  for (auto _ : state) {
    R_PrecalcPointInSubSector();
    benchmark::DoNotOptimize(subsectorgrid);
    // The grid is freed and its state cleared inside the loop, so that every pass builds from
    // nothing and the fixture's destructor meets no freed block. The time of the free is therefore
    // part of the result.
    Z_Free(subsectorgrid);
    R_ClearPointInSubsectorGrid();
  }
  // A constant, 4,194,304, not read back from the grid: it has to be changed by hand when the
  // map's size changes.
  state.counters["cells"] = double(2048 * 2048);
}
BENCHMARK(BM_GridBuild64K)->Unit(benchmark::kMillisecond);

// --- the 32-bit pixel helpers against plain loops -----------------------------

constexpr int32_t kPixels = 1920 * 1080;

void BM_AddColor32Helper(benchmark::State& state) {
  std::vector<uint32_t> buf(kPixels, 0x00405060);
  const bool saved = mmxavailable;
  // Forces the flag on for the run, whatever was detected at start-up; the old value is put back
  // afterwards because the flag is global.
  mmxavailable = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(R_MMXAddColor32(buf.data(), 0x00010203, kPixels));
    benchmark::ClobberMemory();
  }
  mmxavailable = saved;
  state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 4);
}
void BM_AddColor32Scalar(benchmark::State& state) {
  std::vector<uint32_t> buf(kPixels, 0x00405060);
  const uint32_t color = 0x00010203;
  for (auto _ : state) {
    // The buffer is not refilled between iterations, so the pixels climb until they saturate:
    // 0x00405060 becomes 0x00415263 after one pass, and the slowest channel, 0x40 plus 1 a pass,
    // reaches 255 after 191 passes.
    for (uint32_t& p : buf) {
      uint32_t r = 0;
      for (int s = 0; s < 32; s += 8) {
        // Each byte is added and clamped on its own, so no carry reaches the next channel: 254 + 3
        // = 257 is stored as 255.
        const uint32_t v = ((p >> s) & 255) + ((color >> s) & 255);
        r |= (v > 255 ? 255 : v) << s;
      }
      p = r;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 4);
}
BENCHMARK(BM_AddColor32Helper);
BENCHMARK(BM_AddColor32Scalar);

void BM_HalveBytesHelper(benchmark::State& state) {
  std::vector<uint8_t> buf(size_t(kPixels) * 4, 200);
  const bool saved = amd3dnowavailable;
  amd3dnowavailable = true;
  for (auto _ : state) {
    // The length is in bytes here, four per pixel, while R_MMXAddColor32 above takes a count of
    // pixels.
    benchmark::DoNotOptimize(R_3DNowHalveBytes(buf.data(), int32_t(buf.size())));
    benchmark::ClobberMemory();
  }
  amd3dnowavailable = saved;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}
void BM_HalveBytesScalar(benchmark::State& state) {
  std::vector<uint8_t> buf(size_t(kPixels) * 4, 200);
  for (auto _ : state) {
    // Halves and rounds up; the sum is an int, so 255 gives 256 >> 1 = 128 without wrapping. Over
    // the passes 200 goes 100, 50, 25, 13, 7, 4, 2, 1 and then stays at 1.
    for (uint8_t& b : buf) b = uint8_t((b + 1) >> 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}
BENCHMARK(BM_HalveBytesHelper);
BENCHMARK(BM_HalveBytesScalar);

// --- a steady-state frame -----------------------------------------------------

void BM_FrameSteadyState(benchmark::State& state) {
  testsupport::framelevel_t level(testsupport::CodedTerraces(16));
  level.Place(1000, 1000, 100, 0);
  RunTurningFrames(state, level);
}
BENCHMARK(BM_FrameSteadyState)->Unit(benchmark::kMicrosecond);

// --- frame time by screen size and 8-bit detail level -------------------------

// The terraces fixture seen turning on the spot, one frame per iteration.
void BM_FrameTime(benchmark::State& state) {
  testsupport::framelevel_t level(testsupport::CodedTerraces(16), int32_t(state.range(0)), int32_t(state.range(1)));
  level.Detail(int32_t(state.range(2)));
  level.Place(1000, 1000, 100, 0);
  for (auto _ : state) {
    // A 256th of a full turn in 32-bit angles, about 1.4 degrees. The sum wraps around, so the
    // same 256 views repeat however many iterations run.
    level.mo.angle += 0x01000000u;
    R_RenderPlayerView(&level.player);
  }
  // Waits for frame work still running before the level, a local of this function, is destroyed.
  R_JoinFrameTasks();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FrameTime)
    ->ArgsProduct({{320}, {200}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->ArgNames({"w", "h", "level"})
    ->Unit(benchmark::kMicrosecond);

// --- vissprite sorts at the counts where the algorithm changes ---------------

void BM_SortVisSprites(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  // Sized once and never grown, because the pointer lists below point into it.
  std::vector<vissprite_t> records(static_cast<size_t>(n));
  std::vector<vissprite_t*> unsorted, list(static_cast<size_t>(n));
  // A fixed seed gives every run the same scales for a given count.
  std::mt19937 gen(3);
  for (vissprite_t& v : records) {
    v.scale = fixed_t(gen() & 0x7FFFFFF);
    unsorted.push_back(&v);
  }
  for (auto _ : state) {
    // Puts the unsorted order back, or every pass after the first would sort a sorted list. The
    // copy is timed too, but both vectors have n elements, so it allocates nothing.
    list = unsorted;
    R_SortVisSpriteList(list.data(), n);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  R_FreeVisSpriteSortBuffers();
}
BENCHMARK(BM_SortVisSprites)->Arg(32)->Arg(33)->Arg(512)->Arg(513)->Arg(1024)->Arg(1025);

// --- batched column drawers against the single drawer column by column -------

// A run of 16 equal columns over 1080 rows of a magnified sprite; argument 0
// draws them one by one, 1 as one batch.
struct columnbench_t {
  static constexpr int32_t W = 64, H = 1080;
  std::vector<uint8_t> screen8 = std::vector<uint8_t>(W * H, 7);
  std::vector<uint32_t> screen32 = std::vector<uint32_t>(W * H, 0x404040);
  uint8_t source[128], map[256], table[65536];
  uint32_t map32[256];
  int32_t savedvh, savedcy;
  // Points the drawers' global state at this object's own buffers, so the object must outlive
  // every draw made with it. The constructor saves the view height and centre before it overwrites
  // them.
  columnbench_t() : savedvh(viewheight), savedcy(centery) {
    for (int i = 0; i < 128; i++) source[i] = uint8_t(i * 3);
    for (int i = 0; i < 256; i++) map[i] = uint8_t(255 - i), map32[i] = uint32_t(i) * 0x010203u;
    for (int i = 0; i < 65536; i++) table[i] = uint8_t(i * 7 >> 4);
    // Rows lie W apart in both buffers and columnofs is the identity, so pixel (x, y) is element y
    // * W + x. Columns drawn here must stay below W = 64.
    for (int32_t y = 0; y < H; y++) ylookup[y] = screen8.data() + y * W, ylookup32[y] = screen32.data() + y * W;
    for (int32_t x = 0; x < W; x++) columnofs[x] = x;
    viewheight = H;
    centery = H / 2;
    dc_source = source;
    dc_colormap = map;
    dc_colormap32 = map32;
    dc_translation = map;
    // The four blend tables share one array of 65536 bytes, one for each pair of 8-bit colours.
    avgtable8 = alphatable8 = addtable8 = subtable8 = table;
    // In 16.16 fixed point this is an eighth of a texel per row, so eight screen rows in a run
    // show the same texel.
    dc_iscale = 0x2000;
    dc_texturemid = 64 << 16;
    dc_alpha = 0x9000;
    dc_yl = 0;
    // The last row is inclusive: 0 to 1079 makes 1080 rows.
    dc_yh = H - 1;
  }
  ~columnbench_t() {
    viewheight = savedvh;
    centery = savedcy;
  }
};

// Both ways draw columns 8 to 23 over the full height, 16 * 1080 = 17,280 pixels an iteration, so
// their item rates compare directly. A change to the batch's start or count has to be made in the
// loop of single columns too.
void ColumnRun(benchmark::State& state, drawfunc_t single, drawfunc_t batch) {
  columnbench_t b;
  const bool batched = state.range(0) != 0;
  for (auto _ : state) {
    if (batched) {
      dc_x = 8;
      dc_batchcount = 16;
      batch();
    } else {
      dc_batchcount = 1;
      for (dc_x = 8; dc_x < 24; dc_x++) single();
    }
    benchmark::ClobberMemory();
  }
  // Leaves the count at 1, the value the single drawers are run with above.
  dc_batchcount = 1;
  state.SetItemsProcessed(int64_t(state.iterations()) * 16 * columnbench_t::H);
}
void BM_SpriteColumnsTranslated8(benchmark::State& s) {
  ColumnRun(s, R_DrawTranslatedColumn, R_DrawBatchTranslatedColumn);
}
void BM_SpriteColumnsAverage8(benchmark::State& s) { ColumnRun(s, R_DrawAverageColumnMedium, R_DrawBatchAverageColumn); }
void BM_SpriteColumnsAlpha32(benchmark::State& s) { ColumnRun(s, R_DrawAlphaColumn32, R_DrawBatchAlphaColumn32); }
void BM_SpriteColumnsAdditive32(benchmark::State& s) {
  ColumnRun(s, R_DrawAdditiveColumn32, R_DrawBatchAdditiveColumn32);
}
void BM_SpriteColumnsFuzz8(benchmark::State& s) {
  // Stands in for 34 colour maps of 256 entries each; the old pointer is put back before this
  // vector goes out of scope.
  std::vector<uint8_t> dark(34 * 256, 3);
  uint8_t* saved = colormaps;
  colormaps = dark.data();
  const int32_t savedw = soft_screenwidth;
  soft_screenwidth = columnbench_t::W;
  // Rebuilt after the width has changed to the 64 columns of the test screen, and again below once
  // the old width is back, so that the table matches the width in force.
  R_InitFuzzTable();
  ColumnRun(s, R_DrawFuzzColumn, R_DrawBatchFuzzColumn);
  soft_screenwidth = savedw;
  R_InitFuzzTable();
  colormaps = saved;
}
BENCHMARK(BM_SpriteColumnsTranslated8)->Arg(0)->Arg(1);
BENCHMARK(BM_SpriteColumnsAverage8)->Arg(0)->Arg(1);
BENCHMARK(BM_SpriteColumnsAlpha32)->Arg(0)->Arg(1);
BENCHMARK(BM_SpriteColumnsAdditive32)->Arg(0)->Arg(1);
BENCHMARK(BM_SpriteColumnsFuzz8)->Arg(0)->Arg(1);

// --- projection and drawing of 1,000 things at 1920 x 1080 --------------------

// Translucent things (drawn by the sprite drawers) in front of the view;
// argument 1 draws runs of equal columns at once, 0 column by column.
void BM_ThousandThings(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::LumpEnv env(dir);
  testsupport::LumpList lumps;
  for (const auto& l : testsupport::RendererLumps()) {
    lumps.push_back(l);
    // The extra patch goes in right after S_START, inside the sprite markers, so that it counts as
    // a sprite.
    if (l.first == "S_START") lumps.push_back({"TROOA0", testsupport::SolidPatchLump(32, 56, 9)});
  }
  env.Start(lumps);
  const int32_t savedw = soft_screenwidth, savedh = soft_screenheight;
  // The size is set before V_AllocScreens and the view set-up, which depend on it.
  soft_screenwidth = 1920;
  soft_screenheight = 1080;
  V_AllocScreens();
  R_InitColormaps();
  R_InitSpriteLumps();
  // The four letters of a sprite name packed into one integer, the first in the lowest byte; the 0
  // ends the list.
  const int32_t names[] = {int32_t('T' | 'R' << 8 | 'O' << 16 | 'O' << 24), 0};
  R_InitSprites(names);
  R_InitTables();
  screenblocks = 11;
  detaillevel = 2;
  // With -1 in them these remembered settings match no real size or detail, so the view set-up
  // cannot take them as unchanged.
  setblocks = setdetail = lastdetail = -1;
  R_SetViewSize();
  R_ExecuteSetViewSize();
  viewx = viewy = viewz = 0;
  viewangle = 0;
  // The cosine and sine are set by hand and must agree with viewangle: angle 0 looks along
  // positive x.
  viewcos = FRACUNIT;
  viewsin = 0;
  viewplayer = nullptr;
  usetransparentsprites = true;
  optimizedthingsrendering = state.range(0) != 0;
  std::vector<mobj_t> things(1000);
  std::mt19937 gen(11);
  for (mobj_t& t : things) {
    // Things stand 64 to 1563 units ahead, -600 to 599 to the side and -30 to 29 in height. Near
    // ones far to the side, such as x = 100 and y = 500, fall outside the view, which is why the
    // number of vissprites is reported.
    t.x = fixed_t(64 + gen() % 1500) << FRACBITS;
    t.y = (fixed_t(gen() % 1200) - 600) << FRACBITS;
    t.z = (fixed_t(gen() % 60) - 30) << FRACBITS;
    t.renderstyle = mrs_translucent;
    t.alpha = 0x8000;
  }
  // No walls: no draw seg clips the things.
  R_ClearDrawSegs();
  R_BuildDrawSegBuckets();
  // R_ClearSprites must come first, or the vissprites of the last frame would still be in the list
  // when the things are projected again.
  const auto frame = [&] {
    R_ClearSprites();
    for (mobj_t& t : things) R_ProjectSprite(&t);
    R_DrawMasked();
  };
  // Warm-up frames let buffers grow to their working size before the allocation count is read.
  for (int i = 0; i < 4; i++) frame();
  const int64_t before = allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    frames++;
  }
  state.counters["allocs_per_frame"] = double(allocations - before) / double(frames);
  state.counters["vissprites"] = numvissprites;
  optimizedthingsrendering = true;
  R_ShutDownSprites();
  R_FreeSpriteLumps();
  W_ShutDownSpriteLumpCache();
  R_FreeColormaps();
  V_ShutDown();
  soft_screenwidth = savedw;
  soft_screenheight = savedh;
}
BENCHMARK(BM_ThousandThings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
