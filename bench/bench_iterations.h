// Fixed iteration counts of the benchmarks that set one. An optimised tree
// runs the count given; a sanitizer tree (ZORV_BENCH_SMOKE) builds the
// benchmarks only to show that each still runs, so it runs them once: its
// figures are not measurements.
#pragma once

#include <benchmark/benchmark.h>

constexpr benchmark::IterationCount BenchIterations(benchmark::IterationCount n) {
#ifdef ZORV_BENCH_SMOKE
  return n > 0 ? 1 : n;
#else
  return n;
#endif
}
