/*
 * Checks how the view's size, detail, projection and light tables follow from the screen size and
 * the settings. A change goes through two steps: R_SetViewSize validates the settings and records
 * a request in setblocks, setdetail and setsizeneeded, then R_ExecuteSetViewSize computes the
 * window and the tables from it. All of this lives in globals, so the fixture resets the settings
 * and marks the recorded values as unknown before each test. Most tests create screens, apply a
 * size and compare the globals with values worked out by hand.
 */
#include "renderer/r_view.h"

#include <gtest/gtest.h>

#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "renderer/r_colormap.h"
#include "renderer/r_main.h"
#include "resources/screens_fixture.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

class ViewTest : public testing::Test {
 protected:
  void SetUp() override {
    env.Start(RendererLumps());
    R_InitColormaps();
    R_InitTables();
    widescreensupport = false;
    forcedaspect = "0.00";
    monitoraspect = 1.0;
    detaillevel = 3;
    screenblocks = 10;
    // No request has these values, so the first R_SetViewSize of a test always counts as a change.
    setblocks = setdetail = lastdetail = -1;
    // Forces the angle tables to be rebuilt; a matching focal length left by an earlier test could
    // otherwise keep old ones.
    lastfocallength = -1;
  }
  void TearDown() override {
    R_FreeColormaps();
    widescreensupport = true;
    screenblocks = 10;
    detaillevel = 3;
  }
  void Apply(int blocks) {
    screenblocks = blocks;
    R_SetViewSize();
    R_ExecuteSetViewSize();
  }
  TempDir dir;
  LumpEnv env{dir};
};

TEST_F(ViewTest, ViewWindowByScreenBlocks) {
  screentest::Screens s(640, 400);
  // Row 169 of the 320 x 200 layout is row 338 here.
  const struct {
    int blocks, width, height, x, y;
  } cases[] = {{11, 640, 400, 0, 0}, {10, 640, 338, 0, 0}, {9, 576, 304, 32, 17}};
  // Size 9 takes nine tenths of 640 x 338: 576 x 304 after truncation. Half of what is left over,
  // 64 and 34, gives the corner at 32, 17.
  for (const auto& c : cases) {
    Apply(c.blocks);
    EXPECT_FALSE(setsizeneeded);
    EXPECT_EQ(viewwidth, c.width) << c.blocks;
    EXPECT_EQ(viewheight, c.height) << c.blocks;
    EXPECT_EQ(viewwindowx, c.x) << c.blocks;
    EXPECT_EQ(viewwindowy, c.y) << c.blocks;
    EXPECT_EQ(centerx, c.width / 2);
    EXPECT_EQ(centery, c.height / 2);
    // Row starts include the window's top and column offsets its left edge, so their sum addresses
    // a pixel. At size 9 row 0 starts 17 * 640 = 10880 bytes in, and column 575 adds 607.
    EXPECT_EQ(ylookup[0], s.s(0) + c.y * 640);
    EXPECT_EQ(ylookup[c.height - 1], s.s(0) + (c.y + c.height - 1) * 640);
    EXPECT_EQ(columnofs[c.width - 1], c.x + c.width - 1);
    EXPECT_EQ(screenheightarray[c.width - 1], c.height);
  }
}

TEST_F(ViewTest, NinetyDegreesWithoutWideScreen) {
  screentest::Screens s(640, 400);
  Apply(11);
  EXPECT_EQ(fovfactor, 1.0);
  // 2048 of the 8192 fine angles are a quarter turn.
  EXPECT_EQ(fieldofview, 2048);
  EXPECT_EQ(projection, 320 << 16);
  // Works out to 320, the same as the horizontal projection.
  EXPECT_EQ(projectiony, ((400 * 320 * 320 / 200) / 640) << 16);
  // The edges of the view lie 45 degrees to each side.
  EXPECT_NEAR(double(clipangle), double(ANG45), double(ANG45) / 300);
  EXPECT_EQ(clipangle, xtoviewangle[0]);
  // Angles right of the centre wrap round as unsigned values; read as signed they fall steadily
  // from about +45 to -45 degrees. The table has one entry more than there are columns.
  for (int x = 1; x <= viewwidth; x++) ASSERT_LE(int32_t(xtoviewangle[x]), int32_t(xtoviewangle[x - 1])) << x;
  for (int i = 0; i < FINEANGLES / 2; i++) {
    ASSERT_GE(viewangletox[i], 0);
    ASSERT_LE(viewangletox[i], viewwidth);
  }
  EXPECT_EQ(pspritescale, FRACUNIT * 2);
  EXPECT_EQ(pspriteiscale, FRACUNIT / 2);
  // Row slopes are symmetric around the centre, clamped within 4 units.
  EXPECT_EQ(yslope[centery], yslope[centery - 1]);
  // 0x40000 is 4.0 in fixed point, so the centre row gets 320 / 4 = 80. The top row is farther
  // away than that and keeps its slope.
  EXPECT_EQ(yslopeclamped[centery], FixedDivInt(projectiony, 0x40000));
  EXPECT_EQ(yslopeclamped[0], yslope[0]);
}

