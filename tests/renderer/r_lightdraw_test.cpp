// The software lights over a recorded z-buffer: walls lit from their front
// only and only inside the light's depth range, sprite pixels lit by the
// masked pass, and the 8-bit colours mapped back through the colour cube.
#include "renderer/light_scene.h"

namespace {

using LightDrawTest = LightScene;

TEST_F(LightDrawTest, AWallIsLitFromItsFrontOnly) {
  videomode32 = true;
  struct row_t {
    int32_t x, def;
    bool lit;
  };
  const row_t rows[] = {
      {112, 0, true},   // 16 in front of the wall, size 32: the wall lies inside the sphere
      {144, 0, false},  // behind the wall: its back faces the light
      {60, 1, false},   // the sphere (36..84) ends before the wall
      {110, 1, true},
  };
  for (const row_t& r : rows) {
    screen32.fill(0x404040);
    RecordWall();
    numvisiblelights = 0;
    AddLight(r.def, r.x, 0, 0);
    R_DrawLights(false);
    R_ZBufferEndFrame();
    EXPECT_EQ(Lit32() > 0, r.lit) << r.x;
    if (!r.lit) continue;
    // The middle of the disc is lit in the light's colour only: red adds
    // to red alone, white to every channel.
    const uint32_t c = screen32[size_t(32 * W + 32)];
    EXPECT_GT(int(c >> 16 & 255), 0x40) << r.x;
    EXPECT_EQ(int(c >> 8 & 255) > 0x40, r.def == 1) << std::hex << c;
    // Far from the light's columns nothing changes.
    EXPECT_EQ(screen32[size_t(32 * W + 0)], 0x404040u);
    EXPECT_EQ(screen32[size_t(0 * W + 63)], 0x404040u);
  }
}

TEST_F(LightDrawTest, TheMaskedPassLightsThingPixelsAndItsEmitterByTheSetting) {
  videomode32 = true;
  const bool saved = r_lightmaponemitters;
  mobj_t emitter, other;
  for (const bool onemitters : {false, true}) {
    r_lightmaponemitters = onemitters;
    screen32.fill(0x404040);
    RecordWall();
    RecordThing(&other, 20, 27, 20, 44, 100);
    RecordThing(&emitter, 36, 43, 20, 44, 100);
    numvisiblelights = 0;
    AddLight(0, 96, 0, 0, &emitter);
    R_DrawLights(true);
    R_ZBufferEndFrame();
    // Only thing pixels change: the wall between the things stays.
    EXPECT_EQ(screen32[size_t(32 * W + 31)], 0x404040u);
    EXPECT_NE(screen32[size_t(32 * W + 26)], 0x404040u);
    EXPECT_EQ(screen32[size_t(32 * W + 38)] != 0x404040u, onemitters);
  }
  r_lightmaponemitters = saved;
}

TEST_F(LightDrawTest, EightBitPixelsGoThroughTheColourCube) {
  videomode32 = false;
  RecordWall();
  AddLight(0, 112, 0, 0);
  R_DrawLights(false);
  // The cube of the scene gives the low byte of the 5-bit index: the lit
  // grey 0x40 with more red is index r * 1024 + 8 * 32 + 8 (low byte 0x08).
  const uint8_t lit = screen8[size_t(32 * W + 32)];
  EXPECT_EQ(lit, 0x08);
  EXPECT_EQ(screen8[size_t(32 * W + 0)], 7);
}

}  // namespace
