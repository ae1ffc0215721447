#include <benchmark/benchmark.h>

#include "platform/i_path.h"

// Resolving a Windows-style name through the cached folder listings.
static void BM_ResolvePath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(I_ResolvePath("\\USR\\SHARE\\DOC"));
}
BENCHMARK(BM_ResolvePath);
