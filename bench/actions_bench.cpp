// The action routines of actor definitions that run at every tic of many
// actors: a jump whose offsets pick at random, the general item spawner with
// every flag, and the tracer search over a dense crowd.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/deh_actions.h"
#include "actordef/info.h"
#include "actordef/sc_params.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_level.h"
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
#include "bench_level.h"

namespace {

// The map is 32 * 128 = 4,096 units on a side, and the spawn positions of every benchmark below
// must stay inside that.
constexpr int kCells = 32;  // 32 x 32 open cells of 128 units

// The destructor body runs before the members are destroyed, so the WAD is closed while its folder
// still exists. The info tables go with each fixture, so type and state numbers are good only
// within one benchmark.
struct fixture_t {
  testsupport::TempDir dir;
  TKStringList wads;

  fixture_t() {
    I_InitInfo(true);
    // The object list is made by the first fixture and kept for the later ones; the destructor
    // leaves it alone.
    if (!mobjlist) mobjlist = new TMobjList;
    testsupport::CellMap map(kCells, kCells, 128, {testsupport::MapSector{}}, [](int, int) { return 0; });
    LoadBenchLevel(map, dir, wads);
  }
  ~fixture_t() { FreeBenchLevel(); }
  // Makes a type whose single spawn state has a tic count of -1 and leads back to itself, so
  // objects of it stay in that state until a benchmark moves them. Must be called before the first
  // spawn of the type or look-up of its name.
  int32_t NewType(uint32_t flags, const char* name) {
    const int32_t t = Info_GetNewMobjInfo();
    const int32_t s = Info_GetNewState();
    states[s].tics = states[s].tics2 = -1;
    states[s].nextstate = s;
    mobjinfo[t].spawnstate = s;
    mobjinfo[t].flags = flags;
    mobjinfo[t].radius = 16 * FRACUNIT;
    mobjinfo[t].height = 56 * FRACUNIT;
    mobjinfo[t].spawnhealth = 100;
    Info_SetMobjName(t, name);
    return t;
  }
  // A state of the routine with the parameters, followed by `after` plain
  // states.
  int32_t State(actionf_p2 action, const char* params, int32_t after = 0) {
    // The extra states are taken directly after this one, so that a jump by offset n from s has a
    // state to land on. Every state leads back to itself: an actor whose tics run out stays where
    // it was put and keeps its parameters.
    const int32_t s = Info_GetNewState();
    states[s].tics = states[s].tics2 = 10;
    states[s].nextstate = s;
    states[s].action.acp1 = action;
    states[s].params = new TCustomParamList(params);
    for (int32_t i = 0; i < after; i++) {
      const int32_t n = Info_GetNewState();
      states[n].tics = states[n].tics2 = 10;
      states[n].nextstate = n;
    }
    return s;
  }
};

// Reads the global count when called, so it belongs directly after the timed loop, before teardown
// or labels can allocate. With 1,000 calls and a count risen by 1,000 it reports 1.0.
void Report(benchmark::State& state, int64_t before, int64_t calls) {
  if (kCountsAllocations) state.counters["allocs_per_call"] = double(allocations - before) / double(calls);
}

void BM_JumpRandomPick(benchmark::State& state) {
  fixture_t f;
  const int32_t type = f.NewType(MF_SOLID, "JUMPER");
  // The offsets named here run from 1 to 3, which is why three plain states are asked for; a
  // larger offset needs a larger last argument.
  const int32_t s = f.State(A_Jump, "256, RANDOMPICK(1, 2, 3), RANDOMPICK(2, 3), \"RANDOMPICK(1, 3)\", 1", 3);
  mobj_t* actor = P_SpawnMobj(512 * FRACUNIT, 512 * FRACUNIT, ONFLOORZ, type);
  P_SetMobjStateNoActions(actor, s);
  A_Jump(actor, nullptr);  // warm-up: the target list has its room
  const int64_t before = allocations;
  int64_t calls = 0;
  for (auto _ : state) {
    // The jump may have left the actor in one of the plain states, which carry no parameters, so
    // it is put back into s before each call.
    P_SetMobjStateNoActions(actor, s);
    A_Jump(actor, nullptr);
    benchmark::DoNotOptimize(actor->state);
    calls++;
  }
  Report(state, before, calls);
}
BENCHMARK(BM_JumpRandomPick);

// Every flag of the spawner at once; the new item is removed again. The one
// allocation of a call is the new object's zone block.
void BM_SpawnItemExAllFlags(benchmark::State& state) {
  fixture_t f;
  const int32_t type = f.NewType(MF_SOLID | MF_SHOOTABLE, "SPAWNER");
  // The number returned is not needed: the parameter text below names the type, so it only has to
  // exist before the first call.
  f.NewType(0, "DEBRIS");
  int32_t all = 0;
  for (int32_t flag : {SXF_TRANSFERTRANSLATION, SXF_ABSOLUTEPOSITION, SXF_ABSOLUTEANGLE, SXF_ABSOLUTEMOMENTUM,
                       SXF_SETMASTER, SXF_NOCHECKPOSITION, SXF_TELEFRAG, SXF_TRANSFERAMBUSHFLAG, SXF_TRANSFERPITCH,
                       SXF_TRANSFERPOINTERS, SXF_USEBLOODCOLOR, SXF_CLEARCALLERTID, SXF_MULTIPLYSPEED,
                       SXF_TRANSFERSCALE, SXF_TRANSFERSPECIAL, SXF_CLEARCALLERSPECIAL, SXF_TRANSFERSTENCILCOL,
                       SXF_TRANSFERALPHA, SXF_TRANSFERRENDERSTYLE, SXF_SETTARGET, SXF_SETTRACER, SXF_NOPOINTERS,
                       SXF_ORIGINATOR, SXF_TRANSFERSPRITEFRAME, SXF_TRANSFERROLL, SXF_ISTARGET, SXF_ISMASTER,
                       SXF_ISTRACER, SXF_DROPPED})
    all |= flag;
  const std::string params = FormatText("DEBRIS, 96, 8, 4, 1, 2, 3, 100, %d, 200", all);
  const int32_t s = f.State(A_SpawnItemEx, params.c_str());
  mobj_t* actor = P_SpawnMobj(512 * FRACUNIT, 512 * FRACUNIT, ONFLOORZ, type);
  P_SetMobjStateNoActions(actor, s);
  int64_t calls = 0;
  // One spawn and its clean-up. The new item is reached through the actor's target, and the test
  // covers a call that set none. The three pointers are then cleared so that none is left on a
  // removed object and the next call starts without them.
  auto call = [&] {
    A_SpawnItemEx(actor, nullptr);
    if (actor->target) P_RemoveMobj(actor->target);
    actor->target = actor->master = actor->tracer = nullptr;
    // Removed objects wait in the ring until the thinkers run. Doing that once in 256 calls keeps
    // the ring short and spreads its cost thinly over the timed calls.
    if (++calls % 256 == 0) P_RunThinkers();  // frees the removed items
  };
  // 512 warm-up calls include two thinker runs, at calls 256 and 512, so the count starts right
  // after one. As calls is then already 512, first is subtracted to get the timed calls alone.
  for (int i = 0; i < 512; i++) call();
  const int64_t before = allocations;
  const int64_t first = calls;
  for (auto _ : state) call();
  Report(state, before, calls - first);
}
BENCHMARK(BM_SpawnItemExAllFlags);

// A seeker in the middle of a crowd of 4,000 monsters that are all friends
// of its target, so that none qualifies and every ring of eight is searched.
void BM_FindTracerDenseGrid(benchmark::State& state) {
  fixture_t f;
  const int32_t seeker = f.NewType(MF_MISSILE | MF_NOGRAVITY, "SEEKER");
  const int32_t crowd = f.NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL, "CROWD");
  mobjinfo[crowd].flags2_ex = MF2_EX_FRIEND;
  // A fixed seed gives the same crowd in every run, so that figures can be compared. The unsigned
  // arithmetic wraps at 2^32.
  uint32_t seed = 777;
  for (int i = 0; i < 4000; i++) {
    seed = seed * 1664525u + 1013904223u;
    // The shift drops the low bits, which repeat after few steps in a generator of this kind. The
    // remainder is below 4,096 - 48 = 4,048, so x lies in 24 to 4,071 and a body of radius 16
    // stays clear of the outer walls.
    const int32_t x = 24 + int32_t((seed >> 8) % uint32_t(kCells * 128 - 48));
    seed = seed * 1664525u + 1013904223u;
    const int32_t y = 24 + int32_t((seed >> 8) % uint32_t(kCells * 128 - 48));
    P_SpawnMobj(x * FRACUNIT, y * FRACUNIT, ONFLOORZ, crowd);
  }
  mobj_t* actor = P_SpawnMobj(kCells * 64 * FRACUNIT, kCells * 64 * FRACUNIT, 32 * FRACUNIT, seeker);
  // The target is of the crowd's own type and stands near a corner, far from the seeker at 2,048,
  // 2,048.
  actor->target = P_SpawnMobj(40 * FRACUNIT, 40 * FRACUNIT, ONFLOORZ, crowd);
  P_FindTracer(actor, 0, 8);
  const int64_t before = allocations;
  int64_t calls = 0;
  for (auto _ : state) {
    // The angle is 1,073,741,760, just short of 2^30: a quarter turn where a whole turn is 2^32.
    benchmark::DoNotOptimize(P_FindTracer(actor, 90 * 11930464u, 8));
    calls++;
  }
  Report(state, before, calls);
}
BENCHMARK(BM_FindTracerDenseGrid)->Unit(benchmark::kMicrosecond);

