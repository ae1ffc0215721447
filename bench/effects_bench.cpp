// Sector effects: the destination search of teleports over a ring of 10,000
// map objects, through the level's list of destinations against the walk of
// the whole ring; and one tic of a level with 1,000 scrolling walls, 100
// carrying floors, 200 animations, 50 lights and 4 players in the wind.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/m_bbox.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_anims.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_telept.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"
#include "bench_level.h"

namespace {

// A loaded grid map as the level.
// --- teleport destinations ------------------------------------------------------------

constexpr int kRingObjects = 10000;

// The reference: the first destination of the ring standing in the tagged
// sector, found by walking the whole ring.
mobj_t* RingWalk(int32_t sector) {
  // The ring is circular with thinkercap as its head, so coming back to the head ends the walk,
  // and an empty ring gives nullptr at once.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // The function pointer is what marks a thinker as a map object; the cast below holds only for
    // those, so this test has to come first.
    if (t->function != thinkfunc_t(P_MobjThinker)) continue;
    mobj_t* m = reinterpret_cast<mobj_t*>(t);
    if (m->type == MT_TELEPORTMAN && P_SectorNumber(m->subsector->sector) == sector) return m;
  }
  return nullptr;
}

// Gives the same object as RingWalk only while the list keeps its destinations in ring order. In
// RingLevel each tagged sector has a single destination, so order cannot change the answer there.
mobj_t* ListSearch(int32_t sector) {
  for (mobj_t* m : teleportdestinations)
    if (P_SectorNumber(m->subsector->sector) == sector) return m;
  return nullptr;
}

// Built by the first benchmark that needs it and kept for the rest of the run, so both searches
// are timed on the same objects.
levelfixture_t* ringlevel = nullptr;

// A 10 x 10 grid of sectors, 10,000 decorations, and a destination in each
// of the last sectors, spawned last.
void RingLevel() {
  if (ringlevel) return;
  std::vector<testsupport::MapSector> secs(100);
  for (size_t i = 0; i < secs.size(); i++) secs[i].tag = int16_t(i + 1);
  ringlevel = new levelfixture_t(testsupport::CellMap(10, 10, 128, secs, [](int c, int r) { return r * 10 + c; }));
  const int32_t type = Info_GetNewMobjInfo();
  const int32_t still = Info_GetNewState();
  // A tic count of -1 holds the state for good, so the decorations never change state.
  states[still].tics = states[still].tics2 = -1;
  states[still].nextstate = still;
  mobjinfo[type].spawnstate = still;
  mobjinfo[type].flags = MF_NOBLOCKMAP;
  // Rows of 1,200 objects, one unit apart, with 100 units between rows: i = 9999 lands at x = 16 +
  // 399 = 415, y = 16 + 800 = 816, below the cells that get the destinations.
  for (int i = 0; i < kRingObjects; i++)
    P_SpawnMobj((16 + i % 1200) * FRACUNIT, (16 + (i / 1200) * 100) * FRACUNIT, ONFLOORZ, type);
  // Centres of the last row of cells: s = 93 gives x = 3 * 128 + 64 = 448 and y = 9 * 128 + 64 =
  // 1216.
  for (int s = 90; s < 100; s++)
    P_SpawnMobj(((s % 10) * 128 + 64) * FRACUNIT, ((s / 10) * 128 + 64) * FRACUNIT, ONFLOORZ, MT_TELEPORTMAN);
  // Sectors 0 to 89 have no destination, so this also checks that both searches return nullptr on
  // a miss.
  for (int s = 0; s < 100; s++)
    if (RingWalk(s) != ListSearch(s)) {
      std::fprintf(stderr, "effects_bench: the list and the ring walk differ for sector %d\n", s);
      std::exit(1);
    }
}

void Destinations(benchmark::State& state, mobj_t* (*search)(int32_t)) {
  RingLevel();
  // Cycles through 90 to 99, so each timed search is for a sector that has a destination.
  int32_t s = 90;
  for (auto _ : state) {
    benchmark::DoNotOptimize(search(s));
    s = s == 99 ? 90 : s + 1;
  }
  state.counters["ring"] = double(P_CountThinkers());
}
void BM_TeleportDestinationList(benchmark::State& state) { Destinations(state, ListSearch); }
void BM_TeleportDestinationRingWalk(benchmark::State& state) { Destinations(state, RingWalk); }
BENCHMARK(BM_TeleportDestinationList);
BENCHMARK(BM_TeleportDestinationRingWalk);

