/*
 * Times three costly parts of the play simulation on one generated grid level: whole tics with a
 * crowd of chasing monsters, line-of-sight checks and blast damage. Each benchmark first
 * constructs a gridfixture_t, which loads the level, then adds its own states and object types to
 * the global tables and spawns objects at random points. The generator starts from the same seed
 * each time, so repeated runs meet the same layout. The fixture must outlive every use of the
 * spawned objects, since its destructor frees the level.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_enemy.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_sight.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"
#include "bench_level.h"

namespace {

constexpr int kCells = 32;  // 32 x 32 cells of 128 units

// The large grid of open cells with a closed pillar cell every fourth cell
// both ways; REJECT all clear, or with every pair of different sectors set.
struct gridfixture_t {
  testsupport::TempDir dir;
  TKStringList wads;
  uint32_t seed = 12345;

  // Unsigned arithmetic wraps by definition, and the low eight bits are dropped because they
  // repeat soonest in such a generator. n must be positive; the result runs from 0 to n - 1.
  int32_t Rand(int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(n));
  }
  static bool Pillar(int c, int r) { return c % 4 == 2 && r % 4 == 2; }
  // A random point in an open cell.
  void OpenPoint(fixed_t& x, fixed_t& y) {
    int c, r;
    do {
      c = Rand(kCells);
      r = Rand(kCells);
    } while (Pillar(c, r));
    // Offsets of 24 to 103 keep the centre at least 24 units inside the cell, so an object of
    // radius 16 stays clear of a neighbouring pillar. In cell 3 the coordinate lies between 408
    // and 487.
    x = (c * 128 + 24 + Rand(80)) * FRACUNIT;
    y = (r * 128 + 24 + Rand(80)) * FRACUNIT;
  }

  // Each quarter of the grid is its own sector (3 the pillars), so that
  // REJECT has pairs to refuse.
  explicit gridfixture_t(bool rejectall) {
    I_InitInfo(true);
    if (!mobjlist) mobjlist = new TMobjList;
    testsupport::MapSector open, closed;
    closed.ceiling = 0;
    // The pillar test comes first, so pillars take sector 4 in whichever quarter they stand.
    // Otherwise the halves add up: cell (20, 5) gives 1 + 0 = 1 and cell (20, 20) gives 1 + 2 = 3.
    testsupport::CellMap map(kCells, kCells, 128, {open, open, open, open, closed}, [](int c, int r) {
      return Pillar(c, r) ? 4 : (c < kCells / 2 ? 0 : 1) + (r < kCells / 2 ? 0 : 2);
    });
    if (rejectall) {
      map.defaultreject = false;
      map.reject.fill(4, 0xFF);
      // Five sectors need 25 bits, hence four bytes. Clearing each sector's bit against itself
      // leaves sight within a sector to the trace: sector 2 has bit 12, which is bit 4 of byte 1.
      for (int s = 0; s < 5; s++) map.reject.data[size_t((s * 5 + s) / 8)] &= uint8_t(~(1 << ((s * 5 + s) % 8)));
    }
    LoadBenchLevel(map, dir, wads);
    gameskill = sk_medium;
  }
  ~gridfixture_t() {
    FreeBenchLevel();
    // The player table is global and points at bodies spawned in this level, so it is emptied
    // before another benchmark uses it.
    for (bool& b : playeringame) b = false;
    for (player_t& p : players) p = player_t{};
  }
  int32_t NewType(uint32_t flags, int32_t spawnstate) {
    const int32_t t = Info_GetNewMobjInfo();
    mobjinfo[t].spawnstate = spawnstate;
    mobjinfo[t].flags = flags;
    mobjinfo[t].radius = 16 * FRACUNIT;
    mobjinfo[t].height = 56 * FRACUNIT;
    mobjinfo[t].spawnhealth = 100000;
    mobjinfo[t].mass = 100;
    mobjinfo[t].speed = 8;
    return t;
  }
  // A negative next makes the state its own successor, so its action repeats; tics of -1 makes it
  // last for good.
  int32_t State(int32_t tics, actionf_p2 action, int32_t next = -1) {
    const int32_t s = Info_GetNewState();
    states[s].tics = states[s].tics2 = tics;
    states[s].action.acp1 = action;
    states[s].nextstate = next < 0 ? s : next;
    return s;
  }
};

// --- 2,000 monsters chasing four players -------------------------------------

constexpr int32_t kMonsters = 2000;

void BM_ChaseLargeGrid(benchmark::State& state) {
  gridfixture_t f(false);
  const int32_t look = f.State(10, A_Look);
  const int32_t chase = f.State(3, A_Chase);
  const int32_t bite = f.State(8, A_SargAttack, chase);
  const int32_t monster = f.NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL, look);
  mobjinfo[monster].seestate = chase;
  mobjinfo[monster].meleestate = bite;
  for (int32_t n = 0; n < MAXPLAYERS; n++) {
    fixed_t x, y;
    f.OpenPoint(x, y);
    playeringame[n] = true;
    mobj_t* body = P_SpawnMobj(x, y, ONFLOORZ, MT_PLAYER);
    body->player = &players[n];
    players[n].mo = body;
    players[n].health = 100;
    players[n].cheats = 2;  // god mode: the bites change nothing
  }
  for (int32_t i = 0; i < kMonsters; i++) {
    fixed_t x, y;
    f.OpenPoint(x, y);
    P_SpawnMobj(x, y, ONFLOORZ, monster);
  }
  // Warm-up: every monster wakes, and the block cells, sector nodes and
  // crossed-line list reach the capacity the crowd needs.
  for (int i = 0; i < 2000; i++) P_Ticker();
  // Both counts are taken after the warm-up, so the counters show only what the timed tics add.
  const int64_t before = allocations;
  const int32_t zoneblocks = memmanager ? memmanager->Count() : 0;
  int64_t tics = 0;
  for (auto _ : state) {
    P_Ticker();
    tics++;
  }
  state.SetItemsProcessed(tics * kMonsters);
  state.counters["tics_per_s"] = benchmark::Counter(double(tics), benchmark::Counter::kIsRate);
  if (kCountsAllocations) state.counters["allocs_per_tic"] = double(allocations - before) / double(tics);
  state.counters["zone_blocks_added"] = double((memmanager ? memmanager->Count() : 0) - zoneblocks);
}
BENCHMARK(BM_ChaseLargeGrid)->Unit(benchmark::kMicrosecond);

// --- sight: REJECT against the BSP trace --------------------------------------

void SightPairs(benchmark::State& state, bool rejectall) {
  gridfixture_t f(rejectall);
  const int32_t type = f.NewType(MF_SOLID | MF_SHOOTABLE, f.State(-1, nullptr));
  // Pairs in different quarters: REJECT refuses every one of them.
  std::vector<std::pair<mobj_t*, mobj_t*>> pairs;
  while (pairs.size() < 256) {
    fixed_t x1, y1, x2, y2;
    f.OpenPoint(x1, y1);
    f.OpenPoint(x2, y2);
    // Keeps a pair only if the centre line at x = 2048 units separates it, which guarantees
    // different sectors. Nothing is spawned for a refused pair, so no stray objects are left on
    // the map.
    if ((x1 < kCells * 64 * FRACUNIT) == (x2 < kCells * 64 * FRACUNIT)) continue;
    pairs.emplace_back(P_SpawnMobj(x1, y1, ONFLOORZ, type), P_SpawnMobj(x2, y2, ONFLOORZ, type));
  }
  int64_t seen = 0;
  for (auto _ : state)
    for (auto& p : pairs) seen += P_CheckSight(p.first, p.second);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pairs.size()));
  state.counters["seen"] = double(seen) / double(state.iterations());
}

void BM_CheckSightReject(benchmark::State& state) { SightPairs(state, true); }
BENCHMARK(BM_CheckSightReject);
// The seed and the draws match those of the REJECT run, so both time the same 256 pairs.
void BM_CheckSightTrace(benchmark::State& state) { SightPairs(state, false); }
BENCHMARK(BM_CheckSightTrace);

// --- an explosion with 500 things in range ------------------------------------

void BM_RadiusAttack500(benchmark::State& state) {
  gridfixture_t f(false);
  const int32_t type = f.NewType(MF_SOLID | MF_SHOOTABLE, f.State(-1, nullptr));
  mobjinfo[type].painchance = 0;
  // Without flags the spot is not shootable, so the blast passes over its own centre.
  const int32_t spottype = f.NewType(0, f.State(-1, nullptr));
  // The middle of an open cell; the things within 256 units around it.
  mobj_t* spot = P_SpawnMobj((12 * 128 + 64) * FRACUNIT, (12 * 128 + 64) * FRACUNIT, ONFLOORZ, spottype);
  std::vector<mobj_t*> things;
  while (things.size() < 500) {
    const fixed_t x = spot->x + (f.Rand(480) - 240) * FRACUNIT, y = spot->y + (f.Rand(480) - 240) * FRACUNIT;
    const int c = x / (128 * FRACUNIT), r = y / (128 * FRACUNIT);
    // Offsets of up to 240 units reach cells 10 to 14, whose four corner cells are pillars; x =
    // 1370, y = 1830 falls in cell (10, 14) and is drawn again.
    if (gridfixture_t::Pillar(c, r)) continue;
    things.push_back(P_SpawnMobj(x, y, ONFLOORZ, type));
  }
  for (auto _ : state) {
    P_RadiusAttack(spot, nullptr, 256);
    // Undoes the blast so that each pass starts alike. At up to 256 damage a pass, 100000 health
    // would otherwise run out after some 390 passes and the things would die.
    for (mobj_t* mo : things) {
      mo->momx = mo->momy = 0;
      mo->health = 100000;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}
BENCHMARK(BM_RadiusAttack500)->Unit(benchmark::kMicrosecond);

}  // namespace
