// A 64 x 64 view with a 90-degree field of view from the origin along +x,
// eye height 0, over a recorded span z-buffer: a wall across the view at
// x = 128 (its front facing the eye), and lights of one definition placed
// by the tests. For the software light tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "Base/m_defaults.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "renderer/r_bsp.h"
#include "renderer/r_draw.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_lights.h"
#include "renderer/r_trans8.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "support/views.h"

class LightScene : public testing::Test {
 protected:
  static constexpr int32_t W = 64, H = 64;
  void SetUp() override {
    saved = {viewwidth, viewheight, centerx, centery, soft_screenwidth, screenpitch32};
    savedfrac = {centerxfrac, centeryfrac, projection, projectiony};
    savedsettings = {lightwidthfactor, lightmapcolorintensity, r_lightmapfadeoutfunc};
    savedmode = videomode32;
    // No fixed colormap: the inverse one takes the lights' colours away.
    savedfixednum = fixedcolormapnum;
    fixedcolormapnum = 0;
    testsupport::SetOriginView(W, H);
    screenpitch32 = W * 4;
    lightwidthfactor = 5;
    lightmapcolorintensity = 256;
    r_lightmapfadeoutfunc = 0;
    for (int32_t y = 0; y < H; y++) {
      ylookup[y] = screen8.data() + y * W;
      ylookup32[y] = screen32.data() + y * W;
    }
    for (int32_t x = 0; x < W; x++) columnofs[x] = x;
    screen32.fill(0x404040);
    screen8.fill(7);
    savedpalette = palette32[7];
    palette32[7] = 0x404040;
    for (size_t i = 0; i < cube.size(); i++) cube[i] = uint8_t(i & 255);
    savedcube = rgbcube8;
    rgbcube8 = cube.data();
    R_DynamicLightsDone();
    SC_ParceDynamicLight("pointlight red { color 1 0 0 size 32 }\npointlight white { color 1 1 1 size 24 }");
    R_CalcDynamicLight(0);
    R_CalcDynamicLight(1);
    a = {128 * FRACUNIT, 200 * FRACUNIT};
    b = {128 * FRACUNIT, -200 * FRACUNIT};
    wall.v1 = &a;
    wall.v2 = &b;
    if (R_PointOnSegSide(0, 0, &wall) != 0) std::swap(wall.v1, wall.v2);
    numvisiblelights = 0;
    R_ClearVisLights();
    // The scene's z-buffer is what the tests record: empty at the start.
    R_ZBufferEndFrame();
  }
  void TearDown() override {
    R_ZBufferEndFrame();
    numvisiblelights = 0;
    R_DynamicLightsDone();
    rgbcube8 = savedcube;
    palette32[7] = savedpalette;
    curline = nullptr;
    std::tie(viewwidth, viewheight, centerx, centery, soft_screenwidth, screenpitch32) =
        std::tuple(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    std::tie(centerxfrac, centeryfrac, projection, projectiony) =
        std::tuple(savedfrac[0], savedfrac[1], savedfrac[2], savedfrac[3]);
    std::tie(lightwidthfactor, lightmapcolorintensity, r_lightmapfadeoutfunc) =
        std::tuple(savedsettings[0], savedsettings[1], savedsettings[2]);
    videomode32 = savedmode;
    fixedcolormapnum = savedfixednum;
  }
  // The wall over every column, rows 0..63, 128 units ahead.
  void RecordWall() {
    curline = &wall;
    for (int32_t x = 0; x < W; x++) {
      dc_x = x;
      dc_yl = 0;
      dc_yh = H - 1;
      dc_iscale = 4 * FRACUNIT;  // scale 0.25
      R_AddWallColumnToZBuffer();
    }
    curline = nullptr;
  }
  // A thing item over columns x1..x2, rows yl..yh at depth d.
  void RecordThing(mobj_t* thing, int32_t x1, int32_t x2, int32_t yl, int32_t yh, int32_t d) {
    for (int32_t x = x1; x <= x2; x++) {
      dc_x = x;
      dc_yl = yl;
      dc_yh = yh;
      R_AddThingColumnToZBuffer(thing, uint32_t(FixedDiv(projectiony, d * FRACUNIT)));
    }
  }
  // A light of definition `def` at map point (x, y, z).
  void AddLight(int32_t def, int32_t x, int32_t y, int32_t z, mobj_t* thing = nullptr) {
    visiblelight_t l{};
    l.light = R_DynamicLight(def);
    l.x = x * FRACUNIT;
    l.y = y * FRACUNIT;
    l.z = z * FRACUNIT;
    l.size = fixed_t(l.light->size * 65536.0f);
    l.thing = thing;
    l.distance2 = float(double(x) * x + double(y) * y + double(z) * z);
    R_AddVisibleLight(l);
  }
  int32_t Lit32() const {
    int32_t n = 0;
    for (uint32_t p : screen32) n += p != 0x404040;
    return n;
  }
  std::array<uint8_t, W * H> screen8{};
  std::array<uint32_t, W * H> screen32{};
  std::vector<uint8_t> cube = std::vector<uint8_t>(32768);
  const uint8_t* savedcube = nullptr;
  uint32_t savedpalette = 0;
  std::array<int32_t, 6> saved{};
  std::array<fixed_t, 4> savedfrac{};
  std::array<int32_t, 3> savedsettings{};
  bool savedmode = false;
  int32_t savedfixednum = 0;
  vertex_t a, b;
  seg_t wall;
};