// --- one tic of effects -----------------------------------------------------------------

constexpr int kCells = 40;  // 40 x 40 cells: 3,280 lines
constexpr int kScrollWalls = 1000, kCarriers = 100, kAnimations = 200, kLights = 50, kPushed = 4;

// Sectors are handed out by index: 0 to 99 carry, 100 to 149 are lights, and 150 is the wind
// sector, which BM_EffectsTic works out again from the same constants.
testsupport::MapBuilder EffectsGrid() {
  std::vector<testsupport::MapSector> secs(size_t(kCells * kCells));
  for (int i = 0; i < kCarriers; i++) secs[size_t(i)].special = 74;
  for (int i = 0; i < kLights; i++) secs[size_t(kCarriers + i)].special = int16_t(i % 2 ? 8 : 1);
  secs[size_t(kCarriers + kLights)].special = 0x800;
  secs[size_t(kCarriers + kLights)].tag = 9;
  testsupport::CellMap map(kCells, kCells, 64, secs, [](int c, int r) { return r * kCells + c; });
  int walls = 0;
  for (size_t i = 0; i < map.lines.size() && walls < kScrollWalls; i++) {
    if (i == 0) continue;
    map.lines[i].special = 255;
    map.sides[map.lines[i].front].xoffset = 1;
    walls++;
  }
  map.lines[0].special = 224;  // wind over the players' sector
  // The same tag as sector 150, which ties the line to that sector.
  map.lines[0].tag = 9;
  return map;
}

void BM_EffectsTic(benchmark::State& state) {
  levelfixture_t f(EffectsGrid());
  P_SpawnSpecials();
  for (int i = 0; i < kAnimations; i++) {
    ftanim_t a;
    a.istexture = false;
    a.basepic = i % 4;
    // Taken before the two frames are appended, so it is the index of the first of them and a.last
    // that of the second. With an empty list, animation 5 gets 10 and 11.
    a.first = int32_t(animframes.size());
    animframes.push_back({0, 3});
    animframes.push_back({1, int32_t(2u << 16 | 4u << 8)});
    a.last = a.first + 1;
    a.current = a.last;
    ftanims.push_back(a);
  }
  const int32_t windsector = kCarriers + kLights;
  const fixed_t wx = (sectors[windsector].bbox[BOXLEFT] + sectors[windsector].bbox[BOXRIGHT]) / 2;
  const fixed_t wy = (sectors[windsector].bbox[BOXTOP] + sectors[windsector].bbox[BOXBOTTOM]) / 2;
  // The four players stand 12 units off the centre on both axes, one in each quarter: p = 1 is at
  // (+12, -12), p = 2 at (-12, +12).
  for (int p = 0; p < kPushed; p++) {
    playeringame[p] = true;
    // Has to come before mo is set, since it wipes the whole player.
    players[p] = player_t{};
    mobj_t* mo = P_SpawnMobj(wx + (p % 2 ? 12 : -12) * FRACUNIT, wy + (p / 2 ? 12 : -12) * FRACUNIT, ONFLOORZ, MT_PLAYER);
    mo->player = &players[p];
    players[p].mo = mo;
  }
  auto tic = [] {
    P_RunThinkers();
    P_UpdateSpecials();
    P_UpdateAnimDefs();
    leveltime++;
    // The players stay where the wind blows.
    for (int p = 0; p < kPushed; p++) players[p].mo->momx = players[p].mo->momy = 0;
  };
  // Warm-up, so that storage which grows in the first tics is not counted; the allocation counter
  // is read only afterwards.
  for (int i = 0; i < 100; i++) tic();
  const int64_t before = allocations;
  int64_t tics = 0;
  for (auto _ : state) {
    tic();
    tics++;
  }
  // These globals outlive the level of this benchmark, so they are put back for whatever runs
  // next.
  for (int p = 0; p < kPushed; p++) playeringame[p] = false;
  ftanims.clear();
  animframes.clear();
  state.counters["thinkers"] = double(P_CountThinkers());
  if (kCountsAllocations) state.counters["allocs_per_tic"] = double(allocations - before) / double(tics);
}
BENCHMARK(BM_EffectsTic)->Unit(benchmark::kMicrosecond);

}  // namespace
