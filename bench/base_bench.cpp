#include <benchmark/benchmark.h>

#include <string>

#include "Base/d_pelkor_strings.h"
#include "platform/i_path.h"

// Resolving a Windows-style name through the cached folder listings.
static void BM_ResolvePath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(I_ResolvePath("\\USR\\SHARE\\DOC"));
}
BENCHMARK(BM_ResolvePath);

// Case-insensitive look-up in a string list of a few thousand names: a hit
// near the end (the search is linear) and a miss.
namespace {
TKStringList& LookUpNames() {
  static TKStringList names;
  if (names.GetCount() == 0)
    for (int i = 0; i < 4000; i++) names.Add("ACTOR_NAME_" + std::to_string(i));
  return names;
}
}  // namespace

static void BM_StringListIndexOfHit(benchmark::State& state) {
  TKStringList& names = LookUpNames();
  for (auto _ : state) benchmark::DoNotOptimize(names.IndexOf("actor_name_3999"));
}
BENCHMARK(BM_StringListIndexOfHit);

static void BM_StringListIndexOfMiss(benchmark::State& state) {
  TKStringList& names = LookUpNames();
  for (auto _ : state) benchmark::DoNotOptimize(names.IndexOf("actor_name_x"));
}
BENCHMARK(BM_StringListIndexOfMiss);