// The children walks: 100 children of one summoner among 10,000 objects of
// the ring, killed (their deaths only mark them: the corpse state has no
// action), raised and removed. One linear pass a call.
void BM_ChildrenWalks(benchmark::State& state) {
  fixture_t f;
  const int32_t summoner = f.NewType(MF_SOLID, "SUMMONER");
  const int32_t other = f.NewType(MF_NOBLOCKMAP | MF_NOSECTOR, "OTHER");
  const int32_t minion = f.NewType(MF_SHOOTABLE | MF_COUNTKILL | MF_NOBLOCKMAP | MF_NOSECTOR, "MINION");
  mobjinfo[minion].hektednum = 3999;
  const int32_t corpse = Info_GetNewState();
  states[corpse].tics = states[corpse].tics2 = -1;
  states[corpse].nextstate = corpse;
  mobjinfo[minion].deathstate = corpse;
  // Raising leads back to the spawn state, so the same 100 minions can be killed again in the next
  // iteration and no spawning is needed inside the loop.
  mobjinfo[minion].raisestate = mobjinfo[minion].spawnstate;
  mobj_t* boss = P_SpawnMobj(512 * FRACUNIT, 512 * FRACUNIT, ONFLOORZ, summoner);
  for (int i = 0; i < 10000; i++) {
    // True for i = 50, 150, up to 9,950: 100 children spread evenly through the ring, so a walk
    // meets them all along its way.
    const bool child = i % 100 == 50;
    // The x positions repeat after 3,000 objects, so several share a spot. Both types stay out of
    // the blockmap and the sector lists, which keeps those lists from growing long.
    mobj_t* mo = P_SpawnMobj((100 + i % 3000) * FRACUNIT, 300 * FRACUNIT, ONFLOORZ, child ? minion : other);
    if (child) mo->master = boss;
  }
  const int32_t kill = f.State(A_KillChildren, "0");
  const int32_t raise = f.State(A_RaiseChildren, "FALSE");
  for (auto _ : state) {
    // Each routine takes its parameters from the boss's current state, so the state is changed
    // before each call. Kill comes before raise, which leaves the minions alive for the next
    // round.
    P_SetMobjStateNoActions(boss, kill);
    A_KillChildren(boss, nullptr);
    P_SetMobjStateNoActions(boss, raise);
    A_RaiseChildren(boss, nullptr);
  }
  state.SetLabel("one kill walk and one raise walk");
}
BENCHMARK(BM_ChildrenWalks)->Unit(benchmark::kMicrosecond);

