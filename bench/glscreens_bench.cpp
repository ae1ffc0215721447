// The OpenGL program's screens on their CPU side at 1920 x 1080, with the
// null GL back end: the automap of a level of 2,025 sectors drawn through its
// draw list (lines, and textured floor triangles) against the software
// automap of the same level; one step of the cross-fade against a plain copy
// of the frame; the menu background's shading of the 2D screen (1024 x 576)
// on the caller and the shading thread against the caller alone; and the
// frame finish with the whole 2D screen changed (a menu) and with nothing
// changed (a full-screen view), with the rows it uploads. Each counts the
// heap allocations of a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/i_threads.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_amlist.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_automap.h"
#include "OPENGL/gl_display.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_window.h"
#include "OPENGL/gl_wipe.h"
#include "game/am_fixture.h"
#include "game/am_map.h"
#include "game/am_textured.h"
#include "game/d_loop.h"
#include "game/g_game.h"
#include "game/m_menu.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_screenrules.h"
#include "resources/v_video.h"
#include "bench_allocations.h"

namespace {

constexpr int W = 1920, H = 1080;

// The screens of the software program (8-bit, the window's size) or of
// this program (the 2D screen in 32-bit colour with its alpha rules).
void UseScreens(bool twod) {
  static std::vector<uint32_t> frame;
  gl_screenwidth = soft_screenwidth = W;
  gl_screenheight = soft_screenheight = H;
  v_alphascreen = twod;
  v_screensizehook = nullptr;
  if (twod)
    v_screensizehook = [](int32_t& w, int32_t& h) {
      const gl2dsize_t s = V_2DScreenSize(gl_screenwidth, gl_screenheight);
      w = s.width;
      h = s.height;
    };
  V_AllocScreens();
  uint8_t pal[768];
  for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 5);
  I_SetPalette(pal);
  videomode32 = twod;
  // As the window layer's block: the screen texture's square at least, as
  // its first full upload reads.
  frame.assign(std::max(size_t(V_GetScreenWidth(0)) * size_t(V_GetScreenHeight(0)), size_t(1024) * 1024), 0);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = uint32_t(i * 2654435761u);
  screen32 = twod ? frame.data() : nullptr;
  GL_UseNullDriver();
}

struct AutomapWorld {
  amtest::TextureSource source;
  amtest::Level level;
  mobj_t body;
  AutomapWorld() {
    UseScreens(false);
    // 45 x 45 cells of 64 units, all seen.
    amtest::BuildGrid(level, 45, 64, true);
    AM_InitTextured();
    am_fw = W;
    am_fh = H * 169 / 200;
    am_reveal = 0;
    automapstate = 1;
    amtest::PlacePlayer(body, 0, 0, 0x2345678u);
    amtest::PlaceWindow(-W / 2, -am_fh / 2, 1);
    allowautomaprotate = true;
  }
};

AutomapWorld& automapworld() {
  static AutomapWorld w;
  return w;
}

// range(0): 1 this program's draw list, 0 the software automap; range(1):
// 1 textured floors.
void BM_Automap(benchmark::State& state) {
  automapworld();
  UseScreens(false);
  usemultithread = false;
  const bool opengl = state.range(0) != 0;
  if (opengl) {
    GL_RegisterAutomap();
    // The flats' binds are the texture manager's (its own benchmark).
    glautomapservices.flatlump = [](int32_t flat) { return flat; };
    glautomapservices.bindflat = [](int32_t, int32_t, int32_t) { return 1.0f; };
  } else {
    amoutput = {};
  }
  texturedautomap = state.range(1) != 0;
  AM_Drawer();  // the buffers and the list grow once
  const int64_t before = allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    AM_Drawer();
    benchmark::ClobberMemory();
    frames++;
  }
  if (kCountsAllocations && frames) state.counters["allocs_per_frame"] = double(allocations - before) / double(frames);
  glh_FreeAutomapLines();
  amoutput = {};
  glautomapservices = {};
  texturedautomap = false;
}
BENCHMARK(BM_Automap)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"opengl", "textured"})->Unit(benchmark::kMicrosecond);

