// The steady frames of the renderer benchmarks: a level seen turning on the
// spot, one frame per iteration, after a whole turn of warm-up (the clip
// list, the draw-seg blocks and the visplane rows reach the sizes the views
// of the level need; a sanitizer tree, whose figures are no measurements,
// warms up with one frame). Counts the frames' own heap allocations, not the
// benchmark loop's. Include bench_allocations.h first, in the same source.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_iterations.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "support/frames.h"

inline void RunTurningFrames(benchmark::State& state, testsupport::framelevel_t& level) {
  for (benchmark::IterationCount i = 0; i < BenchIterations(256); i++) {
    level.mo.angle += 0x01000000u;
    R_RenderPlayerView(&level.player);
  }
  int64_t frames = 0, framealloc = 0;
  for (auto _ : state) {
    level.mo.angle += 0x01000000u;
    const int64_t before = allocations;
    R_RenderPlayerView(&level.player);
    framealloc += allocations - before;
    frames++;
  }
  R_JoinFrameTasks();
  state.SetItemsProcessed(frames);
  state.counters["allocs_per_frame"] = double(framealloc) / double(frames);
}
