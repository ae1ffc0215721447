// Levels of the OpenGL program: the level set-up of a grid map on the GL
// nodes that its WAD's GL node file brings into the lump directory, against
// the same set-up when the node builder makes the map's GL node file again
// (no cached file) and when it reads the cached file; and the heap
// allocations of one tic of play on the level set up on GL nodes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_tmp.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/g_game.h"
#include "platform/i_path.h"
#include "play/d_player.h"
#include "play/p_glnodes.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "resources/w_gwafiles.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"
#include "bench_iterations.h"

namespace {

constexpr int kCells = 32;  // 32 x 32 cells of 128 units, a closed pillar every fourth cell

bool Pillar(int c, int r) { return c % 4 == 2 && r % 4 == 2; }

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "gllevel_bench: %s\n", what.c_str());
  std::exit(1);
}

// The grid map with a player start in a WAD, the GL node file that the node
// builder makes for the WAD, and the program's folders in a temporary
// folder that is the working folder while the benchmarks run.
struct glmapfiles_t {
  testsupport::TempDir dir;
  std::string wad, gwa;
  std::filesystem::path saved;
  glmapfiles_t() {
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    I_InvalidatePathCache();
    I_InitTempFiles();
    I_InitInfo(true);
    if (!mobjlist) mobjlist = new TMobjList;
    testsupport::MapSector open, closed;
    closed.ceiling = 0;
    testsupport::CellMap map(kCells, kCells, 128, {open, closed}, [](int c, int r) { return Pillar(c, r) ? 1 : 0; });
    map.thing(64, 64, 1);
    testsupport::WadBuilder w;
    testsupport::AddMapWithResources(w, map, "E1M1");
    wad = w.save(dir, "grid.wad");
    gwa = dir.file("grid.gwa");
    PrintCapture quiet;
    if (!glh_BuildNodes(wad, gwa)) Fail("the node builder made no GL node file: " + quiet.take());
  }
  ~glmapfiles_t();
};

TKStringList directory;

// The lump directory closed and its files let go.
void CloseDirectory() {
  W_ShutDown();
  for (int32_t i = 0; i < directory.Count(); i++) delete static_cast<TKStream*>(directory.GetObject(i));
  directory.Clear();
}

std::unique_ptr<glmapfiles_t> files;

glmapfiles_t::~glmapfiles_t() { std::filesystem::current_path(saved); }

// Without the node builder (scripts/install-deps.sh installs it) there are
// no GL nodes to measure.
bool NoBuilder(benchmark::State& state) {
  if (!ND_NodeBuilderProgram().empty() && std::filesystem::exists(ND_NodeBuilderProgram())) return false;
  state.SkipWithError("no node builder (install the glbsp package)");
  return true;
}

// The lump directory of the map's WAD, with its GL node file when `glnodes`.
void OpenDirectory(bool glnodes) {
  if (!files) files = std::make_unique<glmapfiles_t>();
  CloseDirectory();
  directory.Add(files->wad);
  if (glnodes) directory.Add(files->gwa);
  w_gwafilesaswads = true;
  W_InitMultipleFiles(&directory);
  P_DefaultResetNameTables();
  levelsetuphooks.directoryglnodes = glnodes ? ND_DirectoryGLNodes : nullptr;
  gamestate = gs_level;
  gameskill = sk_medium;
  gamemap = 1;
  for (bool& b : playeringame) b = false;
}

// One level set-up; `expect` is a line it must print (read once, outside
// the timing).
void SetUp(benchmark::State& state, const char* expect) {
  PrintCapture quiet;
  P_SetupLevel(1, 1);
  const std::string out = quiet.take();
  if (out.find(expect) == std::string::npos) Fail(std::string("the set-up did not print \"") + expect + "\":\n" + out);
  for (auto _ : state) {
    P_SetupLevel(1, 1);
    quiet.take();
  }
  state.counters["lines"] = double(numlines);
  state.counters["segs"] = double(numsegs);
  CloseDirectory();
}

