#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_tick.h"

namespace {

// --- finding an object by key -----------------------------------------------

constexpr int32_t kObjects = 10000;

// 10,000 map objects with consecutive keys, in the key list and in the ring.
struct keyfixture_t {
  std::vector<mobj_t> objs = std::vector<mobj_t>(kObjects);
  TMobjList list;
  keyfixture_t() {
    if (!mobjlist) mobjlist = new TMobjList;
    P_InitThinkers();
    for (int32_t i = 0; i < kObjects; i++) {
      objs[size_t(i)].key = uint32_t(1000 + i);
      objs[size_t(i)].thinker.function = thinkfunc_t(P_MobjThinker);
      P_AddThinker(&objs[size_t(i)].thinker);
      list.Add(&objs[size_t(i)]);
    }
  }
  ~keyfixture_t() { P_InitThinkers(); }
};

// The keys looked up: spread over the whole range, so that a ring search
// walks half the ring on average.
std::vector<uint32_t> LookupKeys() {
  std::vector<uint32_t> keys(1024);
  uint32_t seed = 7;
  for (uint32_t& k : keys) {
    seed = seed * 1664525u + 1013904223u;
    k = 1000 + (seed >> 8) % kObjects;
  }
  return keys;
}

void BM_FindByKeyList(benchmark::State& state) {
  keyfixture_t f;
  const std::vector<uint32_t> keys = LookupKeys();
  for (auto _ : state)
    for (uint32_t k : keys) benchmark::DoNotOptimize(f.list.Find(k));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(BM_FindByKeyList);

void BM_FindByKeyRing(benchmark::State& state) {
  keyfixture_t f;
  const std::vector<uint32_t> keys = LookupKeys();
  for (auto _ : state)
    for (uint32_t k : keys) benchmark::DoNotOptimize(P_FindMobjByKey(k));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(keys.size()));
}
BENCHMARK(BM_FindByKeyRing);

}  // namespace
