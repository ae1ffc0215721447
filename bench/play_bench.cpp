// Play: the refit walk over the objects touching a moving sector, in linear
// time against the plain scan that restarts from the list's head after
// every object, with 1000 objects in one sector. Both walks must visit in
// the same order; the program stops when they do not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "Base/z_zone.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "play/p_secnode.h"

namespace {

constexpr int kThings = 1000;

std::deque<mobj_t> things;
sector_t sector;
std::vector<mobj_t*> order;
int blood = 0;

void Record(mobj_t* m) { order.push_back(m); }

// A crushing ceiling: every eighth object sprays blood, a new object that
// joins the sector's list at its head.
void Crush(mobj_t* m) {
  order.push_back(m);
  if (blood > 0 && (order.size() & 7) == 0) {
    blood--;
    things.emplace_back();
    things.back().health = int32_t(things.size());
    P_AddSecnode(&sector, &things.back(), nullptr);
  }
}

void Fill() {
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearSecnodes();
  things.clear();
  sector = sector_t{};
  for (int i = 0; i < kThings; i++) {
    things.emplace_back();
    things.back().health = int32_t(things.size());
    P_AddSecnode(&sector, &things.back(), nullptr);
  }
}

// The visit order as the objects' creation numbers.
std::vector<int32_t> Walk(void (*walk)(sector_t*), changesectortest_t test, int spray) {
  Fill();
  order.clear();
  blood = spray;
  changesectortest = test;
  walk(&sector);
  std::vector<int32_t> ids;
  for (mobj_t* m : order) ids.push_back(m->health);
  return ids;
}

// The two walks agree, with and without objects joining during the walk.
[[maybe_unused]] const bool checked = [] {
  for (int spray : {0, 200}) {
    if (Walk(P_RefitSectorThings, Crush, spray) != Walk(P_RefitSectorThingsRestart, Crush, spray)) {
      std::fprintf(stderr, "play_bench: the linear refit walk visits in another order than the restart walk\n");
      std::exit(1);
    }
  }
  return true;
}();

template <void (*W)(sector_t*)>
void BM_Refit(benchmark::State& state) {
  Fill();
  changesectortest = Record;
  for (auto _ : state) {
    order.clear();
    W(&sector);
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kThings);
}

}  // namespace

BENCHMARK(BM_Refit<P_RefitSectorThings>)->Name("RefitLinear1000");
BENCHMARK(BM_Refit<P_RefitSectorThingsRestart>)->Name("RefitRestart1000");
