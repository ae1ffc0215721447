// Saved games and demos: the pointer fix-up of a load of 20,000 objects
// with targets and tracers (a hash from key to object against a search of
// the thinker ring for every key), a whole save and load of such a level,
// and the allocations of recording and playing back a demo's tics.
#include <benchmark/benchmark.h>

#include "bench_iterations.h"

#include <cstdint>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/d_loop.h"
#include "game/g_demo.h"
#include "game/g_game.h"
#include "game/g_save.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_saveg.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"

namespace {

constexpr int32_t kObjects = 20000;

// A room as E1M1 with fresh info tables, loaded as a new game would.
struct roomfixture_t {
  testsupport::TempDir dir;
  TKStringList wads;

  explicit roomfixture_t(const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    I_InitInfo(true);
    if (!mobjlist) mobjlist = new TMobjList;
    testsupport::MapBuilder room = testsupport::ConvexRoom(2048);
    room.thing(64, 64, 1);
    testsupport::WadBuilder wad;
    testsupport::AddMapWithResources(wad, room, "E1M1");
    for (const auto& [name, data] : extra) wad.lump(name, data);
    wads.Add(wad.save(dir, "room.wad"));
    W_InitMultipleFiles(&wads);
    P_DefaultResetNameTables();
    playeringame[0] = true;
    G_StartNewGame(sk_medium, 1, 1);
  }
  ~roomfixture_t() {
    P_InitThinkers();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    W_ShutDown();
    for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
    P_ResetRendererHooks();
    Info_ShutDown();
  }
};

// 20,000 objects in a row of the ring, each aiming at one further on and
// tracing one before it; the fix-ups a load of them would resolve.
std::vector<mobjkeyfixup_t> SpawnLinkedObjects(std::vector<mobj_t*>& objects) {
  objects.clear();
  for (int32_t i = 0; i < kObjects; i++)
    objects.push_back(P_SpawnMobj((i % 120) * 16 * FRACUNIT - 960 * FRACUNIT, (i / 120) * 10 * FRACUNIT - 900 * FRACUNIT,
                                  ONFLOORZ, MT_PLAYER));
  std::vector<mobjkeyfixup_t> fixups;
  for (int32_t i = 0; i < kObjects; i++) {
    mobj_t* mo = objects[size_t(i)];
    mo->target = objects[size_t((i * 7919 + 13) % kObjects)];
    mo->tracer = objects[size_t((i * 104729 + 5) % kObjects)];
    fixups.push_back({&mo->target, mo->target->key});
    fixups.push_back({&mo->tracer, mo->tracer->key});
  }
  return fixups;
}

void BM_KeyFixupHashed(benchmark::State& state) {
  roomfixture_t room;
  std::vector<mobj_t*> objects;
  const std::vector<mobjkeyfixup_t> fixups = SpawnLinkedObjects(objects);
  for (auto _ : state) {
    P_ResolveMobjKeys(fixups);
    benchmark::DoNotOptimize(objects[0]->target);
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_KeyFixupHashed)->Unit(benchmark::kMillisecond);

// The reference: every key looked up by a search of the ring.
void BM_KeyFixupRingSearch(benchmark::State& state) {
  roomfixture_t room;
  std::vector<mobj_t*> objects;
  const std::vector<mobjkeyfixup_t> fixups = SpawnLinkedObjects(objects);
  for (auto _ : state) {
    for (const mobjkeyfixup_t& f : fixups) *f.field = P_FindMobjByKey(f.key);
    benchmark::DoNotOptimize(objects[0]->target);
  }
  state.counters["objects"] = kObjects;
}
BENCHMARK(BM_KeyFixupRingSearch)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(1));

// A whole save of the level into memory and its load over a fresh copy.
void BM_SaveAndLoad20000Objects(benchmark::State& state) {
  roomfixture_t room;
  std::vector<mobj_t*> objects;
  SpawnLinkedObjects(objects);
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> save = G_BuildSaveGame("bench");
    bytes = int64_t(save.size());
    if (!G_LoadGameFromBuffer(save.data(), int32_t(save.size()), "bench", {})) state.SkipWithError("load refused");
  }
  state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_SaveAndLoad20000Objects)->Unit(benchmark::kMillisecond);

// Recording: the tic records of one player, allocations per tic.
void BM_DemoRecordTics(benchmark::State& state) {
  roomfixture_t room;
  G_RecordDemo(room.dir.file("bench"));
  G_BeginRecording();
  ticcmd_t cmd{.forwardmove = 25, .angleturn = 300, .buttons = BT_ATTACK};
  const int64_t before = allocations;
  int64_t tics = 0;
  for (auto _ : state) {
    ticcmd_t c = cmd;
    G_WriteDemoTicCommand(c);
    benchmark::DoNotOptimize(c);
    tics++;
  }
  if (kCountsAllocations) state.counters["allocs_per_tic"] = double(allocations - before) / double(tics);
  G_ResetDemoState();
}
BENCHMARK(BM_DemoRecordTics)->Iterations(BenchIterations(20000));

// Playback: one record read per tic from a demo lump, allocations per tic.
void BM_DemoPlaybackTics(benchmark::State& state) {
  constexpr int32_t kTics = 100000;
  demoheader_t h;
  std::vector<uint8_t> demo;
  G_WriteDemoHeader(h, demo);
  for (int32_t t = 0; t < kTics; t++) {
    uint8_t record[DEMORECORDSIZE];
    G_WriteDemoRecord(ticcmd_t{.forwardmove = int8_t(t & 31), .angleturn = int16_t(t)}, record);
    demo.insert(demo.end(), record, record + DEMORECORDSIZE);
  }
  demo.push_back(DEMOMARKER);
  roomfixture_t room({{"BENCHDEM", std::string(demo.begin(), demo.end())}});
  G_DeferedPlayDemo("BENCHDEM");
  G_DoPlayDemo();
  const int64_t before = allocations;
  int64_t tics = 0;
  for (auto _ : state) {
    ticcmd_t c;
    G_ReadDemoTicCommand(c);
    benchmark::DoNotOptimize(c);
    tics++;
  }
  if (kCountsAllocations) state.counters["allocs_per_tic"] = double(allocations - before) / double(tics);
  G_ResetDemoState();
}
BENCHMARK(BM_DemoPlaybackTics)->Iterations(BenchIterations(50000));

}  // namespace
