/*
 * Times fixed-point arithmetic, worker pool calls and zone memory, mostly beside a plain C++
 * counterpart. The arithmetic functions go through one template that walks two fixed operand
 * arrays, so each sees the same input. The pool benchmarks share one pool, started by whichever
 * runs first and left running. The memory benchmarks take their sizes from one formula, so zone
 * and heap get the same requests.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <thread>

#include "Base/i_system.h"
#include "Base/m_fixed.h"
#include "Base/mt_utils.h"
#include "Base/tables.h"
#include "Base/z_zone.h"

namespace {

// Operands spread over the range the play code sees.
std::vector<int32_t> Operands(size_t n, uint32_t seed) {
  std::vector<int32_t> v(n);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    // The low three bits of the generator cycle through all eight values, so shifts of 0 to 7 come
    // equally often. Seed 1 first gives 1015568748, whose low bits are 4, so the first operand is
    // 63473046.
    x = int32_t(seed) >> (seed & 7);
  }
  return v;
}

// Both arrays need the same length, as BM_Binary takes its bound from kA and indexes kB with it.
const std::vector<int32_t> kA = Operands(4096, 1);
const std::vector<int32_t> kB = Operands(4096, 2);

template <int32_t (*F)(int32_t, int32_t)>
void BM_Binary(benchmark::State& state) {
  for (auto _ : state) {
    int32_t acc = 0;
    for (size_t i = 0; i < kA.size(); i++) acc += F(kA[i], kB[i]);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kA.size()));
}

// Plain 64-bit references for the ratios.
int32_t RefMul(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 16); }
int32_t RefDiv(int32_t a, int32_t b) { return b ? int32_t((int64_t(a) << 16) / b) : 0; }
int32_t SlopeDivAbs(int32_t a, int32_t b) {
  // Halving before the sign change keeps INT32_MIN in range: it becomes 1073741824. The smaller
  // value is passed first, so -10 and 4 end in SlopeDiv(2, 5).
  const int32_t x = a < 0 ? -(a / 2) : a / 2, y = b < 0 ? -(b / 2) : b / 2;
  return x < y ? SlopeDiv(x, y) : SlopeDiv(y, x);
}

}  // namespace

BENCHMARK(BM_Binary<FixedMulInt>)->Name("FixedMulInt");
BENCHMARK(BM_Binary<RefMul>)->Name("Reference64Mul");
BENCHMARK(BM_Binary<FixedDivInt>)->Name("FixedDivInt");
BENCHMARK(BM_Binary<RefDiv>)->Name("Reference64Div");
BENCHMARK(BM_Binary<FixedMul>)->Name("FixedMulExtended");
BENCHMARK(BM_Binary<FixedDiv>)->Name("FixedDivExtended");
BENCHMARK(BM_Binary<SlopeDivAbs>)->Name("SlopeDiv");

// -- Worker pool round trips with empty jobs: microseconds per call.

namespace {

int32_t EmptyJob(void*) { return 0; }

void StartPool() {
  if (MT_PoolActive()) return;
  numcpus = int32_t(std::thread::hardware_concurrency());
  MT_Init();
}

void BM_Execute(benchmark::State& state) {
  StartPool();
  const int jobs = int(state.range(0));
  mt_job_t list[17] = {};
  // An argument of 2 fills slots 0 and 1 and leaves the other 15 null.
  for (int i = 0; i < 17; i++) list[i] = {i < jobs ? EmptyJob : nullptr, nullptr};
  for (auto _ : state)
    MT_Execute(list[0].func, nullptr, list[1].func, nullptr, list[2].func, nullptr, list[3].func,
               nullptr, list[4].func, nullptr, list[5].func, nullptr, list[6].func, nullptr,
               list[7].func, nullptr, list[8].func, nullptr, list[9].func, nullptr, list[10].func,
               nullptr, list[11].func, nullptr, list[12].func, nullptr, list[13].func, nullptr,
               list[14].func, nullptr, list[15].func, nullptr, list[16].func, nullptr);
}

void BM_Iterate(benchmark::State& state) {
  StartPool();
  for (auto _ : state) MT_Iterate(EmptyJob, nullptr, int32_t(state.range(0)));
}

// The upper bound matches the 17 job slots of MT_Execute; the lower one covers
// hardware_concurrency() returning 0.
const int kCpus = std::min(17, std::max(2, int(std::thread::hardware_concurrency())));

}  // namespace

// Wall-clock time is needed here, as the default CPU time covers the calling thread and not the
// workers.
BENCHMARK(BM_Execute)->Name("MT_Execute/jobs")->Arg(1)->Arg(2)->Arg(kCpus)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Iterate)->Name("MT_Iterate/slices")->Arg(1)->Arg(2)->Arg(kCpus)->Unit(benchmark::kMicrosecond)->UseRealTime();

// -- Zone churn and level-wide freeing against the platform heap.

namespace {

constexpr int kBlocks = 100000;

int32_t BlockSize(int i) { return 16 + (i * 37) % 240; }

// 7919 shares no factor with 100,000, so the index (i * 7919) % kBlocks hits every block exactly
// once: 0, 7919, 15838 and so on.
void BM_ZoneChurn(benchmark::State& state) {
  std::vector<void*> p(kBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; i++) p[i] = Z_Malloc(BlockSize(i), ZT_LEVEL, nullptr);
    // Free in a scattered order, the way level data and lumps come and go.
    for (int i = 0; i < kBlocks; i++) Z_Free(p[(i * 7919) % kBlocks]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}

void BM_MallocChurn(benchmark::State& state) {
  std::vector<void*> p(kBlocks);
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; i++) p[i] = std::malloc(size_t(BlockSize(i)));
    for (int i = 0; i < kBlocks; i++) std::free(p[(i * 7919) % kBlocks]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}

void BM_ZoneFreeTags(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // The pointers are dropped on purpose, since the blocks are released by tag. Every fourth
    // block gets the second tag, and the pause keeps allocation out of the time.
    for (int i = 0; i < kBlocks; i++) Z_Malloc(BlockSize(i), i % 4 ? ZT_LEVEL : ZT_LEVELTHINKER, nullptr);
    state.ResumeTiming();
    Z_FreeTags(ZT_LEVEL, 99);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}

void BM_MallocFreeAll(benchmark::State& state) {
  std::vector<void*> p(kBlocks);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kBlocks; i++) p[i] = std::malloc(size_t(BlockSize(i)));
    state.ResumeTiming();
    for (int i = 0; i < kBlocks; i++) std::free(p[i]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}

}  // namespace

BENCHMARK(BM_ZoneChurn)->Name("Z_Malloc_Z_Free/100000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocChurn)->Name("malloc_free/100000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoneFreeTags)->Name("Z_FreeTags/100000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocFreeAll)->Name("free_all/100000")->Unit(benchmark::kMillisecond);
