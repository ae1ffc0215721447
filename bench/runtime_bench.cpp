#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <thread>

#include "Base/i_system.h"
#include "Base/m_fixed.h"
#include "Base/mt_utils.h"
#include "Base/tables.h"

namespace {

// Operands spread over the range the play code sees.
std::vector<int32_t> Operands(size_t n, uint32_t seed) {
  std::vector<int32_t> v(n);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = int32_t(seed) >> (seed & 7);
  }
  return v;
}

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

const int kCpus = std::min(17, std::max(2, int(std::thread::hardware_concurrency())));

}  // namespace

BENCHMARK(BM_Execute)->Name("MT_Execute/jobs")->Arg(1)->Arg(2)->Arg(kCpus)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Iterate)->Name("MT_Iterate/slices")->Arg(1)->Arg(2)->Arg(kCpus)->Unit(benchmark::kMicrosecond)->UseRealTime();
