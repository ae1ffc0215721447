// The OpenGL scene's CPU side: the BSP walk with the angle clipper, the
// planes and the draw-list filling of one frame, against the software
// renderer's walk of the same views (its clip ranges, planes and wall
// columns), on a terraced grid of 48 x 48 cells (9216 segs); the heap
// allocations of a steady-state frame; and the plane look-up when every
// probe is full.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_view.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "renderer/r_bsp.h"
#include "renderer/r_frame.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "renderer/r_things.h"
#include "renderer/r_stages.h"
#include "renderer/segloops/r_segloops.h"
#include "support/frames.h"

#include "bench_allocations.h"

namespace {

// The list filling a frame does with the walk's finds: a record and a draw
// group for every seg, subsector and thing handed over.
void FillWall(seg_t* seg) {
  glwall_t* w = glh_NewWall();
  w->kind = seg->backsector ? 1 : 2;
  glh_AddDrawGroup(GDG_WALLS, glwalls.count - 1);
}
void FillFlats(int32_t subsector, glvisplane_t* floor, glvisplane_t* ceiling) {
  for (glvisplane_t* pl : {floor, ceiling}) {
    if (!pl) continue;
    glflat_t* f = glh_NewFlat();
    f->sector = subsectors[subsector].sector->number;
    f->height = float(pl->height) / 8388608.0f;
    f->ceiling = pl == ceiling;
    glh_AddDrawGroup(GDG_FLATS, glflats.count - 1);
  }
}

struct glframe_t {
  testsupport::framelevel_t level{testsupport::CodedTerraces(48), 640, 480};
  glframe_t() {
    glh_ResetSectorFields();
    glh_ResetDrawLists();
    glwalkadders.AddWall = FillWall;
    glwalkadders.AddSectorFlats = FillFlats;
    level.Place(3000, 3000, 100, 0);
  }
  ~glframe_t() {
    glwalkadders = {};
    glh_ClipperShutDown();
    glh_ResetDrawLists();
  }
  void Turn() { level.mo.angle += 0x01000000u; }
};

void GLWalk(player_t* player) {
  R_SetupFrame(player);
  glbuild::R_ClearVisplanes();
  glh_StartDrawLists();
  glh_ClipperStartFrame();
  glbuild::R_RenderBSPNode(numnodes - 1);
}

void SoftwareWalk(player_t* player) {
  R_SelectRenderSegLoops();
  R_SetupFrame(player);
  R_ClearClipSegs();
  R_ClearDrawSegs();
  R_ClearPlanes();
  R_ClearSprites();
  R_RenderBSPNode(numnodes - 1);
}

template <void (*Walk)(player_t*)>
void BM_Walk(benchmark::State& state) {
  glframe_t f;
  for (int i = 0; i < 256; i++) {
    f.Turn();
    Walk(&f.level.player);
  }
  int64_t frames = 0, framealloc = 0;
  for (auto _ : state) {
    f.Turn();
    const int64_t before = allocations;
    Walk(&f.level.player);
    framealloc += allocations - before;
    frames++;
  }
  state.SetItemsProcessed(frames);
  state.counters["allocs_per_frame"] = double(framealloc) / double(frames);
  if (Walk == GLWalk) state.counters["walls_listed"] = double(glwalls.count);
}
void BM_GLWalkClipperAndLists(benchmark::State& state) { BM_Walk<GLWalk>(state); }
void BM_SoftwareWalk(benchmark::State& state) { BM_Walk<SoftwareWalk>(state); }
BENCHMARK(BM_GLWalkClipperAndLists)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareWalk)->Unit(benchmark::kMicrosecond);

// n distinct planes in one frame, all of one hash value (argument 1) or of
// spread values (argument 0), each looked up four times: with full probes
// the second table keeps the frame linear in n.
void BM_FindPlanes(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  const bool collide = state.range(1) != 0;
  for (auto _ : state) {
    glbuild::R_ClearVisplanes();
    for (int32_t round = 0; round < 4; round++)
      for (int32_t i = 0; i < n; i++)
        benchmark::DoNotOptimize(
            collide ? glbuild::R_FindPlane(0, 1 + i * 65536, 160, 0, 0, 0, 1, 0, 0, 0, -1)
                    : glbuild::R_FindPlane(i << 16, 1, 160, 0, 0, 0, 1, 0, 0, 0, -1));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n * 4);
}
BENCHMARK(BM_FindPlanes)->ArgsProduct({{1000, 4000, 16000}, {0, 1}})->ArgNames({"planes", "collide"});

}  // namespace
