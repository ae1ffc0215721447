#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_pspr.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "play/p_user.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"
#include "bench_level.h"

namespace {

// --- one tic of 2,000 objects on the large grid -----------------------------

constexpr int32_t kMovers = 2000;
constexpr int kCells = 32;  // 32 x 32 cells of 128 units

bool Pillar(int c, int r) { return c % 4 == 2 && r % 4 == 2; }

// The grid as E1M1, loaded with fresh info tables and an empty thinker ring:
// open cells and, every fourth cell both ways, a closed pillar cell that
// things hit, slide along and bounce off, besides the outer walls.
void LoadGrid(const testsupport::TempDir& dir, TKStringList& wads) {
  I_InitInfo(true);
  if (!mobjlist) mobjlist = new TMobjList;
  testsupport::MapSector open, closed;
  closed.ceiling = 0;
  const testsupport::CellMap map(kCells, kCells, 128, {open, closed}, [](int c, int r) { return Pillar(c, r) ? 1 : 0; });
  LoadBenchLevel(map, dir, wads);
}

struct ticfixture_t {
  testsupport::TempDir dir;
  TKStringList wads;
  std::vector<mobj_t*> movers;
  uint32_t seed = 12345;

  int32_t Rand(int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(n));
  }

  ticfixture_t() {
    LoadGrid(dir, wads);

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
  ~ticfixture_t() { FreeBenchLevel(); }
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

// --- four players running, jumping and firing on the large grid -------------

constexpr int32_t kPlayers = 4;

struct playerfixture_t {
  testsupport::TempDir dir;
  TKStringList wads;
  weaponinfo_t savedpistol = weaponinfo[wp_pistol];

  playerfixture_t() {
    LoadGrid(dir, wads);

    // A pistol that fires while the trigger is held.
    const auto state = [](int32_t tics, actionf_p2 action) {
      const int32_t s = Info_GetNewState();
      states[s].tics = states[s].tics2 = tics;
      states[s].action.acp1 = action;
      states[s].nextstate = s;
      return s;
    };
    weaponinfo_t& w = weaponinfo[wp_pistol];
    w.readystate = state(1, A_WeaponReady);
    w.upstate = state(1, A_Raise);
    w.downstate = state(1, A_Lower);
    w.flashstate = state(2, A_Light1);
    states[w.flashstate].nextstate = 0;
    w.atkstate = state(3, A_FirePistol);
    const int32_t refire = state(3, A_ReFire);
    states[w.atkstate].nextstate = refire;
    states[refire].nextstate = w.readystate;

    for (int32_t i = 0; i < kPlayers; i++) {
      playeringame[i] = true;
      players[i] = player_t{};
      players[i].health = 100;
      players[i].readyweapon = wp_pistol;
      players[i].weaponowned[wp_pistol] = 1;
      mapthing_t mt;
      mt.x = int16_t(64 + 128 * (4 * i + 1));
      mt.y = int16_t(64 + 128 * (4 * i + 1));
      mt.angle = int16_t(45 * i);
      mt.type = int16_t(i + 1);
      mt.options = 7;
      P_SpawnPlayer(&mt);
    }
  }
  ~playerfixture_t() {
    weaponinfo[wp_pistol] = savedpistol;
    for (bool& b : playeringame) b = false;
    for (player_t& p : players) p = player_t{};
    FreeBenchLevel();
  }
  // The scripted commands of tic t: run forward turning slowly, jump every
  // 20 tics, keep the trigger held; the bullets never run out.
  void Commands(int64_t t) {
    for (int32_t i = 0; i < kPlayers; i++) {
      ticcmd_t& cmd = players[i].cmd;
      cmd = ticcmd_t{};
      cmd.forwardmove = 50;
      cmd.angleturn = int16_t(i % 2 ? 300 : -300);
      cmd.jump = (t + i) % 20 == 0 ? 2 : 0;
      cmd.buttons = BT_ATTACK;
      players[i].ammo[am_bullet] = 100;
    }
  }
};

void BM_PlayerTicsLargeGrid(benchmark::State& state) {
  playerfixture_t f;
  int64_t t = 0;
  // Warm-up, as for the crowd above; the players keep drifting into cells
  // they have not touched yet, whose first use still allocates.
  for (; t < 20000; t++) {
    f.Commands(t);
    P_Ticker();
  }
  const int64_t before = allocations;
  int64_t tics = 0;
  for (auto _ : state) {
    f.Commands(t++);
    P_Ticker();
    tics++;
  }
  // Read before the counters below allocate their entries.
  const double allocspertic = double(allocations - before) / double(tics);
  state.counters["per_player_tic"] =
      benchmark::Counter(double(tics * kPlayers), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (kCountsAllocations) state.counters["allocs_per_tic"] = allocspertic;
}
BENCHMARK(BM_PlayerTicsLargeGrid)->Unit(benchmark::kMicrosecond);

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
