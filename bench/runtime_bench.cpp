#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Base/m_fixed.h"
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