// Removal uses the children up, so each iteration spawns 100 new ones with the clock stopped. Only
// the walk over the ring and the removals are timed.
void BM_RemoveChildren(benchmark::State& state) {
  fixture_t f;
  const int32_t summoner = f.NewType(MF_SOLID, "SUMMONER");
  const int32_t other = f.NewType(MF_NOBLOCKMAP | MF_NOSECTOR, "OTHER");
  const int32_t minion = f.NewType(MF_NOBLOCKMAP | MF_NOSECTOR, "MINION");
  mobj_t* boss = P_SpawnMobj(512 * FRACUNIT, 512 * FRACUNIT, ONFLOORZ, summoner);
  for (int i = 0; i < 9900; i++) P_SpawnMobj((100 + i % 3000) * FRACUNIT, 300 * FRACUNIT, ONFLOORZ, other);
  const int32_t remove = f.State(A_RemoveChildren, "4");
  P_SetMobjStateNoActions(boss, remove);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 100; i++) {
      mobj_t* mo = P_SpawnMobj(200 * FRACUNIT, 200 * FRACUNIT, ONFLOORZ, minion);
      mo->master = boss;
    }
    state.ResumeTiming();
    A_RemoveChildren(boss, nullptr);
    state.PauseTiming();
    // Frees the removed minions, so that the ring does not grow by 100 objects an iteration. The
    // boss thinks too, but its state leads back to itself, so setting it once before the loop is
    // enough.
    P_RunThinkers();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveChildren)->Unit(benchmark::kMicrosecond);

