// The OpenGL walls and flats on their CPU side, with the null GL back end:
// one frame's walk with the real wall and flat adders and the scene's passes
// drawing the lists (walls cut into pieces, flats from their display lists),
// against the software renderer's whole frame of the same views; and the
// level set-up that carves every sector's loops out of the BSP. The level is
// a terraced grid of 48 x 48 cells (9216 segs) of the frame fixtures.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "OPENGL/gl_api.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_flats.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_view.h"
#include "OPENGL/gl_walls.h"
#include "play/d_player.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "support/frames.h"

#include "bench_allocations.h"

namespace {

struct glframe_t {
  testsupport::framelevel_t level{testsupport::CodedTerraces(48), 640, 480};
  glframe_t() {
    GL_UseNullDriver();
    glh_ResetSectorFields();
    glh_ResetDrawLists();
    glh_PreprocessWallsAndFlats();
    glh_RegisterWallsAndFlats();
    glh_widescreenfactor = 1.0;
    // A swap interval that takes, as a driver's does: the frame asks again
    // each time it failed.
    glh_swapinterval.set = [](int32_t, std::string&) { return true; };
    level.Place(3000, 3000, 100, 0);
  }
  ~glframe_t() {
    glwalkadders = {};
    glscenedrawers = {};
    glscenehooks = {};
    glh_swapinterval = {};
    glh_ClipperShutDown();
    glh_ResetDrawLists();
  }
  void Turn() { level.mo.angle += 0x01000000u; }
};

void GLFrame(player_t* player) {
  R_SetupFrame(player);
  glbuild::R_ClearVisplanes();
  glh_StartDrawScene();
  glh_ClipperStartFrame();
  glbuild::R_RenderBSPNode(numnodes - 1);
  glh_DrawScene();
  glh_EndDrawScene();
}

void SoftwareFrame(player_t* player) { R_RenderPlayerView(player); }

template <void (*Frame)(player_t*)>
void BM_Frame(benchmark::State& state) {
  glframe_t f;
  for (int i = 0; i < 256; i++) {
    f.Turn();
    Frame(&f.level.player);
  }
  int64_t frames = 0, framealloc = 0;
  for (auto _ : state) {
    f.Turn();
    const int64_t before = allocations;
    Frame(&f.level.player);
    framealloc += allocations - before;
    frames++;
  }
  state.SetItemsProcessed(frames);
  state.counters["allocs_per_frame"] = double(framealloc) / double(frames);
  if (Frame == GLFrame) {
    state.counters["wall_pieces"] = double(glwalls.count);
    state.counters["flats"] = double(glflats.count);
  }
}
void BM_GLWallsAndFlatsFrame(benchmark::State& state) { BM_Frame<GLFrame>(state); }
void BM_SoftwareFrame(benchmark::State& state) { BM_Frame<SoftwareFrame>(state); }
BENCHMARK(BM_GLWallsAndFlatsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareFrame)->Unit(benchmark::kMicrosecond);

// The level set-up of the loops: every subsector carved out of the BSP.
void BM_CarveLevel(benchmark::State& state) {
  glframe_t f;
  for (auto _ : state) glh_PreprocessSectors();
  state.counters["flat_vertices"] = double(numglflatvertexes);
  state.SetItemsProcessed(int64_t(state.iterations()) * numsubsectors);
}
BENCHMARK(BM_CarveLevel)->Unit(benchmark::kMillisecond);

}  // namespace
