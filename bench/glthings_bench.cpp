// The OpenGL program's things and lights on the CPU (null GL driver): the
// sprite records, their ordering and billboards for 0, 64 and 1,000 things
// (and 400, where the ordering runs at its most); the lightmap's tic update
// with 0, 16 and 64 lights, the sum serial against threaded in one run; and
// the heap allocations of a steady-state frame and tic (target 0). On a
// real context (llvmpipe, off screen) the whole drawing of 0, 64 and 1,000
// styled sprites with the coronas of 0, 16 and 64 lights, to glFinish.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_lightmaps.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sprites.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_window.h"
#include "actordef/info_h.h"
#include "play/p_mobj_h.h"
#include "play/p_tick.h"
#include "renderer/r_dynamiclights.h"

#include "bench_allocations.h"
#include "glcontext/context_probe.h"

namespace {

gltexture_t* const faketexture = reinterpret_cast<gltexture_t*>(uintptr_t(0x1000));

struct thingset_t {
  std::vector<std::unique_ptr<mobj_t>> things;
  std::vector<glvissprite_t> vis;
  mobjinfo_t info{};
  state_t state{};
  explicit thingset_t(int32_t n) {
    info.radius = 20 * FRACUNIT;
    for (int32_t i = 0; i < n; i++) {
      things.push_back(std::make_unique<mobj_t>());
      mobj_t* t = things.back().get();
      t->x = (64 + (i * 37) % 1500) * FRACUNIT;
      t->y = ((i * 53) % 1200 - 600) * FRACUNIT;
      t->info = &info;
      t->state = &state;
      t->renderstyle = uint8_t(i % 4);
      glvissprite_t v;
      v.thing = t;
      v.scale = FRACUNIT * 160 / (1 + (i * 37) % 1500);
      vis.push_back(v);
    }
  }
};

void UseFakeTextures() {
  glspritetextures.SetupLumpPatch = [](int32_t, bool) { return faketexture; };
  glspritetextures.PatchInfo = [](const gltexture_t*, glpatchinfo_t& p) {
    p = {32, 40, 64, 64, 16, 36, 32, 40};
    return true;
  };
}

// One frame's thing work: the records, then their ordered drawing.
void BM_SceneSprites(benchmark::State& st) {
  GL_UseNullDriver();
  UseFakeTextures();
  glscenedrawers.DrawSprite = glh_DrawSprite;
  gl_drawshadows = true;
  thingset_t set(int32_t(st.range(0)));
  glh_ResetDrawLists();
  int64_t frames = 0, framealloc = 0;
  for (auto _ : st) {
    const int64_t before = allocations;
    glh_StartDrawLists();
    glh_ClearVisibleLights();
    for (const glvissprite_t& v : set.vis) glh_AddSprite(&v);
    glh_SortLights();
    glh_DrawSprites();
    if (frames > 2) framealloc += allocations - before;
    frames++;
  }
  if (kCountsAllocations && frames > 3) st.counters["allocs_per_frame"] = double(framealloc) / double(frames - 3);
  glscenedrawers = {};
  glspritetextures = {};
  Z_FreeTags(ZT_LEVEL, 99);
  glh_ResetDrawLists();
  glh_FreeVisibleLights();
}
BENCHMARK(BM_SceneSprites)->Arg(0)->Arg(64)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);

std::vector<lightdef_t> lightdefs;

void FillLights(int32_t n) {
  lightdefs.assign(size_t(std::max(n, 1)), lightdef_t{});
  glh_ClearVisibleLights();
  for (int32_t i = 0; i < n; i++) {
    lightdef_t& d = lightdefs[size_t(i)];
    d.color[0] = 1, d.color[1] = 0.5f, d.color[2] = 0.25f;
    d.size = 1.0f + 0.02f * float(i % 10);
    glh_AddVisibleLight(&d, float(i % 8) * 1.5f - 6, float(i % 3) * 0.5f, float(i / 8) * 1.5f - 6);
  }
}

void OpenHeights(float, float, float, float& floor, float& ceiling) {
  floor = -2;
  ceiling = 2;
}

