// Voxel models and dynamic lights: 100 cube models drawn near (blocks) and
// far (dots) into a 1920 x 1080 view in 8 and 32 bits; the current values
// of 1,000 bound lights per tic; the software lights of 1, 32 and 256
// lights over a recorded z-buffer, serial against the worker pool; with
// the heap allocations of a steady-state frame (the counter "allocs").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "actordef/info_h.h"
#include "bench_allocations.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_draw.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_lights.h"
#include "renderer/r_things.h"
#include "renderer/r_trans8.h"
#include "renderer/r_view.h"
#include "renderer/r_voxels.h"
#include "renderer/r_zbuffer.h"
#include "resources/r_2dservices.h"
#include "actordef/sc_voxeldefs.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "Base/d_pelkor_lists.h"
#include "resources/vx_voxelmodel.h"
#include "support/renderer.h"
#include "support/tempdir.h"
#include "support/views.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct view_t {
  std::vector<uint8_t> screen8 = std::vector<uint8_t>(size_t(W) * H);
  std::vector<uint32_t> screen32 = std::vector<uint32_t>(size_t(W) * H);
  std::vector<int16_t> floorclip = std::vector<int16_t>(W, int16_t(H)), ceilingclip = std::vector<int16_t>(W, -1);
  std::vector<uint8_t> identity = std::vector<uint8_t>(256);
  std::vector<uint8_t> cube = std::vector<uint8_t>(32768);
  int32_t model = -1;

  view_t() {
    static bool zone = false;
    if (!zone) {
      Z_Init();
      zone = true;
    }
    testsupport::SetOriginView(W, H);
    screenpitch32 = W * 4;
    for (int32_t y = 0; y < H; y++) {
      ylookup[y] = screen8.data() + size_t(y) * W;
      ylookup32[y] = screen32.data() + size_t(y) * W;
    }
    for (int32_t x = 0; x < W; x++) columnofs[x] = x;
    for (int i = 0; i < 256; i++) identity[size_t(i)] = uint8_t(i), palette32[i] = uint32_t(i) * 0x010101u;
    for (size_t i = 0; i < cube.size(); i++) cube[i] = uint8_t(i);
    rgbcube8 = cube.data();
    dc_colormap = identity.data();
    dc_light32 = -1;
    mfloorclip = floorclip.data();
    mceilingclip = ceilingclip.data();
    voxelclipx1 = 0;
    voxelclipx2 = W - 1;
    detaillevel = 5;
  }
};

// A 16-voxel cube of 2-unit voxels with a hollow inside, registered as a
// definition.
int32_t CubeModel() {
  static int32_t def = -1;
  if (def >= 0) return def;
  // The model's colours are matched against the palette of the lumps.
  static testsupport::TempDir dir;
  static testsupport::LumpEnv env(dir);
  env.Start(testsupport::RendererLumps());
  playpallump = -1;
  R_AllocVoxelBuffer();
  uint8_t* grid = R_VoxelGrid();
  const int n = 16;
  R_VoxelClearBuffer(grid, n);
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++) R_VoxelSetColor(R_VoxelCell(grid, x, y, z), 0x404040u + uint32_t((x + y + z) & 3) * 0x303030u);
  R_VoxelRemoveHiddenCells(grid, n);
  R_VoxelMarkEmptyColumns(grid, n);
  voxelmodel_t* frame = R_VoxelBuildModel(grid, n, 2 * FRACUNIT);
  R_FreeVoxelBuffer();
  R_InstallVoxelModels();
  voxeldef_t d;
  d.name = "BENCHCUBE";
  d.scale = 2 * FRACUNIT;
  def = VX_RegisterVoxel(d);
  VX_GetVoxelDef(def)->model->frames->Add(frame);
  return def;
}

// 100 things on a 10 x 10 grid in front of the view, `distance` units to
// the nearest row.
std::vector<mobj_t> Things(int32_t distance, int32_t spacing) {
  std::vector<mobj_t> t(100);
  for (int i = 0; i < 100; i++) {
    t[size_t(i)].x = (distance + (i / 10) * spacing) * FRACUNIT;
    t[size_t(i)].y = ((i % 10) - 5) * spacing * FRACUNIT / 2;
    t[size_t(i)].z = -16 * FRACUNIT;
    t[size_t(i)].floorz = -1000 * FRACUNIT;
    t[size_t(i)].ceilingz = 1000 * FRACUNIT;
    t[size_t(i)].angle = angle_t(i) * 0x2000000u;
  }
  return t;
}

