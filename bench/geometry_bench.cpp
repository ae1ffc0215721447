// Sloped planes: a lift that moves the reference sector of a slope on a map
// of 40,000 lines, the sloped sector's wall gradients made from its own
// subsectors with the one kept buffer against the walk of every subsector
// with a fresh table per call; the height at a point, flat and sloped; and
// the reading of a GL node file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "play/p_3dfloors.h"
#include "play/p_glnodes.h"
#include "play/p_level.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/gwa.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

#include "bench_allocations.h"
#include "bench_level.h"

namespace {

constexpr int kCells = 141;  // 141 x 142 x 2 = 40,044 lines
constexpr int kSlopeCells = 8;  // the sloped sector: 8 x 8 cells

// Cell (0, 0) is the lift; cells 1..8 by 0..7 the sloped sector; the rest one
// open floor. The line between the lift and the sloped sector makes the slope.
testsupport::CellMap SlopeGrid() {
  std::vector<testsupport::MapSector> secs(3);
  secs[0].floor = 0;
  secs[0].ceiling = 256;
  secs[1].floor = 64;
  secs[1].ceiling = 256;
  secs[2].floor = 0;
  secs[2].ceiling = 256;
  testsupport::CellMap map(kCells, kCells, 32, secs, [](int c, int r) {
    if (c == 0 && r == 0) return 1;
    if (c >= 1 && c <= kSlopeCells && r < kSlopeCells) return 2;
    return 0;
  });
  // The line between cell (0,0) and (1,0) has the cell to its right in front.
  map.lines[size_t(map.joinLine(0, 0, true))].special = 386;
  return map;
}

struct slopelevel_t {
  testsupport::TempDir dir;
  TKStringList wads;
  slopelevel_t() {
    I_InitInfo(true);
    if (!mobjlist) mobjlist = new TMobjList;
    LoadBenchLevel(SlopeGrid(), dir, wads);
    P_SpawnSlopes();
    P_BuildSectorAffectees();
  }
};

slopelevel_t* level = nullptr;

// The gradients as the plain walk makes them: a zero-filled table of two
// heights per vertex, every subsector of the level tested for the sector.
void FullWalkGradients(sector_t* sec) {
  std::vector<int32_t> table(size_t(numvertexes) * 2, 0);
  for (int32_t i = 0; i < numsubsectors; i++) {
    if (subsectors[i].sector != sec) continue;
    for (int32_t j = 0; j < subsectors[i].numlines; j++) {
      const vertex_t* v = segs[subsectors[i].firstline + j].v1;
      table[size_t(P_VertexNumber(v)) * 2 + 1] = P_FloorSlopeZ(sec, v->x, v->y);
    }
  }
  for (int32_t i = 0; i < sec->linecount; i++) {
    line_t* ld = sec->lines[i];
    ld->renderflags |= RF_SLOPED;
    const float rise = float(double(int64_t(table[size_t(P_VertexNumber(ld->v1)) * 2 + 1]) -
                                    table[size_t(P_VertexNumber(ld->v2)) * 2 + 1]) /
                             65536.0);
    const float dx = float(double(ld->dx) / 65536.0), dy = float(double(ld->dy) / 65536.0);
    const float len = std::sqrt(dx * dx + dy * dy);
    ld->floorslope[ld->frontsector == sec ? 0 : 1] = len == 0.0f ? 0.0f : rise / len;
  }
}

sector_t* Sloped() { return &sectors[2]; }

void Setup() {
  if (level) return;
  level = new slopelevel_t;
  sector_t* sec = Sloped();
  if (!(sec->flags & SF_SLOPEDFLOOR)) {
    std::fprintf(stderr, "geometry_bench: the slope was not made\n");
    std::exit(1);
  }
  // Both walks give the same gradients.
  std::vector<float> own, full;
  P_SetSlopeFromLine(sec, nullptr, SLOPE_FLOOR, false);
  for (int32_t i = 0; i < sec->linecount; i++) own.insert(own.end(), sec->lines[i]->floorslope, sec->lines[i]->floorslope + 2);
  FullWalkGradients(sec);
  for (int32_t i = 0; i < sec->linecount; i++)
    full.insert(full.end(), sec->lines[i]->floorslope, sec->lines[i]->floorslope + 2);
  if (own != full) {
    std::fprintf(stderr, "geometry_bench: the gradients of the two walks differ\n");
    std::exit(1);
  }
}

void BM_SlopeGradientsOwnSubsectors(benchmark::State& state) {
  Setup();
  for (auto _ : state) P_SetSlopeFromLine(Sloped(), nullptr, SLOPE_FLOOR, false);
  state.counters["lines"] = double(numlines);
}
void BM_SlopeGradientsFullWalk(benchmark::State& state) {
  Setup();
  for (auto _ : state) FullWalkGradients(Sloped());
  state.counters["lines"] = double(numlines);
}
BENCHMARK(BM_SlopeGradientsOwnSubsectors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlopeGradientsFullWalk)->Unit(benchmark::kMicrosecond);

// One tic of the lift: the reference floor moves one unit, the slope is
// made again and its things re-seated.
void BM_SlopeLiftTic(benchmark::State& state) {
  Setup();
  sector_t* lift = &sectors[1];
  int32_t direction = 1;
  int64_t allocs = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load();
    if (T_MovePlane(lift, FRACUNIT, direction > 0 ? 128 * FRACUNIT : 0, false, 0, direction) == res_pastdest)
      direction = -direction;
    allocs += allocations.load() - before;
  }
  if (kCountsAllocations) state.counters["allocs/tic"] = double(allocs) / double(state.iterations());
}
BENCHMARK(BM_SlopeLiftTic)->Unit(benchmark::kMicrosecond);

