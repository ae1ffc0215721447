/*
 * Checks the OpenGL program's screen routines through their results in memory: the overlay's row
 * count, the end screen picture, the menu thumbnail and the sky setting. The routines under test
 * work on globals such as the palette, the view window and the game state, so each test sets the
 * ones it needs before the call. Much of that state outlives a test, so most of it is put back by
 * hand at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/m_defaultshook.h"
#include "OPENGL/gl_screenroutines.h"
#include "game/e_enhekt.h"
#include "game/g_game.h"
#include "game/g_screenvariant.h"
#include "game/psi_overlay.h"
#include "resources/i_resolution.h"
#include "resources/r_2dservices.h"
#include "resources/screens_fixture.h"
#include "resources/v_palette.h"
#include "support/tempdir.h"

namespace {

TEST(GLOverlayRows, CountDownToTheLowestDrawnRowAndOnlyInALevel) {
  screentest::Screens scr{320, 200};
  TOverlayDrawer d;
  d.ResizeBuffer();
  const gamestate_t saved = gamestate;
  EXPECT_EQ(glbuild::OverlayScaledRowCount(d), 0);
  d.PutPixel(10, 37, 5);
  d.PutPixel(300, 2, 5);
  // The count is one past the lowest drawn row, 37 + 1, so the pixel on row 2 makes no difference.
  EXPECT_EQ(glbuild::OverlayScaledRowCount(d), 38);
  TOverlayDrawer* kept = overlaydrawer;
  // The variant without an argument goes through the global drawer. The old pointer must be back
  // before d goes out of scope, or the global would dangle.
  overlaydrawer = &d;
  gamestate = gs_level;
  EXPECT_EQ(glbuild::OverlayRowCount(), 38);
  gamestate = gs_intermission;
  EXPECT_EQ(glbuild::OverlayRowCount(), 0);
  gamestate = gs_demoscreen;
  EXPECT_EQ(glbuild::OverlayRowCount(), 0);
  overlaydrawer = kept;
  gamestate = saved;
  // The bottom row of the canvas is the last screen row at most.
  d.PutPixel(0, 199, 5);
  EXPECT_EQ(glbuild::OverlayScaledRowCount(d), 200);
  d.Clear();
  EXPECT_EQ(glbuild::OverlayScaledRowCount(d), 0);
}

TEST(GLOverlayRows, ScaledScreenRowsOnATallerScreen) {
  screentest::Screens scr{1024, 576};
  TOverlayDrawer d;
  d.ResizeBuffer();
  d.PutPixel(0, 37, 5);
  // Canvas row 37 shows on screen rows down to the last with y * 200 / 576 = 37.
  int last = 0;
  for (int y = 0; y < 576; y++)
    if (y * 200 / 576 == 37) last = y;
  // Rows 107 to 109 show canvas row 37 (109 * 200 / 576 = 37, 110 gives 38), so the count is 110.
  EXPECT_EQ(glbuild::OverlayScaledRowCount(d), last + 1);
}

TEST(GLEndScreen, PictureIsAllocatedOnceAndOnlyItsCornerIsWritten) {
  uint8_t indices[ENDSCREEN_WIDTH * ENDSCREEN_HEIGHT];
  for (int i = 0; i < ENDSCREEN_WIDTH * ENDSCREEN_HEIGHT; i++) indices[i] = uint8_t(i % 3);
  for (int i = 0; i < 256; i++) basepalette32[i] = (i ? 0xFF000000u : 0u) | uint32_t(i) * 0x010101u;
  glbuild::E_ShowEndScreenPicture(indices);
  ASSERT_NE(gl_endscreenpicture, nullptr);
  uint32_t* first = gl_endscreenpicture;
  // Index 0, transparent in the 2D colour table, is opaque here.
  EXPECT_EQ(gl_endscreenpicture[0], 0xFF000000u);
  EXPECT_EQ(gl_endscreenpicture[1], 0xFF010101u);
  // The second row starts at index 640, and 640 % 3 = 1, so colour 1 is expected.
  EXPECT_EQ(gl_endscreenpicture[1 * GL_ENDSCREENWIDTH + 0], basepalette32[ENDSCREEN_WIDTH % 3] | 0xFF000000u);
  // Outside the 640 x 200 corner nothing is written.
  gl_endscreenpicture[640] = 0x12345678u;
  gl_endscreenpicture[200 * GL_ENDSCREENWIDTH + 5] = 0x9ABCDEF0u;
  // The second call must keep both the buffer and the two marks set outside the corner.
  glbuild::E_ShowEndScreenPicture(indices);
  EXPECT_EQ(gl_endscreenpicture, first);
  EXPECT_EQ(gl_endscreenpicture[640], 0x12345678u);
  EXPECT_EQ(gl_endscreenpicture[200 * GL_ENDSCREENWIDTH + 5], 0x9ABCDEF0u);
  glbuild::E_FreeEndScreenPicture();
  EXPECT_EQ(gl_endscreenpicture, nullptr);
}

TEST(GLThumbnail, RowsAreTakenFromTheBottomOfTheFrame) {
  // A 320 x 200 frame read bottom row first: stored row k is window row 199 - k.
  const int W = 320, H = 200;
  // Colour i is pure red of strength i, so a matched index reads back directly as a window row.
  for (int i = 0; i < 256; i++) basepalette32[i] = 0xFF000000u | uint32_t(i) << 16;
  std::vector<uint32_t> frame(size_t(W * H));
  for (int k = 0; k < H; k++)
    for (int x = 0; x < W; x++) frame[size_t(k * W + x)] = uint32_t(H - 1 - k) << 16;  // red = window row
  const int32_t saved[4] = {viewwindowx, viewwindowy, viewwidth, viewheight};
  viewwindowx = 0, viewwindowy = 0, viewwidth = W, viewheight = H;
  menuscreenshotrequest = true;
  glbuild::MN_ThumbnailFromFrame(frame.data(), W, H);
  EXPECT_FALSE(menuscreenshotrequest);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(menuscreenshot), 14), "MENUSCREENSHOT");
  const uint8_t* t = menuscreenshot + MENUSCREENSHOTTAGSIZE;
  // Thumbnail row i shows window row 2i: the top of the view stays on top.
  EXPECT_EQ(t[0], 1);  // window row 0 is red 0, nearest among 1..255 is 1
  EXPECT_EQ(t[10 * MENUSCREENSHOTWIDTH], 20);
  // The last thumbnail pixel, row 99 and column 159, comes from window row 2 * 99 = 198.
  EXPECT_EQ(t[99 * MENUSCREENSHOTWIDTH + 159], 198);
  viewwindowx = saved[0], viewwindowy = saved[1], viewwidth = saved[2], viewheight = saved[3];
}

TEST(GLDefaults, TheSkyIsDrawnWhateverTheConfigurationSays) {
  testsupport::TempDir dir;
  const std::string keptbase = basedefault;
  basedefault = dir.file("Zorv3D.ini");
  dir.write("Zorv3D.ini", "[Zorv3D ver 2.06]\ngl_drawsky=0\nfog_density=150\n");
  GL_RegisterScreenRoutines();
  M_LoadDefaults();
  EXPECT_TRUE(gl_drawsky);
  // The fog value shows that the file was really read, so the sky setting was overridden and not
  // just missed.
  EXPECT_EQ(fog_density, 150);
  // Without the hook the same file's 0 takes effect.
  m_defaultsloadedhook = nullptr;
  screenvariant = {};
  M_LoadDefaults();
  EXPECT_FALSE(gl_drawsky);
  basedefault = keptbase;
  defaultfile.clear();
  gl_drawsky = true;
  fog_density = 100;
}

}  // namespace
