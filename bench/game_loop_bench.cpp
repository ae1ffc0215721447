// The main loop while it waits for the next tic, against a busy-waiting
// reference in the same run (process CPU time per wall second), and the
// heap allocations of the per-tic update and game ticker in the level state.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "play/d_player.h"

#include "bench_allocations.h"

namespace {

double Seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The game in the level state with one player and a body, as after a
// level's set-up (the bench builds no map: the tickers run on what there is).
void StartLevel() {
  static mobj_t body;
  OutputHook = [](std::string_view) {};
  nodrawers = true;
  singletics = false;
  D_ResetNetState();
  numnetnodes = 1;
  nodeingame[0] = true;
  playeringame[0] = true;
  players[0].mo = &body;
  body.player = &players[0];
  players[0].playerstate = PST_LIVE;
  gamestate = gs_level;
  gameaction = ga_nothing;
}

// The loop's tic runner: it sleeps until the next tic.
void BM_WaitingLoop(benchmark::State& state) {
  StartLevel();
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), w0 = Seconds(CLOCK_MONOTONIC);
    const int32_t until = gametic + 7;
    while (gametic < until) D_RunMultipleTicks();
    cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    wall += Seconds(CLOCK_MONOTONIC) - w0;
  }
  state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_WaitingLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the same tics, but spinning on the tic clock between them.
void BM_BusyWaitReference(benchmark::State& state) {
  StartLevel();
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), w0 = Seconds(CLOCK_MONOTONIC);
    for (int i = 0; i < 7; i++) {
      const int32_t t = I_GetTime();
      while (I_GetTime() == t) {
      }
      NetUpdate();
      G_Ticker();
      gametic++;
    }
    cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    wall += Seconds(CLOCK_MONOTONIC) - w0;
  }
  state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_BusyWaitReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap allocations of one tic's update and game ticker in a level.
void BM_TicAllocations(benchmark::State& state) {
  StartLevel();
  int64_t tics = 0;
  const int64_t before = allocations.load();
  for (auto _ : state) {
    NetUpdate();
    G_Ticker();
    gametic++;
    tics++;
  }
  if (kCountsAllocations && tics) state.counters["allocs_per_tic"] = double(allocations.load() - before) / double(tics);
}
BENCHMARK(BM_TicAllocations);

}  // namespace
