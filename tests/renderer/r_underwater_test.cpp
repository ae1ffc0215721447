/*
 * Checks the wave distortion drawn over the view while a player's underwater tic count is nonzero.
 * The fixture loads lumps with a custom colormap and installs the effect; a test then creates
 * screens, fills the view with a pattern that depends on position, starts the effect and compares
 * the picture before and after a draw. Strength and view size are globals that shape the wave
 * tables, so the fixture puts the old values back afterwards. Screens must exist before the effect
 * starts or a pixel is touched.
 */
#include "renderer/r_underwater.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/m_defaults.h"
#include "play/d_player.h"
#include "renderer/r_colormap.h"
#include "renderer/r_customcolormaps.h"
#include "renderer/r_draw.h"
#include "renderer/r_view.h"
#include "resources/r_2dhooks.h"
#include "resources/screens_fixture.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

constexpr int W = 64, H = 40;

class UnderwaterTest : public testing::Test {
 protected:
  void SetUp() override {
    savedstrength = u_disp_strength_pct;
    env.Start(RendererLumpsWith({{"C_START", ""}, {"AMAP", LightMapLump(34)}, {"C_END", ""}}));
    R_InitColormaps();
    R_InitCustomColormaps();
    R_InstallUnderwater();
  }
  void TearDown() override {
    // Some tests have already shut the effect down or failed to start it, so this call must work
    // with nothing set up.
    R_ShutDownUnderwater();
    r_underwaterinithook = r_underwatershutdownhook = nullptr;
    R_ShutDownCustomColormaps();
    R_FreeColormaps();
    u_disp_strength_pct = savedstrength;
    viewwidth = savedvw;
    viewheight = savedvh;
  }
  // A full-screen view of w x h whose pixel (x, y) holds x + 3y.
  void View(screentest::Screens&, int w, int h) {
    viewwidth = w;
    viewheight = h;
    R_InitBuffer(w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        *R_Pixel8(x, y) = uint8_t(x + 3 * y);
        // A 32-bit frame gets both buffers filled, but Shown then reads only the 32-bit one.
        if (videomode32) *R_Pixel32(x, y) = uint32_t(x + 3 * y) * 0x010101u;
      }
  }
  std::vector<uint32_t> Shown(int w, int h) {
    std::vector<uint32_t> out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) out.push_back(videomode32 ? *R_Pixel32(x, y) : *R_Pixel8(x, y));
    return out;
  }
  // Must stay declared before env, which is built from it: members are initialised in declaration
  // order.
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
  player_t player;
  int32_t savedstrength = 2, savedvw = viewwidth, savedvh = viewheight;
};

TEST_F(UnderwaterTest, StrengthIsClampedAndSizesTheWaves) {
  screentest::Screens s(W, H);
  u_disp_strength_pct = 5;
  // Starting writes the clamped strength back to the setting: 5 becomes 2 here, and -3 becomes 0
  // below.
  R_InitUnderwater();
  EXPECT_EQ(u_disp_strength_pct, 2);
  EXPECT_EQ(R_UnderwaterTableStrength(), 2);
  EXPECT_EQ(R_UnderwaterColormap(), R_CustomColormapForName("WATERMAP"));
  // A quarter of the period is the wave's top: 2% of the size.
  EXPECT_EQ(R_UnderwaterXTable()[0], 0);
  EXPECT_EQ(R_UnderwaterXTable()[2 * W], 1);  // trunc(2 * 64 / 100)
  EXPECT_EQ(R_UnderwaterXTable()[6 * W], -1);
  u_disp_strength_pct = -3;
  R_ShutDownUnderwater();
  R_InitUnderwater();
  EXPECT_EQ(u_disp_strength_pct, 0);
}