// range(0): 0 near (blocks), 1 far (dots); range(1): 8 or 32 bits.
void BM_VoxelModels(benchmark::State& state) {
  view_t v;
  const bool far = state.range(0) == 1;
  videomode32 = state.range(1) == 32;
  const int32_t def = CubeModel();
  std::vector<mobj_t> things = far ? Things(2000, 64) : Things(96, 40);
  const voxelstate_t link{def, 0, 0};
  int64_t allocs = 0, frames = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load();
    for (mobj_t& t : things) R_DrawThingVoxel(&t, &link, FRACUNIT, 0);
    allocs += allocations.load() - before;
    frames++;
    benchmark::DoNotOptimize(v.screen8.data());
    benchmark::DoNotOptimize(v.screen32.data());
  }
  videomode32 = false;
  if (kCountsAllocations) state.counters["allocs"] = frames ? double(allocs) / double(frames) : 0;
  state.SetLabel(std::string(far ? "far dots " : "near blocks ") + (state.range(1) == 32 ? "32-bit" : "8-bit"));
}
BENCHMARK(BM_VoxelModels)->Args({0, 8})->Args({0, 32})->Args({1, 8})->Args({1, 32})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// 1,000 bound lights of the three kinds, their values for a new tic each
// iteration.
void BM_CalcDynamicLights(benchmark::State& state) {
  R_DynamicLightsDone();
  std::string text;
  for (int i = 0; i < 1000; i++) {
    const char* kind = i % 3 == 0 ? "pointlight" : (i % 3 == 1 ? "flickerlight" : "pulselight");
    text += std::string(kind) + " L" + std::to_string(i) +
            " { color 1 0.5 0 color2 0 0 1 size 40 size2 80 interval 0.5 colorinterval 2 chance 0.3 "
            "offset 0 32 0 offset2 4 40 4 randomoffset }\n";
  }
  SC_ParceDynamicLight(text);
  int32_t tic = 0;
  for (auto _ : state) {
    leveltime = ++tic;
    for (int32_t i = 0; i < R_NumDynamicLights(); i++) benchmark::DoNotOptimize(R_CalcDynamicLight(i));
  }
  leveltime = 0;
  R_DynamicLightsDone();
}
BENCHMARK(BM_CalcDynamicLights)->Unit(benchmark::kMicrosecond);

// A z-buffer of the frame: a wall 512 units ahead over the upper half of
// every column, floor spans below it, and the lights of `count` things
// spread in front of it.
struct lightscene_t {
  view_t view;
  std::vector<mobj_t> things;
  std::vector<state_t> states;
  std::unique_ptr<T2DNumberList> bindings = std::make_unique<T2DNumberList>();

  explicit lightscene_t(int count) {
    R_DynamicLightsDone();
    SC_ParceDynamicLight("pointlight RED { color 1 0.2 0.1 size 96 }\n");
    bindings->Add(-1, 0);
    states.resize(1);
    states[0].dynamiclights = bindings.get();
    things.resize(size_t(count));
    for (int i = 0; i < count; i++) {
      mobj_t& t = things[size_t(i)];
      t.x = (128 + (i * 37) % 300) * FRACUNIT;
      t.y = ((i * 53 + 300) % 600 - 300) * FRACUNIT;
      t.z = ((i * 11) % 60 - 30) * FRACUNIT;
      t.state = &states[0];
      t.type = 1;
    }
    for (auto& p : view.screen32) p = 0x404040;
  }
  ~lightscene_t() {
    states[0].dynamiclights = nullptr;
    R_DynamicLightsDone();
  }
  // The z-buffer is emptied at the end of every frame: this rebuilds it.
  void Record() const {
    for (int32_t x = 0; x < W; x++) {
      dc_x = x;
      dc_yl = 0;
      dc_yh = H / 2;
      dc_iscale = FixedDiv(FRACUNIT, FixedDiv(projectiony, 512 * FRACUNIT));
      R_AddWallColumnToZBuffer();
    }
    for (int32_t y = H / 2 + 1; y < H; y++) R_AddPlaneSpanToZBuffer(y, 0, W - 1, 40 * FRACUNIT, INT32_MAX);
  }
  void Collect() {
    renderviewcount++;
    numvisiblelights = 0;
    R_ClearVisLights();
    for (mobj_t& t : things) R_AddThingLights(&t);
  }
};

// Collecting the lights of range(0) things for a new view.
void BM_CollectLights(benchmark::State& state) {
  lightscene_t scene(int(state.range(0)));
  int64_t allocs = 0, frames = 0;
  scene.Collect();
  for (auto _ : state) {
    const int64_t before = allocations.load();
    scene.Collect();
    allocs += allocations.load() - before;
    frames++;
    benchmark::DoNotOptimize(numvisiblelights);
  }
  if (kCountsAllocations) state.counters["allocs"] = frames ? double(allocs) / double(frames) : 0;
  state.SetLabel(std::to_string(state.range(0)) + " lit things");
}
BENCHMARK(BM_CollectLights)->Arg(32)->Arg(1000)->Unit(benchmark::kMicrosecond);

// range(0) lights, range(1): 0 serial, 1 worker pool.
void BM_SoftwareLights(benchmark::State& state) {
  static bool pool = false;
  if (!pool) {
    MT_Init();
    pool = true;
  }
  lightscene_t scene(int(state.range(0)));
  videomode32 = true;
  const bool threaded = state.range(1) == 1;
  int64_t allocs = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Record();
    scene.Collect();
    const int64_t before = allocations.load();
    state.ResumeTiming();
    if (threaded)
      R_DrawLightsThreaded(false);
    else
      R_DrawLights(false);
    state.PauseTiming();
    allocs += allocations.load() - before;
    frames++;
    R_ZBufferEndFrame();
    state.ResumeTiming();
  }
  videomode32 = false;
  if (kCountsAllocations) state.counters["allocs"] = frames ? double(allocs) / double(frames) : 0;
  state.SetLabel(std::to_string(state.range(0)) + (threaded ? " lights, pool" : " lights, serial"));
}
BENCHMARK(BM_SoftwareLights)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({32, 0})
    ->Args({32, 1})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