TEST_F(ViewTest, ForcedAspectRatios) {
  widescreensupport = true;
  const struct {
    const char* text;
    double ratio;
    const char* stored;
    double factor;
  } cases[] = {{"16:9", 16.0f / 9.0f, "1.77777779102325", (16.0f / 9.0f) / (4.0 / 3.0)},
               {" 16 / 10 ", 1.6f, "1.60000002384186", 1.6f / (4.0 / 3.0)},
               {"0.5", 0, "0", 1.0},
               {"abc", 0, "0", 1.0},
               {"3.0", 3.0, "3", 2.0},
               {"4:0", 0, "0", 1.0}};
  // A ratio of 0 means none is forced, which is also the answer to bad text, a zero divisor or a
  // ratio that is too small. The factor is the ratio over 4:3 and stops at 2: 3.0 would give 2.25.
  for (const auto& c : cases) {
    forcedaspect = c.text;
    EXPECT_DOUBLE_EQ(R_ForcedAspectRatio(), c.ratio) << c.text;
    EXPECT_EQ(forcedaspect, c.stored) << c.text;
    // R_ForcedAspectRatio replaced the text with its own form of the number, so the original is
    // put back for the second call.
    forcedaspect = c.text;
    EXPECT_DOUBLE_EQ(R_WideScreenFactor(), c.factor) << c.text;
  }
  // Without a forced ratio the monitor's counts.
  forcedaspect = "0";
  monitoraspect = 1.5;
  // The monitor's value is already a factor and is not divided by 4:3.
  EXPECT_DOUBLE_EQ(R_WideScreenFactor(), 1.5);
  widescreensupport = false;
  EXPECT_DOUBLE_EQ(R_WideScreenFactor(), 1.0);
}

TEST_F(ViewTest, WideScreenWidensTheFieldOfViewButNotTheWeapon) {
  screentest::Screens s(640, 400);
  widescreensupport = true;
  forcedaspect = "16:9";
  Apply(11);
  EXPECT_GT(fieldofview, 2048);
  EXPECT_EQ(projection, DoubleToFixed(320 / fovfactor));
  EXPECT_EQ(pspritescale, FRACUNIT * 2);  // excludewidescreenplayersprites
  excludewidescreenplayersprites = false;
  // The block count stays 11, so both records are cleared to make the second Apply recompute
  // everything.
  lastfocallength = -1;
  setblocks = -1;
  Apply(11);
  // The weapon now shrinks with the wider view: 320 / 1.333 / 160 is about 1.5 instead of 2.
  EXPECT_EQ(pspritescale, DoubleToFixed(320 / R_WideScreenFactor() / 160));
  // The fixture does not reset this setting, so the test must.
  excludewidescreenplayersprites = true;
}

TEST_F(ViewTest, AngleTablesFollowTheWidthAtTheSameFocalLength) {
  // 640 and 641 columns share the centre column and so the focal length.
  screentest::Screens a(640, 400);
  Apply(11);
  screentest::Screens b(641, 400);
  setblocks = -1;
  Apply(11);
  std::vector<int32_t> after(viewangletox, viewangletox + FINEANGLES / 2);
  std::vector<angle_t> angles(xtoviewangle, xtoviewangle + 642);
  // Forces a full rebuild at the same width; the tables saved above must already equal it,
  // although the focal length had not changed when they were made.
  lastfocallength = -1;
  R_InitTextureMapping();
  EXPECT_EQ(after, std::vector<int32_t>(viewangletox, viewangletox + FINEANGLES / 2));
  EXPECT_EQ(angles, std::vector<angle_t>(xtoviewangle, xtoviewangle + 642));
  EXPECT_EQ(*std::max_element(after.begin(), after.end()), 641);
}

