// Models and voxels of the OpenGL program on the CPU (null GL driver): an
// MD2 model of 1,000 triangles drawn blended between two frames (immediate
// mode) against its frame's display list; the voxel mesh optimizer on a
// 128^3 model at levels 0 and 3 (time, quads before and after); 100 voxel
// things drawn in a frame; and the heap allocations of a steady frame
// (target 0).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_md2.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_voxelmesh.h"
#include "OPENGL/gl_voxels.h"
#include "actordef/info.h"
#include "actordef/sc_states.h"
#include "play/p_mobj_h.h"
#include "actordef/sc_voxeldefs.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/models.h"
#include "support/packs.h"
#include "support/tempdir.h"
#include "support/voxels.h"

#include "bench_allocations.h"
#include "bench_iterations.h"

namespace {

using namespace testsupport;

// A closed band of 1,000 triangles (a ring of 500 quads' halves), two frames
// that move every corner.
std::string Md2OfThousandTriangles() {
  Md2Spec m;
  constexpr int kColumns = 250;
  for (int i = 0; i < kColumns; i++) m.texcoords.push_back({int16_t(i % 64), int16_t(i % 2 ? 63 : 0)});
  for (int f = 0; f < 2; f++) {
    Md2Frame fr;
    fr.name = f ? "RUN2" : "RUN1";
    for (int i = 0; i < kColumns; i++)
      for (int level = 0; level < 3; level++) {
        const double a = 2 * M_PI * i / kColumns;
        fr.verts.push_back({uint8_t(128 + (100 + 20 * f) * std::cos(a)), uint8_t(128 + (100 - 10 * f) * std::sin(a)),
                            uint8_t(level * 100 + f * 20)});
      }
    m.frames.push_back(fr);
  }
  for (int i = 0; i < kColumns; i++)
    for (int level = 0; level < 2; level++) {
      const int16_t a = int16_t(i * 3 + level), b = int16_t(((i + 1) % kColumns) * 3 + level);
      const int16_t ta = int16_t(i), tb = int16_t((i + 1) % kColumns);
      m.triangles.push_back({a, b, int16_t(a + 1), ta, tb, ta});
      m.triangles.push_back({b, int16_t(b + 1), int16_t(a + 1), tb, tb, ta});
    }
  return Md2File(m);
}

// arg 0: blended between the two frames, corner by corner (immediate mode);
// arg 1: one frame from its display list.
void BM_Md2Draw(benchmark::State& st) {
  GL_UseNullDriver();
  TMD2Model model("BAND.MD2", Md2OfThousandTriangles(), 0, 0, 0, 1, 1, 1);
  const bool list = st.range(0) != 0;
  int64_t frames = 0, framealloc = 0;
  for (auto _ : st) {
    const int64_t before = allocations;
    if (list)
      model.DrawSimple(0);
    else
      model.Draw(0, 1, 0.5f);
    if (frames > 2) framealloc += allocations - before;
    frames++;
  }
  st.counters["triangles"] = double(model.CornerCount() / 3);
  if (kCountsAllocations && frames > 3) st.counters["allocs_per_frame"] = double(framealloc) / double(frames - 3);
}
BENCHMARK(BM_Md2Draw)->Arg(0)->Arg(1)->ArgName("displaylist")->Unit(benchmark::kMicrosecond);

// A ball filling most of an N^3 grid, in eight colours by height: every
// exposed face of a cell is one unit quad, as the voxel loaders give them.
void BallQuads(TVoxelMeshOptimizer& o, int32_t n) {
  const double c = (n - 1) / 2.0, r = n * 0.45;
  const auto filled = [&](int32_t x, int32_t y, int32_t z) {
    if (x < 0 || y < 0 || z < 0 || x >= n || y >= n || z >= n) return false;
    return (x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c) <= r * r;
  };
  for (int32_t x = 0; x < n; x++)
    for (int32_t y = 0; y < n; y++)
      for (int32_t z = 0; z < n; z++) {
        if (!filled(x, y, z)) continue;
        const uint32_t col = 0x203040u + uint32_t(z * 8 / n) * 0x101010u;
        const float X0 = float(x), X1 = X0 + 1, Y0 = float(y), Y1 = Y0 + 1, Z0 = float(z), Z1 = Z0 + 1;
        if (!filled(x, y, z - 1)) o.AddQuad(col, X0, Y0, Z0, X0, Y1, Z0, X1, Y1, Z0, X1, Y0, Z0);
        if (!filled(x, y, z + 1)) o.AddQuad(col, X0, Y0, Z1, X0, Y1, Z1, X1, Y1, Z1, X1, Y0, Z1);
        if (!filled(x, y - 1, z)) o.AddQuad(col, X0, Y0, Z0, X0, Y0, Z1, X1, Y0, Z1, X1, Y0, Z0);
        if (!filled(x, y + 1, z)) o.AddQuad(col, X0, Y1, Z0, X0, Y1, Z1, X1, Y1, Z1, X1, Y1, Z0);
        if (!filled(x - 1, y, z)) o.AddQuad(col, X0, Y0, Z0, X0, Y0, Z1, X0, Y1, Z1, X0, Y1, Z0);
        if (!filled(x + 1, y, z)) o.AddQuad(col, X1, Y0, Z0, X1, Y1, Z0, X1, Y1, Z1, X1, Y0, Z1);
      }
}

// The optimizer on a 128^3 model at a level (arg), once per iteration
// (the quadratic levels take seconds); the quads before and after. A
// sanitizer tree, which only shows that it runs, takes a 32^3 model.
void BM_VoxelOptimizer(benchmark::State& st) {
#ifdef ZORV_BENCH_SMOKE
  constexpr int32_t kEdge = 32;
#else
  constexpr int32_t kEdge = 128;
#endif
  const int32_t saved = vx_maxoptimizerpasscount;
  int32_t before = 0, after = 0;
  for (auto _ : st) {
    st.PauseTiming();
    TVoxelMeshOptimizerPHVOX o;
    BallQuads(o, kEdge);
    before = o.Count();
    vx_maxoptimizerpasscount = int32_t(st.range(0));
    st.ResumeTiming();
    o.Optimize();
    benchmark::DoNotOptimize(o.Count());
    after = o.EnabledCount();
  }
  vx_maxoptimizerpasscount = saved;
  st.counters["edge"] = kEdge;
  st.counters["quads_before"] = before;
  st.counters["quads_after"] = after;
}
BENCHMARK(BM_VoxelOptimizer)
    ->Arg(0)
    ->Arg(3)
    ->ArgName("level")
    ->Iterations(BenchIterations(2))
    ->Unit(benchmark::kMillisecond);

// 100 things whose state has a voxel model (a 16^3 KVX ball mapped by
// VOXELDEF), drawn as the scene does: lightmap matrix, halo, style, the
// spin angle and the model's display list.
void BM_VoxelThings(benchmark::State& st) {
  GL_UseNullDriver();
  GL_InstallVoxelModels();
  I_InitInfo(true);
  SC_InitStateNames();
  TempDir dir;
  PAK_InitFileSystem();
  std::vector<voxel_t> cells;
  for (int x = 0; x < 16; x++)
    for (int y = 0; y < 16; y++)
      for (int z = 0; z < 16; z++)
        if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) + (z - 7.5) * (z - 7.5) < 60) cells.push_back({x, y, z, 5});
  ZipBuilder z;
  z.stored("ball.kvx", KvxFile(16, 16, 16, 8 * 256, 8 * 256, 16 * 256, cells));
  PAK_AddFile(z.save(dir, "voxels.pk3"));
  WadBuilder w;
  w.lump("PLAYPAL", GreyPalette());
  w.lump("VOXELDEF", "VOXELDEF ball.kvx SCALE 2 PLACEDSPIN 30\nSTATE S_PLAY VOXEL ball.kvx\n");
  TKStringList list;
  list.Add(w.save(dir, "voxels.wad"));
  W_InitMultipleFiles(&list);
  glh_InitVoxels();

  std::vector<mobj_t> things(100);
  std::vector<glsprite_t> sprites(100);
  for (size_t i = 0; i < things.size(); i++) {
    things[i].state = &states[S_PLAY];
    things[i].angle = uint32_t(i) * 0x02000000u;
    sprites[i].voxels = states[S_PLAY].voxels;
    sprites[i].mo = &things[i];
    sprites[i].light = 1;
    sprites[i].x = float(i % 10), sprites[i].z = float(i / 10);
    sprites[i].flags = i % 4 == 0 ? 2 : 0;
    sprites[i].alpha = 0.5f;
  }
  int64_t frames = 0, framealloc = 0, drawn = 0;
  for (auto _ : st) {
    const int64_t before = allocations;
    for (glsprite_t& sp : sprites) drawn += glh_DrawVoxels(&sp) ? 1 : 0;
    if (frames > 2) framealloc += allocations - before;
    frames++;
  }
  benchmark::DoNotOptimize(drawn);
  if (kCountsAllocations && frames > 3) st.counters["allocs_per_frame"] = double(framealloc) / double(frames - 3);
  glh_ShutDownVoxels();
  W_ShutDown();
  PAK_ShutDown();
  for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  list.Clear();
  Info_ShutDown();
}
BENCHMARK(BM_VoxelThings)->Unit(benchmark::kMicrosecond);

}  // namespace