// The tic update with n lights: arg 1 threaded (the worker pool), 0 serial.
void BM_LightmapTic(benchmark::State& st) {
  GL_UseNullDriver();
  glh_InitShadowLights();
  glh_InitLightmaps();
  glh_LightmapHeights = OpenHeights;
  glcamera = {};
  FillLights(int32_t(st.range(0)));
  const bool threaded = st.range(1) != 0;
  const bool saved = usemultithread;
  usemultithread = threaded;
  if (threaded) MT_Init();
  int64_t tics = 0, ticalloc = 0;
  leveltime = 1;
  glh_UpdateLightmap();  // the first one makes the texture
  for (auto _ : st) {
    const int64_t before = allocations;
    leveltime++;
    glh_UpdateLightmap();
    if (tics > 2) ticalloc += allocations - before;
    tics++;
  }
  if (kCountsAllocations && tics > 3) st.counters["allocs_per_tic"] = double(ticalloc) / double(tics - 3);
  if (threaded) MT_ShutDown();
  usemultithread = saved;
  glh_ShutDownLightmaps();
  glh_FreeVisibleLights();
  leveltime = 0;
}
BENCHMARK(BM_LightmapTic)
    ->ArgsProduct({{0, 16, 64}, {0, 1}})
    ->ArgNames({"lights", "threaded"})
    ->Unit(benchmark::kMicrosecond);

// The sum alone, serial against threaded, on the same 64 lights.
void BM_LightmapSum(benchmark::State& st) {
  GL_UseNullDriver();
  glh_InitShadowLights();
  glh_InitLightmaps();
  glh_LightmapHeights = OpenHeights;
  FillLights(64);
  const bool threaded = st.range(0) != 0;
  if (threaded) MT_Init();
  // The first sum touches the grid's pages for the first time.
  glh_SumLightmap(glvislights, numglvislights, threaded);
  for (auto _ : st) glh_SumLightmap(glvislights, numglvislights, threaded);
  if (threaded) MT_ShutDown();
  glh_ShutDownLightmaps();
  glh_FreeVisibleLights();
}
BENCHMARK(BM_LightmapSum)->Arg(0)->Arg(1)->ArgName("threaded")->Unit(benchmark::kMicrosecond);

// The whole frame on a real context: the sprites' records, ordering and
// billboards (a 32 x 64 texture, all four styles), then the coronas, drawn
// in an orthographic view that holds every thing, up to glFinish. Not in a
// sanitizer tree: its leak tracer can crash on the driver's threads at exit.
#ifndef ZORV_BENCH_SMOKE
void BM_SceneSpritesOnContext(benchmark::State& st) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string why;
  if (!glcontexttest::ContextAvailable(why)) {
    st.SkipWithError(("no OpenGL context: " + why).c_str());
    return;
  }
  const int32_t savedw = gl_screenwidth, savedh = gl_screenheight;
  const bool savedfull = gl_fullscreen, savedboost = uselightboost;
  gl_screenwidth = 640, gl_screenheight = 480, gl_fullscreen = false;
  uselightboost = true;
  glh_ResetState();
  GL_InitGraphics();
  static GLuint texture = 0;
  std::vector<uint8_t> texels(32 * 64 * 4, 200);
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  UseFakeTextures();
  glspritetextures.BindPatch = [](gltexture_t*, int32_t) { gl.BindTexture(GL_TEXTURE_2D, texture); };
  glscenedrawers.DrawSprite = glh_DrawSprite;
  gl_drawshadows = false;
  gl.Viewport(0, 0, 640, 480);
  gl.Disable(GL_DEPTH_TEST);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(-13, 5, -1, 2, -20, 20);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  glcamera = {};
  thingset_t set(int32_t(st.range(0)));
  glh_ResetDrawLists();
  const auto frame = [&set, lights = int32_t(st.range(1))] {
    gl.Clear(GL_COLOR_BUFFER_BIT);
    glh_StartDrawLists();
    FillLights(lights);
    for (const glvissprite_t& v : set.vis) glh_AddSprite(&v);
    glh_SortLights();
    glh_DrawSprites();
    glh_DrawCoronas();
    gl.Finish();
  };
  // The driver compiles its programs for the states on their first use.
  for (int i = 0; i < 3; i++) frame();
  for (auto _ : st) frame();
  glscenedrawers = {};
  glspritetextures = {};
  Z_FreeTags(ZT_LEVEL, 99);
  glh_ResetDrawLists();
  glh_FreeVisibleLights();
  glh_FreeLightTexture();
  gl.DeleteTextures(1, &texture);
  GL_ShutDownGraphics();
  gl_screenwidth = savedw, gl_screenheight = savedh, gl_fullscreen = savedfull;
  uselightboost = savedboost;
}
BENCHMARK(BM_SceneSpritesOnContext)
    ->ArgsProduct({{0, 64, 1000}, {0, 16, 64}})
    ->ArgNames({"sprites", "lights"})
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