TEST_F(ViewTest, LightTables) {
  screentest::Screens s(640, 400);
  Apply(11);
  EXPECT_EQ(R_LightFromColormap32(colormaps), 65536);
  // Each row takes 2048 off full light: 65536 - 31 * 2048 = 2048.
  EXPECT_EQ(R_LightFromColormap32(colormaps + 31 * 256), 2048);
  EXPECT_EQ(R_LightFromColormap32(nullptr), -1);
  EXPECT_EQ(R_LightFromColormap32(fogmaps + 4 * 256), 65536 - 4 * 2048);
  for (int i = 0; i < LIGHTLEVELS; i++)
    for (int j = 0; j < MAXLIGHTSCALE32; j++) {
      ASSERT_GE(scalelight32[i][j], 1);
      ASSERT_LE(scalelight32[i][j], 65536);
    }
  // The brightest level is full light at every scale; the darkest falls off.
  EXPECT_EQ(scalelight32[15][0], 65536);
  EXPECT_EQ(scalelight32[0][0], 1);
  // Scale light: level 15 is row 0 at every scale, level 8 starts at row
  // 28 and grows brighter with the scale, level 0 stays at the darkest row.
  EXPECT_EQ(defaultscalelight[15][0], basecolormaps);
  EXPECT_EQ(defaultscalelight[8][0], basecolormaps + 28 * 256);
  EXPECT_EQ(defaultscalelight[8][47], basecolormaps + 5 * 256);
  EXPECT_EQ(defaultscalelight[0][47], basecolormaps + 31 * 256);
  EXPECT_EQ(scalelightfog[8][0], fogmaps + 28 * 256);
  // Fills the distance tables read from here on.
  R_InitLightTables();
  for (int i = 0; i < LIGHTLEVELS; i++)
    for (int j = 0; j < MAXLIGHTZ; j++) {
      ASSERT_GE(defaultzlight[i][j], basecolormaps);
      ASSERT_LE(defaultzlight[i][j], basecolormaps + 31 * 256);
    }
  // Near is bright, far is dark.
  EXPECT_EQ(defaultzlight[0][0], basecolormaps);
  EXPECT_EQ(defaultzlight[0][127], basecolormaps + 31 * 256);
  EXPECT_EQ(zlightfog[0][127], fogmaps + 31 * 256);
  EXPECT_EQ(zlight32[15][8191], 65535);
  // The row offset carries over to the 32-bit maps; a null colormap falls back to row 6.
  EXPECT_EQ(R_GetColormap32(colormaps + 5 * 256), basecolormaps32 + 5 * 256);
  EXPECT_EQ(R_GetColormap32(nullptr), basecolormaps32 + 6 * 256);
}

TEST_F(ViewTest, DetailRequestsAndTheirLimits) {
  PrintCapture cap;
  const struct {
    bool low, high;
    int asked, kept, applied;
  } cases[] = {{false, false, 5, 2, 2}, {true, false, 5, 0, 0}, {false, false, 0, 2, 2},
               {true, true, 1, 1, 1},   {true, true, 99, 99, 3}, {true, true, -4, -4, 3}};
  for (const auto& c : cases) {
    allowlowdetails = c.low;
    allowhidetails = c.high;
    // Makes every case a new request, even when two in a row end at the same level.
    setdetail = -1;
    detaillevel = c.asked;
    R_SetViewSize();
    // A level that is not allowed is replaced in the setting itself, by 0 if low details are
    // allowed and by 2 if not. An allowed but unknown level such as 99 stays in the setting while
    // 3 is applied.
    EXPECT_EQ(detaillevel, c.kept) << c.asked;
    EXPECT_EQ(setdetail, c.applied) << c.asked;
    EXPECT_TRUE(setsizeneeded);
    // A level kept out by an allow setting names the setting.
    const std::string said = cap.take();
    const char* setting = c.asked < 2 && !c.low ? "allowlowdetails" : c.asked > 3 && !c.high ? "allowhidetails" : "";
    if (*setting)
      EXPECT_NE(said.find(FormatText("I_Warning: R_SetViewSize(): detaillevel %d needs %s 1, using %d.", c.asked,
                                     setting, c.kept)),
                std::string::npos)
          << said;
    else
      EXPECT_EQ(said.find("needs allow"), std::string::npos) << said;
  }
  allowlowdetails = allowhidetails = false;
  // A request equal to the applied one asks for nothing.
  detaillevel = 3;
  R_SetViewSize();
  // Cleared by hand in place of R_ExecuteSetViewSize, so only the next call could set it again.
  setsizeneeded = false;
  R_SetViewSize();
  EXPECT_FALSE(setsizeneeded);
  // The heads-up display's sizes above 11 are whole-screen views.
  cap.take();
  screenblocks = 13;
  R_SetViewSize();
  EXPECT_EQ(setblocks, 13);
  EXPECT_EQ(cap.take().find("screenblocks 13"), std::string::npos);
  // A size outside 3..13 keeps the size in use and its text.
  for (int32_t blocks : {0, 14}) {
    screenblocks = blocks;
    R_SetViewSize();
    // The setting keeps the bad number; only the recorded request stays at the last good size.
    EXPECT_EQ(screenblocks, blocks);
    EXPECT_EQ(setblocks, 13);
    EXPECT_NE(cap.take().find("I_Warning: R_SetViewSize(): screenblocks " + std::to_string(blocks) +
                              " is out of range, using 13."),
              std::string::npos);
  }
}

}  // namespace
