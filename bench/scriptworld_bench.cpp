// The game world for scripts, each beside plain C++ doing the same in the
// same run (compare the ratios): an ONTICK that walks AllActors of 1,000
// actors and reads five properties of each, one key look-up, a key-list
// query over 5,000 actors, and getting and setting variables by name.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "actordef/info.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "scripting/ps_main.h"
#include "scripting/psi_actors.h"
#include "actordef/psi_globals.h"
#include "scripting/psi_manager.h"

#include "bench_level.h"

namespace {

void Quiet(std::string_view) {}

// A room with `count` actors in it and the script subsystem started.
struct World {
  testsupport::TempDir dir;
  TKStringList wads;
  std::vector<mobj_t*> actors;
  // The info tables and mobjlist come before the level, the level before the actors that spawn in
  // it, and the script subsystem last.
  explicit World(int32_t count) {
    OutputHook = Quiet;
    I_InitInfo(true);
    if (!mobjlist) mobjlist = new TMobjList;
    const testsupport::CellMap map(8, 8, 128, {testsupport::MapSector{}}, [](int, int) { return 0; });
    LoadBenchLevel(map, dir, wads);
    // Rows of 900 actors, one unit apart, with 8 units between rows: actor 899 stands at (963, 64)
    // and actor 900 at (64, 72).
    for (int32_t i = 0; i < count; i++)
      actors.push_back(P_SpawnMobj((64 + (i % 900)) * FRACUNIT, (64 + (i / 900) * 8) * FRACUNIT, ONFLOORZ, MT_PUFF));
    C_ClearCommandsForTesting();
    PS_Init();
  }
  // Scripts shut down while the level still exists. The members dir and wads are destroyed after
  // this body, so they outlive FreeBenchLevel.
  ~World() {
    PS_ShutDown();
    C_ClearCommandsForTesting();
    FreeBenchLevel();
  }
  void Map(const std::string& source) {
    ps_manager->Add(ps_manager->AddNormalSourceFile("BENCHMAP", source));
    PS_LinkScriptEvents("BENCHMAP");
    // Without this check a script that failed to link would leave the benchmark timing an event
    // nobody handles.
    if (!ps_manager->Events().Linked(se_tick)) throw std::runtime_error("bench map script does not load");
  }
};

// Each actor is indexed five times, once per property, so one event makes 5,000 look-ups through
// Actors.
void BM_WalkActors1000_Script(benchmark::State& st) {
  World w(1000);
  w.Map(
      "var sum: integer;\r\n"
      "procedure OnTick(t: integer); var a: TActorArray; i: integer;\r\n"
      "begin a := Actors.AllActors;\r\n"
      "  for i := 0 to Length(a) - 1 do\r\n"
      "    sum := sum + Actors[a[i]].X + Actors[a[i]].Y + Actors[a[i]].Z + Actors[a[i]].Health + Actors[a[i]].MobjType;\r\n"
      "end;\r\n");
  int32_t t = 0;
  for (auto _ : st) PS_EventTick(t++);
  st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_WalkActors1000_Script)->Unit(benchmark::kMicrosecond);

void BM_WalkActors1000_Cpp(benchmark::State& st) {
  World w(1000);
  int64_t sum = 0;
  for (auto _ : st) {
    // The thinkers form a ring with thinkercap as its head, so the walk ends on coming back to it.
    // Comparing the function picks out the map objects, and only then is the cast to mobj_t valid.
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
      if (t->function != thinkfunc_t(P_MobjThinker)) continue;
      const mobj_t* mo = reinterpret_cast<mobj_t*>(t);
      sum += mo->x + mo->y + mo->z + mo->health + mo->type;
    }
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * 1000);
}
BENCHMARK(BM_WalkActors1000_Cpp)->Unit(benchmark::kMicrosecond);

void BM_KeyLookup(benchmark::State& st) {
  World w(5000);
  size_t i = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(PS_ActorForKey(w.actors[i]->key));
    // 7919 shares no factor with 5,000, so the jumps (0, 2919, 838, ...) reach every actor before
    // one repeats.
    i = (i + 7919) % w.actors.size();
  }
}
BENCHMARK(BM_KeyLookup);

void BM_KeyListQuery5000(benchmark::State& st) {
  World w(5000);
  for (auto _ : st) {
    // A fresh list in each pass makes every iteration run the whole query; all the spawned actors
    // are of the requested type.
    TActorKeyList list;
    list.AddType(MT_PUFF);
    benchmark::DoNotOptimize(list.Count());
  }
  st.SetItemsProcessed(st.iterations() * 5000);
}
BENCHMARK(BM_KeyListQuery5000)->Unit(benchmark::kMicrosecond);

void BM_VariableGetSet(benchmark::State& st) {
  TGlobalVariablesList store;
  std::vector<std::string> names;
  for (int i = 0; i < 200; i++) names.push_back("variable" + std::to_string(i));
  // Every name is stored beforehand, so the timed loop updates existing variables and adds none.
  // Each iteration is one get and one set.
  for (const std::string& n : names) store.SetInteger(n, 1);
  size_t i = 0;
  for (auto _ : st) {
    store.SetInteger(names[i], store.GetInteger(names[i]) + 1);
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_VariableGetSet);

}  // namespace