void BM_LevelSetupOnDirectoryGLNodes(benchmark::State& state) {
  if (NoBuilder(state)) return;
  OpenDirectory(true);
  SetUp(state, " GL nodes v");
}
BENCHMARK(BM_LevelSetupOnDirectoryGLNodes)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(50));

// The software program's path: the map's cached GL node file, read and
// checked against the map.
void BM_LevelSetupOnCachedGWA(benchmark::State& state) {
  if (NoBuilder(state)) return;
  OpenDirectory(false);
  SetUp(state, "TGWAFile.Create()");
}
BENCHMARK(BM_LevelSetupOnCachedGWA)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(50));

// Without a cached file: every set-up runs the node builder on the map.
void BM_LevelSetupWithNodeBuilder(benchmark::State& state) {
  if (NoBuilder(state)) return;
  OpenDirectory(false);
  const auto forget = [] {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(files->dir.path()) / "DATA" / "BSP", ignored);
    I_InvalidatePathCache();
  };
  forget();
  PrintCapture quiet;
  P_SetupLevel(1, 1);
  const std::string out = quiet.take();
  if (out.find("glh_BuildNodes: Building GL-Friendly nodes") == std::string::npos) Fail("no node builder run:\n" + out);
  for (auto _ : state) {
    state.PauseTiming();
    forget();
    state.ResumeTiming();
    P_SetupLevel(1, 1);
    quiet.take();
  }
  state.counters["lines"] = double(numlines);
  CloseDirectory();
}
BENCHMARK(BM_LevelSetupWithNodeBuilder)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

// One tic of play on the level set up on GL nodes: the player runs and
// turns among 300 objects that roam the grid.
void BM_PlayTicOnGLNodes(benchmark::State& state) {
  if (NoBuilder(state)) return;
  OpenDirectory(true);
  playeringame[0] = true;
  players[0] = player_t{};
  players[0].health = 100;
  {
    PrintCapture quiet;
    P_SetupLevel(1, 1);
  }
  if (glmarker < 0 || !players[0].mo) Fail("the level is not on its GL nodes or has no player");
  const int32_t type = Info_GetNewMobjInfo();
  const int32_t st = Info_GetNewState();
  states[st].tics = states[st].tics2 = 4;
  mobjinfo[type].spawnstate = st;
  mobjinfo[type].flags = MF_SOLID | MF_SHOOTABLE | MF_SLIDE;
  mobjinfo[type].radius = 16 * FRACUNIT;
  mobjinfo[type].height = 56 * FRACUNIT;
  uint32_t seed = 12345;
  const auto rand = [&seed](int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(n));
  };
  std::vector<mobj_t*> roamers;
  for (int i = 0; i < 300; i++) {
    int c, r;
    do {
      c = rand(kCells);
      r = rand(kCells);
    } while (Pillar(c, r) || (c == 0 && r == 0));
    roamers.push_back(P_SpawnMobj((c * 128 + 24 + rand(80)) * FRACUNIT, (r * 128 + 24 + rand(80)) * FRACUNIT, ONFLOORZ, type));
  }
  int64_t t = 0;
  const auto tic = [&] {
    for (mobj_t* mo : roamers)
      if (mo->momx == 0 && mo->momy == 0) {
        mo->momx = (rand(25) - 12) * FRACUNIT;
        mo->momy = (rand(25) - 12) * FRACUNIT;
      }
    ticcmd_t& cmd = players[0].cmd;
    cmd = ticcmd_t{};
    cmd.forwardmove = 50;
    cmd.angleturn = int16_t(t / 70 % 2 ? 300 : -300);
    P_Ticker();
    t++;
  };
  // Warm-up: the cells, sector nodes and intercepts reach the capacity the
  // crowd needs.
  for (int i = 0; i < 2000; i++) tic();
  const int64_t before = allocations;
  int64_t tics = 0;
  for (auto _ : state) {
    tic();
    tics++;
  }
  const double allocspertic = double(allocations - before) / double(tics);
  if (kCountsAllocations) state.counters["allocs_per_tic"] = allocspertic;
  playeringame[0] = false;
  CloseDirectory();
}
BENCHMARK(BM_PlayTicOnGLNodes)->Unit(benchmark::kMicrosecond);

}  // namespace
