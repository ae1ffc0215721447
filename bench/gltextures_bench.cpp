// The OpenGL texture manager's CPU side, on the null back end: the first
// bind (build and upload) of a 64 x 64 wall, of a 256 x 256 liquid flat in
// its 32 ripple phases (and of one phase alone, what a frame may meet), of
// a 128 x 128 sprite in its 15 colour variants; the precache of a fixture
// level of 64 walls and 32 flats; and the heap allocations of a frame's
// binds once every texture is bound (target 0).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "OPENGL/gl_api.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_textures.h"
#include "play/p_level.h"
#include "resources/v_palette.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/renderer.h"

#include "bench_allocations.h"

using namespace testsupport;

namespace {

// A WAD of 64 wall textures (64 x 64, two patches each), 32 flats (4096
// bytes, and one of 65536: the liquid), a 128 x 128 sprite.
struct Fixture {
  Fixture() {
    std::vector<fixturetexture_t> list;
    for (int i = 0; i < 64; i++)
      list.push_back({"W" + std::to_string(i), 64, 64, {{0, 0, 0}, {32, 16, 1}}});
    LumpList flats;
    for (int i = 0; i < 32; i++) flats.push_back({"FL" + std::to_string(i), std::string(4096, char(i))});
    std::string liquid(65536, '\0');
    for (size_t i = 0; i < liquid.size(); i++) liquid[i] = char(i * 7);
    flats.push_back({"LIQUID", liquid});
    LumpList lumps;
    for (const auto& l : RendererLumpsWith({{"PNAMES", PnamesLump({"WALL1", "P2"})},
                                            {"TEXTURE1", TextureLump(list)},
                                            {"WALL1", SolidPatchLump(64, 64, 7)},
                                            {"P2", SolidPatchLump(16, 32, 9)}})) {
      lumps.push_back(l);
      if (l.first == "F_START") lumps.insert(lumps.end(), flats.begin(), flats.end());
      if (l.first == "S_START") lumps.push_back({"BIGSA1", SolidPatchLump(128, 128, 115)});
    }
    env.Start(lumps);
    GL_UseNullDriver();
    glh_maxtexturesize = 2048;
    PrintCapture quiet;
    glbuild::R_InitData();
    glh_SetTextureFilter(1);
    // A level: 64 sides of every texture, 32 sectors of every flat.
    sidesstore.resize(64);
    for (int i = 0; i < 64; i++) sidesstore[size_t(i)].midtexture = int16_t(i + 1);
    sectorsstore.resize(32);
    for (int i = 0; i < 32; i++) sectorsstore[size_t(i)].floorpic = sectorsstore[size_t(i)].ceilingpic = int16_t(i);
  }
  ~Fixture() {
    glh_ShutDownTextures();
    glbuild::R_FreeMemory();
    W_ShutDownSpriteLumpCache();
    V_ShutDownPaletteRGB();
  }
  void UseLevel() {
    sides = sidesstore.data();
    numsides = int32_t(sidesstore.size());
    sectors = sectorsstore.data();
    numsectors = int32_t(sectorsstore.size());
  }
  void DropLevel() {
    sides = nullptr;
    numsides = 0;
    sectors = nullptr;
    numsectors = 0;
  }
  TempDir dir;
  LumpEnv env{dir};
  std::vector<side_t> sidesstore;
  std::vector<sector_t> sectorsstore;
};

Fixture& F() {
  static Fixture f;
  return f;
}

void BM_FirstBindWall64(benchmark::State& state) {
  F();
  for (auto _ : state) {
    glh_FreeWallTextures();
    glh_BindWallTexture(glh_SetupWallTexture(1, true));
  }
}
BENCHMARK(BM_FirstBindWall64);

void BM_FirstBindLiquidFlat256AllPhases(benchmark::State& state) {
  F();
  const int32_t lump = W_CheckNumForName("LIQUID", 0);
  for (auto _ : state) {
    glh_FreeLumpTextures();
    gltexture_t* t = glh_SetupFlat(lump, true, -1);
    for (int phase = 0; phase < 32; phase++) glh_BindFlat(t, phase);
  }
}
BENCHMARK(BM_FirstBindLiquidFlat256AllPhases)->Unit(benchmark::kMillisecond);

// What one frame meets: the first bind of a single phase.
void BM_FirstBindLiquidFlat256OnePhase(benchmark::State& state) {
  F();
  const int32_t lump = W_CheckNumForName("LIQUID", 0);
  for (auto _ : state) {
    glh_FreeLumpTextures();
    glh_BindFlat(glh_SetupFlat(lump, true, -1), 5);
  }
}
BENCHMARK(BM_FirstBindLiquidFlat256OnePhase)->Unit(benchmark::kMillisecond);

void BM_FirstBindSprite128AllVariants(benchmark::State& state) {
  F();
  const int32_t lump = W_CheckNumForName("BIGSA1", 0);
  for (auto _ : state) {
    glh_FreeLumpTextures();
    gltexture_t* t = glh_SetupLumpPatch(lump, true);
    for (int v = 0; v < 15; v++) glh_BindPatch(t, v);
  }
}
BENCHMARK(BM_FirstBindSprite128AllVariants)->Unit(benchmark::kMillisecond);

void BM_PrecacheLevel(benchmark::State& state) {
  F().UseLevel();
  for (auto _ : state) {
    glh_FreeAllTextures();
    glh_PrecacheLevelTextures();
  }
  state.counters["textures"] = glh_CountTextureNames();
  F().DropLevel();
}
BENCHMARK(BM_PrecacheLevel)->Unit(benchmark::kMillisecond);

// Once everything is bound, a frame's binds allocate nothing.
void BM_FrameBindsAllocations(benchmark::State& state) {
  F();
  std::vector<gltexture_t*> walls, flats;
  for (int i = 1; i <= 64; i++) walls.push_back(glh_SetupWallTexture(i, true));
  for (int i = 0; i < 32; i++) flats.push_back(glh_SetupFlat(glbuild::R_GetFlatLump(i), true, i));
  for (gltexture_t* w : walls) glh_BindWallTexture(w);
  for (gltexture_t* f : flats) glh_BindFlat(f, -1);
  int64_t frames = 0;
  const int64_t before = allocations.load();
  for (auto _ : state) {
    for (gltexture_t* w : walls) glh_BindWallTexture(w);
    for (gltexture_t* f : flats) glh_BindFlat(f, -1);
    glh_ResetBoundTexture();
    frames++;
  }
  if (kCountsAllocations) state.counters["allocations_per_frame"] = double(allocations.load() - before) / double(frames);
}
BENCHMARK(BM_FrameBindsAllocations);

}  // namespace
