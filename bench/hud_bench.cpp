// The status and overlay layers at 1920 x 1080: the overlay's screen pass in
// 8- and 32-bit colour, serial against pooled in one run; the status
// layer's copy onto the frame; and the heap allocations of one tic of the
// heads-up text, the status bar logic and the overlay refresh (target 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Base/d_pelkor_text.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "bench_allocations.h"
#include "game/g_game.h"
#include "game/hu_stuff.h"
#include "game/psi_overlay.h"
#include "game/st_stuff.h"
#include "game/zorv_hud.h"
#include "play/d_player.h"
#include "play/p_tick.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"

namespace {

constexpr int W = 1920, H = 1080;

struct World {
  std::vector<uint32_t> frame;
  TOverlayDrawer* overlay = nullptr;
  World() {
    MT_Init();
    soft_screenwidth = W;
    soft_screenheight = H;
    V_AllocScreens();
    uint8_t pal[768];
    for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 5);
    I_SetPalette(pal);
    frame.assign(size_t(W) * H, 0);
    screen32 = frame.data();
    overlay = new TOverlayDrawer();
    // Shapes over most of the picture, with transparent gaps between them.
    for (int i = 0; i < 60; i++)
      overlay->FillRect(i * 5 % 300, i * 3 % 190, i * 5 % 300 + 12, i * 3 % 190 + 6, uint8_t(i + 1));
    overlay->PutLine(0, 0, 319, 199, 200);
    // The status layer: a bar at the bottom and a crosshair.
    for (int y = 160; y < 200; y++)
      for (int x = 0; x < 320; x++) screens[ST_LAYER].data[y * 320 + x] = uint8_t(x + y);
    screens[ST_LAYER].data[100 * 320 + 160] = 80;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_OverlayScreenPass(benchmark::State& state) {
  World& w = world();
  const bool frame32 = state.range(0) != 0;
  const int32_t parts = int32_t(state.range(1));
  for (auto _ : state) {
    w.overlay->ScreenPassParts(frame32 ? nullptr : screens[0].data, frame32 ? w.frame.data() : nullptr, W, parts);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(frame32 ? "32-bit" : "8-bit") + (parts > 1 ? " pooled" : " serial"));
}
BENCHMARK(BM_OverlayScreenPass)->Args({0, 1})->Args({0, 8})->Args({1, 1})->Args({1, 8})->Unit(benchmark::kMicrosecond);

void BM_StatusLayerCopy(benchmark::State& state) {
  world();
  usemultithread = state.range(0) != 0;
  for (auto _ : state) {
    V_CopyRectTransparent(0, 0, ST_LAYER, 320, 200, 0, 0, 0, true);
    benchmark::ClobberMemory();
  }
  usemultithread = true;
  state.SetLabel(state.range(0) ? "pooled" : "serial");
}
BENCHMARK(BM_StatusLayerCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One tic of the heads-up text, the status bar logic and the overlay
// refresh with live items, a message arriving every 35 tics.
void BM_TicAllocations(benchmark::State& state) {
  World& w = world();
  static mobj_t body;
  consoleplayer = 0;
  playeringame[0] = true;
  players[0].mo = &body;
  HU_ResetForLevel();
  ST_ResetState();
  TOverlayDrawer& o = *w.overlay;
  o.Clear();
  o.DrawText(1 << 30, "a text longer than the short-string buffer", 2, 160, 100);
  o.DrawRect(1 << 30, 200, 10, 10, 10, 10, 60, 40);
  o.DrawLine(1 << 30, 10, 200, 10, 0, 199, 319, 0);
  o.DrawPixel(1 << 30, 10, 10, 200, 5, 5);
  OutputHook = [](std::string_view) {};  // the messages' console copies
  const std::string pickup = "Picked up a clip.";
  int64_t tics = 0;
  const int64_t before = allocations;
  for (auto _ : state) {
    if (tics % 35 == 0) SetPlayerMessage(players[0], pickup);
    HU_RunTic();
    ST_Tick();
    o.Refresh();
    leveltime++;
    tics++;
  }
  if (kCountsAllocations && tics) state.counters["allocs_per_tic"] = double(allocations - before) / double(tics);
}
BENCHMARK(BM_TicAllocations);

}  // namespace