TEST_F(UnderwaterTest, NoStrengthOrDryPlayerLeavesTheView) {
  for (bool frame32 : {false, true}) {
    screentest::Screens s(W, H, frame32);
    View(s, W, H);
    const auto before = Shown(W, H);
    u_disp_strength_pct = 0;
    R_InitUnderwater();
    // The player is wet here and only the strength is zero; below it is the other way round, so
    // each condition alone must stop the effect.
    player.underwatertics = 8;
    R_DrawUnderwaterEffect(&player);
    EXPECT_EQ(Shown(W, H), before) << frame32;
    u_disp_strength_pct = 2;
    player.underwatertics = 0;
    R_DrawUnderwaterEffect(&player);
    EXPECT_EQ(Shown(W, H), before) << frame32;
    R_ShutDownUnderwater();
  }
}

TEST_F(UnderwaterTest, PixelsComeFromTheShiftedCopy) {
  for (bool frame32 : {false, true}) {
    screentest::Screens s(256, 160, frame32);
    View(s, 256, 160);
    const auto before = Shown(256, 160);
    u_disp_strength_pct = 2;
    R_InitUnderwater();
    player.underwatertics = 8 * 35;
    R_DrawUnderwaterEffect(&player);
    const auto after = Shown(256, 160);
    EXPECT_NE(after, before);
    const int32_t* xt = R_UnderwaterXTable();
    const int32_t* yt = R_UnderwaterYTable();
    // 280 tics give phase 768. The y table has 8 * 160 = 1280 entries, so column 64 reaches 768 +
    // 512 = 1280 and wraps to entry 0.
    const int64_t phase = 3 * 8 * 35 * 256 / 280;
    int moved = 0;
    for (int y = 0; y < 160; y++)
      for (int x = 0; x < 256; x++) {
        // Shifts past an edge are clamped, so pixels there repeat the border column or row.
        const int sx = std::clamp(x + xt[(phase + 8 * y) % (8 * 256)], 0, 255);
        const int sy = std::clamp(y + yt[(phase + 8 * x) % (8 * 160)], 0, 159);
        ASSERT_EQ(after[size_t(y * 256 + x)], before[size_t(sy * 256 + sx)]) << x << "," << y;
        moved += sx != x || sy != y;
      }
    EXPECT_GT(moved, 0);
    R_ShutDownUnderwater();
  }
}

TEST_F(UnderwaterTest, AResizedViewRebuildsTheTables) {
  screentest::Screens s(256, 160);
  u_disp_strength_pct = 2;
  R_InitUnderwater();
  EXPECT_EQ(R_UnderwaterTableWidth(), 256);
  EXPECT_EQ(R_UnderwaterYTable()[0], 3);  // trunc(0.99998 * 2 * 160 / 100)
  View(s, 256, 100);
  player.underwatertics = 8;
  R_DrawUnderwaterEffect(&player);
  EXPECT_EQ(R_UnderwaterTableWidth(), 256);
  EXPECT_EQ(R_UnderwaterTableHeight(), 100);
  // Truncation drops a value just under a whole number: 0.99998 * 2 * 100 / 100 gives 1, not 2.
  EXPECT_EQ(R_UnderwaterYTable()[0], 1);
  // A new strength rebuilds both.
  u_disp_strength_pct = 1;
  R_DrawUnderwaterEffect(&player);
  EXPECT_EQ(R_UnderwaterTableStrength(), 1);
  EXPECT_EQ(R_UnderwaterYTable()[0], 0);
  // 1% of 256 is 2.56, cut to 2.
  EXPECT_EQ(R_UnderwaterXTable()[2 * 256], 2);
}

TEST_F(UnderwaterTest, MissingWatermapIsFatal) {
  R_ShutDownCustomColormaps();
  env.Start(RendererLumpsWith({}, {"WATERMAP"}));
  R_InitCustomColormaps();
  screentest::Screens s(W, H);
  FatalErrorsThrow thrower;
  // Stays empty if nothing is thrown, so a start that carries on without the colormap fails the
  // comparison too.
  std::string message;
  try {
    R_InitUnderwater();
  } catch (const FatalError& e) {
    message = e.message;
  }
  EXPECT_EQ(message, "R_InitUnderwater(): Underwater palette not found");
}

}  // namespace