void FloorHeights(benchmark::State& state, const sector_t* sec) {
  Setup();
  fixed_t x = 40 * FRACUNIT, y = 10 * FRACUNIT, sum = 0;
  for (auto _ : state) {
    sum += P_FloorHeight(sec, x, y);
    x += 3;
    y += 5;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
void BM_FloorHeightFlat(benchmark::State& state) { FloorHeights(state, &sectors[0]); }
void BM_FloorHeightSloped(benchmark::State& state) { FloorHeights(state, Sloped()); }
BENCHMARK(BM_FloorHeightFlat);
BENCHMARK(BM_FloorHeightSloped);

// Reading a GL node file of 100,000 segs, with its check against the map.
void BM_ReadGWA(benchmark::State& state) {
  testsupport::GwaBuilder g;
  constexpr uint32_t kSegs = 100000;
  for (uint32_t i = 0; i < kSegs / 4; i++) g.vertexes.push_back({int32_t(i) << 8, int32_t(i) << 9});
  for (uint32_t i = 0; i < kSegs; i++) {
    testsupport::GwaSeg s;
    s.v1 = i / 4, s.gl1 = true, s.v2 = (i + 1) / 4 % (kSegs / 4), s.gl2 = true;
    s.line = uint16_t(i % 2 ? 0 : 0xFFFF);
    g.segs.push_back(s);
  }
  for (uint32_t i = 0; i < kSegs / 4; i++) g.subsectors.push_back({4, i * 4});
  for (uint32_t i = 0; i + 1 < kSegs / 4; i++) {
    testsupport::GwaNode n;
    n.child[0] = 0x80000000u | i;
    n.child[1] = i == 0 ? 0x80000000u | (kSegs / 4 - 1) : i - 1;
    g.nodes.push_back(n);
  }
  const std::vector<uint8_t> bytes = g.bytes(5).data;
  glmapinfo_t map;
  map.numvertexes = 0;
  map.linesides = {1};
  {
    TGWAFile check("bench.gwa", bytes);
    const std::string fault = check.Check(map);
    if (!fault.empty()) {
      std::fprintf(stderr, "geometry_bench: the GL node file is refused: %s\n", fault.c_str());
      std::exit(1);
    }
  }
  PrintCapture quiet;
  for (auto _ : state) {
    TGWAFile gwa("bench.gwa", bytes);
    benchmark::DoNotOptimize(gwa.Check(map));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadGWA)->Unit(benchmark::kMillisecond);

}  // namespace