// One step of the cross-fade of two 1920 x 1080 frames into its 2048 x 2048
// picture; range(0) 0: a copy of one frame instead, the least a step can do.
void BM_CrossFade(benchmark::State& state) {
  UseScreens(true);
  glbuild::glwipe_readframe = [](uint32_t* pixels, int32_t width, int32_t height) {
    static uint32_t seed = 1;
    for (size_t i = 0; i < size_t(width) * size_t(height); i++) pixels[i] = uint32_t(i * 2654435761u) ^ seed;
    seed++;
  };
  glbuild::Wipe_StartScreen();
  glbuild::Wipe_EndScreen();
  glbuild::Wipe_InitFade();
  std::vector<uint32_t> copy(size_t(W) * H);
  const bool fade = state.range(0) != 0;
  const int64_t before = allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    if (fade) {
      if (glbuild::Wipe_DoFade(1)) glbuild::glwipe.level = 0x10000;
    } else {
      std::memcpy(copy.data(), glbuild::glwipe.startpicture, copy.size() * 4);
    }
    benchmark::ClobberMemory();
    frames++;
  }
  if (kCountsAllocations && frames) state.counters["allocs_per_frame"] = double(allocations - before) / double(frames);
  glbuild::Wipe_FreeScreens();
  glbuild::Wipe_ExitFade();
  glbuild::glwipe_readframe = nullptr;
}
BENCHMARK(BM_CrossFade)->Arg(0)->Arg(1)->ArgName("fade")->Unit(benchmark::kMicrosecond);

// The menu background's shading of the 2D screen; range(0) 1: the caller
// and the shading thread, each half of the screen.
void BM_MenuShading(benchmark::State& state) {
  UseScreens(true);
  if (!menuShadeThread) menuShadeThread = new TKThread(M_ShadeWorker);
  usemultithread = state.range(0) != 0;
  wipeinprogress = false;
  const int64_t before = allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    shademenubackground = 1;
    M_ShadeBackground();
    benchmark::ClobberMemory();
    frames++;
  }
  if (kCountsAllocations && frames) state.counters["allocs_per_frame"] = double(allocations - before) / double(frames);
  usemultithread = false;
}
BENCHMARK(BM_MenuShading)->Arg(0)->Arg(1)->ArgName("threads2")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The frame finish of this program; range(0) 1: every row of the 2D screen
// changes each frame (all of it uploads), 0: a full-screen view with nothing
// drawn on the 2D screen (the rows are compared, none uploads).
void BM_FrameFinish(benchmark::State& state) {
  UseScreens(true);
  gl_screentexturewidth = gl_screentextureheight = 1024;
  gl_screentexture = 1;
  GL_ResetFrameState();
  glframe.endscreenlatch = false;
  gamestate = gs_level;
  automapstate = 0;
  const bool changing = state.range(0) != 0;
  screenblocks = 12;
  newtic = true;
  const size_t pixels = size_t(V_GetScreenWidth(0)) * size_t(V_GetScreenHeight(0));
  uint32_t colour = 0xFF000000u;
  const auto change = [&] {
    if (!changing || !screen32) return;
    colour ^= 1;
    std::fill_n(screen32, pixels, colour);
  };
  // The rows uploaded in 30 frames once the first full uploads are past,
  // counted on the recording back end.
  glrecorder_t rec;
  GL_UseRecorder(rec);
  for (int i = 0; i < 40; i++) {
    change();
    GL_DrawScreenLayer(false);
  }
  rec.Clear();
  for (int i = 0; i < 30; i++) {
    change();
    GL_DrawScreenLayer(false);
  }
  int64_t rows = 0;
  for (const glrecupload_t& u : rec.uploads) rows += u.height;
  GL_UseNullDriver();
  const int64_t before = allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    change();
    GL_DrawScreenLayer(false);
    benchmark::ClobberMemory();
    frames++;
  }
  state.counters["rows_per_frame"] = double(rows) / 30.0;
  if (kCountsAllocations && frames) state.counters["allocs_per_frame"] = double(allocations - before) / double(frames);
  gldisplayhooks = {};
  if (screen32) std::fill_n(screen32, pixels, 0u);
  gamestate = gs_demoscreen;
  gl_screentexture = 0;
  gl_screentexturewidth = gl_screentextureheight = 0;
}
BENCHMARK(BM_FrameFinish)->Arg(0)->Arg(1)->ArgName("changing")->Unit(benchmark::kMicrosecond);

}  // namespace