// Routines that run at every tic of many actors: no allocation a call.
void BM_EveryTicEffects(benchmark::State& state) {
  fixture_t f;
  const int32_t type = f.NewType(MF_SOLID | MF_SHOOTABLE | MF_NOGRAVITY, "WEAVER");
  struct routine_t {
    actionf_p2 action;
    const char* params;
  };
  // The benchmark argument is an index into this table, so the DenseRange below must end at its
  // last row, now 4.
  const routine_t routines[] = {
      {A_Weave, "2, 2, 2.0, 1.0"},
      {A_Quake, "10, 1.0, 4096"},
      {A_SetTranslucent, "0.5, ADD"},
      {A_ChangeFlag, "MF2_EX_DONTINFIGHTMONSTERS, TRUE"},
      {A_ChangeFlag, "NOBLOCKMAP, FALSE"},
  };
  const int32_t routine = int32_t(state.range(0));
  const int32_t s = f.State(routines[routine].action, routines[routine].params);
  mobj_t* actor = P_SpawnMobj(512 * FRACUNIT, 512 * FRACUNIT, 32 * FRACUNIT, type);
  // Gives four players bodies at x = 600 to 900, which is 88 to 388 units from the actor, for
  // routines that look at the players.
  for (int32_t i = 0; i < 4; i++) {
    playeringame[i] = true;
    players[i].mo = P_SpawnMobj((600 + 100 * i) * FRACUNIT, 512 * FRACUNIT, ONFLOORZ, type);
  }
  P_SetMobjStateNoActions(actor, s);
  routines[routine].action(actor, nullptr);  // the first call caches the names
  const int64_t before = allocations;
  int64_t calls = 0;
  for (auto _ : state) {
    routines[routine].action(actor, nullptr);
    benchmark::DoNotOptimize(actor->x);
    calls++;
  }
  Report(state, before, calls);
  // The player tables outlive the fixture while the bodies are freed with it, so the pointers are
  // cleared here for the benchmarks that follow.
  for (int32_t i = 0; i < 4; i++) {
    playeringame[i] = false;
    players[i].mo = nullptr;
  }
  // Rows 3 and 4 share a routine and so a label; the argument in the benchmark's name tells them
  // apart.
  state.SetLabel(DEH_ActionNameOf(routines[routine].action));
}
BENCHMARK(BM_EveryTicEffects)->DenseRange(0, 4);

}  // namespace
