/*
 * Tests the tables and records behind the dynamic lights: the falloff by distance, the discs built
 * from it, the console command for the boost factor, the collecting of lights from things and
 * their projection to screen columns. The table tests change global settings, call the function
 * that rebuilds the table and put the settings back. The view tests bind a parsed light to a
 * thing's state, then follow it into visiblelights, or project lights directly into the limited
 * pool of records.
 */
#include "renderer/r_lights.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <set>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "actordef/info.h"
#include "actordef/sc_states.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_draw.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_things.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "renderer/light_scene.h"
#include "support/capture.h"

namespace {

TEST(LightTables, FalloffModes) {
  struct row_t {
    int32_t mode, c, f;
  };
  const row_t rows[] = {
      {0, 0, 255},   {0, 100, 155}, {0, 255, 0},   {0, 256, 0},   {1, 0, 255},   {1, 64, 223},  {1, 255, 0},
      {2, 128, 191}, {2, 255, 1},   {3, 0, 255},   {3, 128, 180}, {3, 255, 2},   {4, 255, 0},   {4, 180, 100},
      {4, 127, 221}, {4, 0, 255},   {4, 300, 0},
  };
  // In mode 0 the rows fit 255 - c, so 100 gives 155. A distance of 256 or more still gives 0 and
  // not a negative value.
  for (const row_t& r : rows) EXPECT_EQ(R_LightFalloff(r.mode, r.c), r.f) << r.mode << " " << r.c;
}

TEST(LightTables, FalloffAndLightBoostDiscs) {
  const int32_t savedintensity = lightmapcolorintensity, savedmode = r_lightmapfadeoutfunc;
  const int32_t savedfactor = lightboostfactor;
  lightmapcolorintensity = 300;  // clamped to 256
  r_lightmapfadeoutfunc = 0;
  R_PrepareSoftLights();
  EXPECT_EQ(lightmapcolorintensity, 256);
  // An entry is the falloff times the colour intensity: at the centre 255 * 256, the intensity
  // having just been clamped.
  EXPECT_EQ(R_LightFalloffColumn(64)[64], 255u * 256u);
  EXPECT_EQ(R_LightFalloffColumn(0)[64], 0u);  // the rim lies outside
  EXPECT_EQ(R_LightFalloffRows(0), 0);
  EXPECT_EQ(R_LightFalloffFirstRow(64), 1);
  EXPECT_EQ(R_LightFalloffRows(64), 127);
  for (int32_t i = 0; i < LIGHTFALLOFFSIZE; i++) {
    const uint32_t* col = R_LightFalloffColumn(i);
    for (int32_t j = 0; j < LIGHTFALLOFFSIZE; j++) {
      // Each column has one run of rows that may hold light, and everything outside the run must
      // be zero. For column 64 the run is rows 1 to 127.
      const bool inside = j >= R_LightFalloffFirstRow(i) && j < R_LightFalloffFirstRow(i) + R_LightFalloffRows(i);
      if (!inside) {
        ASSERT_EQ(col[j], 0u) << i << "," << j;
      }
    }
  }
  // A new mode rebuilds the table.
  r_lightmapfadeoutfunc = 2;
  lightmapcolorintensity = 128;
  R_PrepareSoftLights();
  // Row 32 is half the radius of 64 from the centre, which is 128 on the falloff's scale of 256.
  // Mode 2 gives 191 there, so the entry is 191 * 128 = 24448.
  EXPECT_EQ(R_LightFalloffColumn(64)[32], uint32_t(R_LightFalloff(2, 128)) * 128u);

  lightboostfactor = 100;
  R_InitLightBoost();
  ASSERT_NE(lightboosttable, nullptr);
  // 0x10000 leaves the light unchanged. The centre adds the full falloff times the factor: 65536 +
  // 25500, about 1.39 times.
  EXPECT_EQ(lightboosttable[128 * LIGHTBOOSTSIZE + 128], 0x10000 + 255 * 100);
  EXPECT_EQ(lightboosttable[0], 0x10000);
  EXPECT_EQ(lightboostrows[128], 255);
  EXPECT_EQ(lightboostfirstrow[128], 1);
  // Past the last table column the padding is neutral.
  EXPECT_EQ(lightboosttable[LIGHTBOOSTSIZE * LIGHTBOOSTSIZE + 10], 0x10000);
  R_ShutDownLightBoost();
  EXPECT_EQ(lightboosttable, nullptr);
  lightmapcolorintensity = savedintensity;
  r_lightmapfadeoutfunc = savedmode;
  lightboostfactor = savedfactor;
}

TEST(LightTables, LightBoostFactorCommand) {
  const int32_t saved = lightboostfactor;
  struct row_t {
    const char* arg;
    int32_t after;
    bool rangemessage;
  };
  lightboostfactor = 192;
  const row_t rows[] = {{"2000", 192, true}, {"15", 192, true}, {"16", 16, false}, {"x", 16, false},
                        {"1024", 1024, false}, {"", 1024, false}};
  // The rows depend on their order, as each starts from the factor the one before left. Both ends
  // of the range are accepted, 2000 and 15 are refused with the message, and x changes nothing
  // without it.
  for (const row_t& r : rows) {
    PrintCapture cap;
    Cmd_lightboostfactor(r.arg, "");
    EXPECT_EQ(lightboostfactor, r.after) << r.arg;
    EXPECT_EQ(cap.text.find("Please specify a value in range [16..1024]\r\n") != std::string::npos, r.rangemessage)
        << r.arg;
    EXPECT_NE(cap.text.find("Current setting: lightboostfactor = " + std::to_string(r.after) + "\r\n"),
              std::string::npos)
        << r.arg;
  }
  EXPECT_NE(lightboosttable, nullptr);  // a changed value rebuilds the table
  R_ShutDownLightBoost();
  lightboostfactor = saved;
}

// The light scene's view with a thing whose state carries the light
// "lamp" for any type.
class LightViewTest : public LightScene {
 protected:
  // The scene comes first, then the light is parsed, since it can be found by name only after
  // that. Type -1 binds it to any thing, and the middle offset of 16 is the height that the
  // collected light must show.
  void SetUp() override {
    LightScene::SetUp();
    SC_ParceDynamicLight("pointlight lamp { color 1 0.5 0 size 64 offset 0 16 0 }");
    bindings.Add(-1, R_FindDynamicLight("lamp"));
    state.dynamiclights = &bindings;
  }
  void TearDown() override {
    state.dynamiclights = nullptr;
    LightScene::TearDown();
  }
  mobj_t Thing(int x, int y) {
    mobj_t t;
    t.x = x * FRACUNIT;
    t.y = y * FRACUNIT;
    t.state = &state;
    t.type = 3;
    return t;
  }
  T2DNumberList bindings;
  state_t state{};
};

TEST_F(LightViewTest, LightsAreCollectedOncePerViewWithin2048Units) {
  struct row_t {
    int x, y;
    bool collected;
  };
  // The light stands 16 units over the thing; the eye is at height 0.
  const row_t rows[] = {{2000, 0, true}, {2047, 0, true}, {2048, 0, false}, {0, -2047, true}, {1500, 1500, false}};
  for (const row_t& r : rows) {
    numvisiblelights = 0;
    // A new view count and an empty list make each row a view of its own. The list keeps the
    // address of t, which is gone after the row.
    renderviewcount++;
    mobj_t t = Thing(r.x, r.y);
    R_AddThingLights(&t);
    R_AddThingLights(&t);  // once per view
    // Distance is not judged per axis: (1500, 1500) is about 2121 units away and left out, though
    // each coordinate is below 2048.
    EXPECT_EQ(numvisiblelights, r.collected ? 1 : 0) << r.x << "," << r.y;
    if (numvisiblelights == 1) {
      EXPECT_EQ(visiblelights[0].z, 16 * FRACUNIT);
      EXPECT_EQ(visiblelights[0].size, 64 * FRACUNIT);
      EXPECT_EQ(visiblelights[0].thing, &t);
    }
  }
  // A binding for another type gives nothing.
  bindings.Clear();
  // Thing gives its objects type 3, so a binding for 7 does not match.
  bindings.Add(7, R_FindDynamicLight("lamp"));
  numvisiblelights = 0;
  renderviewcount++;
  mobj_t t = Thing(100, 0);
  R_AddThingLights(&t);
  EXPECT_EQ(numvisiblelights, 0);
}

TEST_F(LightViewTest, ProjectionAndItsLimits) {
  struct row_t {
    int x, y, radius;
    bool projected;
  };
  const row_t rows[] = {{100, 0, 32, true},     {4, 0, 32, false},     {5, 0, 32, true},
                        {-100, 0, 32, false},   {100, 401, 32, false}, {100, 150, 32, false},
                        {100, 100, 32, true},   {100, -100, 32, true}, {2000, 0, 8, true}};
  // A light ahead projects to column 32 - 32 * y / x. For (100, 150) that is -16, and with a half
  // width of 10.24 the disc ends at -5.76, off the view. For (100, 100) the centre is column 0, so
  // half of it shows.
  for (const row_t& r : rows) {
    R_ClearVisLights();
    vislight_t* v = R_ProjectLight(r.x * FRACUNIT, r.y * FRACUNIT, 0, nullptr, 0xFF0000, r.radius * FRACUNIT);
    ASSERT_EQ(v != nullptr, r.projected) << r.x << "," << r.y;
    if (!v) continue;
    EXPECT_GE(v->x1, 0);
    EXPECT_LE(v->x2, W - 1);
    // Scale shrinks with depth, so the far side of the sphere has the smallest and the near side
    // the largest.
    EXPECT_LE(v->farscale, v->scale);
    EXPECT_GE(v->nearscale, v->scale);
    EXPECT_EQ(v->farspan, v->scale - v->farscale);
  }
  // 100 ahead, radius 32: columns 32 -+ 10.24, scale 0.32, the sphere from
  // 68 to 132 units deep.
  R_ClearVisLights();
  const vislight_t* v = R_ProjectLight(100 * FRACUNIT, 0, 0, nullptr, 0xFF0000, 32 * FRACUNIT);
  // The disc spans 21.76 to 42.24, which gives columns 21 to 41.
  EXPECT_EQ(v->x1, 21);
  EXPECT_EQ(v->x2, 41);
  EXPECT_EQ(v->startfrac, 0);
  EXPECT_NEAR(v->scale, 0.32 * 65536, 2);
  EXPECT_NEAR(v->farscale, 32.0 / 132 * 65536, 2);
  EXPECT_NEAR(v->nearscale, 32.0 / 68 * 65536, 2);
  EXPECT_EQ(v->top, 32 * FRACUNIT);
  // Cut at the left edge: the start column of the falloff moves on.
  R_ClearVisLights();
  v = R_ProjectLight(100 * FRACUNIT, 100 * FRACUNIT, 0, nullptr, 0xFF0000, 32 * FRACUNIT);
  EXPECT_EQ(v->x1, 0);
  EXPECT_GT(v->startfrac, 0);
}

TEST_F(LightViewTest, TheRecordsPastTheFirst1024ShareTheSpare) {
  std::set<vislight_t*> seen;
  for (int i = 0; i < MAXVISLIGHTS; i++) {
    vislight_t* v = R_ProjectLight((100 + i % 50) * FRACUNIT, 0, 0, nullptr, 0xFF, 16 * FRACUNIT);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v, R_SpareVisLight()) << i;
    seen.insert(v);
  }
  // A record handed out twice would make the set smaller than the number of calls.
  EXPECT_EQ(seen.size(), size_t(MAXVISLIGHTS));
  EXPECT_EQ(R_ProjectLight(100 * FRACUNIT, 0, 0, nullptr, 0xFF, 16 * FRACUNIT), R_SpareVisLight());
  EXPECT_EQ(R_ProjectLight(120 * FRACUNIT, 0, 0, nullptr, 0xFF, 16 * FRACUNIT), R_SpareVisLight());
  // The second light has overwritten the first, so a pointer to the spare holds its light just
  // until the next one is projected.
  EXPECT_EQ(R_SpareVisLight()->x, 120 * FRACUNIT);
  R_ClearVisLights();
  EXPECT_NE(R_NewVisLight(), R_SpareVisLight());
}

}  // namespace
