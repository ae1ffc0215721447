#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/g_game.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"

namespace {

// --- one tic of 2,000 objects on the large grid -----------------------------

constexpr int32_t kMovers = 2000;
constexpr int kCells = 32;  // 32 x 32 cells of 128 units

struct ticfixture_t {
  testsupport::TempDir dir;
  TKStringList wads;
  std::vector<mobj_t*> movers;
  uint32_t seed = 12345;

  int32_t Rand(int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(n));
  }
  bool Pillar(int c, int r) const { return c % 4 == 2 && r % 4 == 2; }

  ticfixture_t() {
    I_InitInfo(true);
    if (!mobjlist) mobjlist = new TMobjList;
    // Open cells and, every fourth cell both ways, a closed pillar cell that
    // things hit, slide along and bounce off, besides the outer walls.
    testsupport::MapSector open, closed;
    closed.ceiling = 0;
    const testsupport::CellMap map(kCells, kCells, 128, {open, closed},
                                   [this](int c, int r) { return Pillar(c, r) ? 1 : 0; });
    testsupport::WadBuilder wad;
    testsupport::AddMapWithResources(wad, map, "E1M1");
    wads.Add(wad.save(dir, "grid.wad"));
    W_InitMultipleFiles(&wads);
    P_DefaultResetNameTables();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    P_InitIntercepts();
    levelmapname = "E1M1";
    P_LoadLevelLumps(W_GetNumForName("E1M1"));
    P_InitThinkers();
    gamestate = gs_level;

    struct kind_t {
      uint32_t flags, flags3;
    };
    const kind_t kinds[3] = {{MF_SOLID | MF_SHOOTABLE | MF_SLIDE, 0},
                             {MF_SOLID | MF_SHOOTABLE | MF_NOGRAVITY, MF3_EX_WALLBOUNCE},
                             {MF_SOLID | MF_SHOOTABLE, 0}};
    int32_t types[3];
    for (int k = 0; k < 3; k++) {
      types[k] = Info_GetNewMobjInfo();
      const int32_t st = Info_GetNewState();
      states[st].tics = states[st].tics2 = 4;
      mobjinfo[types[k]].spawnstate = st;
      mobjinfo[types[k]].flags = kinds[k].flags;
      mobjinfo[types[k]].flags3_ex = kinds[k].flags3;
      mobjinfo[types[k]].radius = 16 * FRACUNIT;
      mobjinfo[types[k]].height = 56 * FRACUNIT;
    }
    for (int32_t i = 0; i < kMovers; i++) {
      int c, r;
      do {
        c = Rand(kCells);
        r = Rand(kCells);
      } while (Pillar(c, r));
      const fixed_t x = (c * 128 + 24 + Rand(80)) * FRACUNIT, y = (r * 128 + 24 + Rand(80)) * FRACUNIT;
      movers.push_back(P_SpawnMobj(x, y, ONFLOORZ, types[i % 3]));
    }
  }
  ~ticfixture_t() {
    P_InitThinkers();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    W_ShutDown();
    P_ResetRendererHooks();
    Info_ShutDown();
  }
  // Objects that came to rest get a new push, so that every tic moves all.
  void Push() {
    for (mobj_t* mo : movers)
      if (mo->momx == 0 && mo->momy == 0) {
        mo->momx = (Rand(25) - 12) * FRACUNIT;
        mo->momy = (Rand(25) - 12) * FRACUNIT;
      }
  }
};

void BM_TicLargeGrid(benchmark::State& state) {
  ticfixture_t f;
  // Warm-up: cell arrays, sector nodes, intercepts and the crossed-line
  // list reach the capacity the crowd needs.
  for (int i = 0; i < 1000; i++) {
    f.Push();
    P_Ticker();
  }
  const int64_t before = allocations;
  const int32_t zoneblocks = memmanager ? memmanager->Count() : 0;
  int64_t tics = 0;
  for (auto _ : state) {
    f.Push();
    P_Ticker();
    tics++;
  }
  state.SetItemsProcessed(tics);
  if (kCountsAllocations) state.counters["allocs_per_tic"] = double(allocations - before) / double(tics);
  state.counters["zone_blocks_added"] = double((memmanager ? memmanager->Count() : 0) - zoneblocks);
}
BENCHMARK(BM_TicLargeGrid)->Unit(benchmark::kMicrosecond);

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
