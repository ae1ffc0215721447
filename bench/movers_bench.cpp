// Movers: one tic of a grid level with 50 perpetual lifts, 200 doors that are
// sent back up each time they start to close and 20 crushers over things;
// and the tag searches of the level start and of line activations on a grid
// of 40,000 lines, through the tag index against the walk of the arrays.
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
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"
#include "bench_level.h"

namespace {

// A loaded grid map as the level.
// --- the movers of one tic ------------------------------------------------------

constexpr int kCols = 36, kRows = 32;
constexpr int kLifts = 50, kDoors = 200, kCrushers = 20;

// Every cell at odd column and odd row is a mover's sector of its own (tag =
// its number), the rest one open floor.
testsupport::CellMap MoverGrid() {
  std::vector<testsupport::MapSector> secs(1);
  secs[0].ceiling = 128;
  for (int n = 0; n < kLifts + kDoors + kCrushers; n++) {
    testsupport::MapSector s;
    s.tag = int16_t(n + 1);
    if (n < kLifts) {
      s.floor = 64;
      s.ceiling = 192;
    } else if (n < kLifts + kDoors) {
      s.ceiling = 0;
    } else {
      s.ceiling = 128;
    }
    secs.push_back(s);
  }
  // Not in the last column: each door's east line leads to the open floor.
  auto mover = [](int c, int r) {
    if (c % 2 == 0 || r % 2 == 0 || c == kCols - 1) return 0;
    const int n = (r / 2) * (kCols / 2 - 1) + c / 2;
    return n < kLifts + kDoors + kCrushers ? n + 1 : 0;
  };
  testsupport::CellMap map(kCols, kRows, 64, secs, mover);
  // The line on each door cell's east side has the door behind it.
  for (int r = 1; r < kRows; r += 2)
    for (int c = 1; c < kCols; c += 2) {
      const int n = mover(c, r) - 1;
      if (n >= kLifts && n < kLifts + kDoors) map.lines[size_t(map.joinLine(c, r, true))].special = 1;
    }
  return map;
}

void BM_MoversTic(benchmark::State& state) {
  levelfixture_t f(MoverGrid());
  P_SpawnSpecials();
  const int32_t type = Info_GetNewMobjInfo();
  const int32_t still = Info_GetNewState();
  states[still].tics = states[still].tics2 = -1;
  states[still].nextstate = still;
  mobjinfo[type].spawnstate = still;
  // No blood: the things' own objects are not the movers' to count.
  mobjinfo[type].flags = MF_SOLID | MF_SHOOTABLE | MF_NOBLOOD;
  mobjinfo[type].radius = 12 * FRACUNIT;
  mobjinfo[type].height = 56 * FRACUNIT;
  mobjinfo[type].spawnhealth = 1 << 30;
  line_t tagline;
  mobj_t user;
  std::vector<line_t*> doorlines;
  for (int32_t i = 0; i < numlines; i++)
    if (lines[i].special == 1) doorlines.push_back(&lines[i]);
  for (int32_t n = 0; n < kLifts + kDoors + kCrushers; n++) {
    tagline.tag = int16_t(n + 1);
    if (n < kLifts) {
      P_DoPlat(&tagline, perpetualRaise, 0);
    } else if (n >= kLifts + kDoors) {
      const int32_t s = P_FindSectorFromLineTag(&tagline, -1);
      const fixed_t x = (sectors[s].bbox[BOXLEFT] + sectors[s].bbox[BOXRIGHT]) / 2;
      const fixed_t y = (sectors[s].bbox[BOXTOP] + sectors[s].bbox[BOXBOTTOM]) / 2;
      P_SpawnMobj(x - 14 * FRACUNIT, y, ONFLOORZ, type);
      P_SpawnMobj(x + 14 * FRACUNIT, y, ONFLOORZ, type);
      P_DoCeiling(&tagline, crushAndRaise);
    }
  }
  for (line_t* l : doorlines) P_UseManualDoor(l, &user);
  // The doors closing are sent back up, as a thing in the way would.
  auto retrigger = [&] {
    for (line_t* l : doorlines) {
      const vldoor_t* d = static_cast<const vldoor_t*>(l->backsector->ceilingdata);
      if (d && d->direction == -1) P_UseManualDoor(l, &user);
    }
  };
  for (int i = 0; i < 400; i++) {
    P_RunThinkers();
    retrigger();
    leveltime++;
  }
  const int64_t before = allocations;
  const int32_t zoneblocks = memmanager ? memmanager->Count() : 0;
  int64_t tics = 0;
  for (auto _ : state) {
    P_RunThinkers();
    retrigger();
    leveltime++;
    tics++;
  }
  state.counters["movers"] = double(kLifts + kDoors + kCrushers);
  if (kCountsAllocations) state.counters["allocs_per_tic"] = double(allocations - before) / double(tics);
  state.counters["zone_blocks_added"] = double((memmanager ? memmanager->Count() : 0) - zoneblocks);
}
BENCHMARK(BM_MoversTic)->Unit(benchmark::kMicrosecond);

// --- tag searches ------------------------------------------------------------------

constexpr int kTagCells = 141;  // 141 x 141 cells: 40,044 lines
constexpr int kTags = 400;

uint32_t seed = 2024;
int32_t Rand(int32_t n) {
  seed = seed * 1664525u + 1013904223u;
  return int32_t((seed >> 8) % uint32_t(n));
}

// Every cell its own sector with a random tag; one line in forty sets up its
// tagged sectors at the level start.
testsupport::CellMap TagGrid() {
  std::vector<testsupport::MapSector> secs(size_t(kTagCells * kTagCells));
  for (auto& s : secs) s.tag = int16_t(1 + Rand(kTags));
  testsupport::CellMap map(kTagCells, kTagCells, 32, secs, [](int c, int r) { return r * kTagCells + c; });
  for (size_t i = 0; i < map.lines.size(); i++) {
    map.lines[i].tag = int16_t(1 + Rand(kTags));
    if (i % 40 == 0) map.lines[i].special = 213;
  }
  return map;
}

levelfixture_t* taglevel = nullptr;
std::vector<int16_t> activationtags;

void TagLevel() {
  if (taglevel) return;
  taglevel = new levelfixture_t(TagGrid());
  for (int i = 0; i < 1000; i++) activationtags.push_back(int16_t(1 + Rand(kTags)));
  // Both searches find the same sectors and lines in the same order.
  for (int16_t tag = 0; tag <= kTags + 1; tag++) {
    line_t probe;
    probe.tag = tag;
    std::vector<int32_t> found[2];
    for (int k = 0; k < 2; k++) {
      usetagindex = k == 0;
      for (int32_t s = -1; (s = P_FindSectorFromLineTag(&probe, s)) >= 0;) found[k].push_back(s);
      for (int32_t l = -1; P_FindNextTaggedLine(&probe, &l) >= 0;) found[k].push_back(~l);
    }
    if (found[0] != found[1]) {
      std::fprintf(stderr, "movers_bench: the tag index and the linear search differ for tag %d\n", tag);
      std::exit(1);
    }
  }
}

void SpawnSpecials(benchmark::State& state, bool index) {
  TagLevel();
  usetagindex = index;
  for (auto _ : state) P_SpawnSpecials();
  state.counters["lines"] = double(numlines);
}
void BM_SpawnSpecialsIndex(benchmark::State& state) { SpawnSpecials(state, true); }
void BM_SpawnSpecialsLinear(benchmark::State& state) { SpawnSpecials(state, false); }
BENCHMARK(BM_SpawnSpecialsIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnSpecialsLinear)->Unit(benchmark::kMillisecond);

// 1,000 activations that change the floor pictures of their tagged sectors.
void Activations(benchmark::State& state, bool index) {
  TagLevel();
  usetagindex = index;
  line_t line;
  line.frontsector = &sectors[0];
  for (auto _ : state)
    for (int16_t tag : activationtags) {
      line.tag = tag;
      benchmark::DoNotOptimize(P_ChangeTaggedFloorPics(&line, 0));
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(activationtags.size()));
}
void BM_ActivationsIndex(benchmark::State& state) { Activations(state, true); }
void BM_ActivationsLinear(benchmark::State& state) { Activations(state, false); }
BENCHMARK(BM_ActivationsIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivationsLinear)->Unit(benchmark::kMillisecond);

}  // namespace
