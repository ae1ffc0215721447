/*
 * Checks the colour translation tables and the drawing around a reduced view window, on a 320 x
 * 200 screen built from small coded lumps. The border tests set the window globals through View(),
 * then call the renderer and compare pixels. Screen 1 holds the built border and screen 0 is the
 * visible target, so a border must be built before it is drawn. Clearing screen 0 to a known value
 * first shows which pixels a call wrote.
 */
#include "renderer/r_border.h"

#include <gtest/gtest.h>

#include "Base/m_defaults.h"
#include "game/am_map.h"
#include "game/g_game.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "resources/screens_fixture.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

TEST(TranslationTables, GreenRampMapsToThreeRampsAndNothingElseMoves) {
  R_InitTranslationsTables();
  ASSERT_NE(translationtables, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(translationtables) % 256, 0u);
  struct transcase_t {
    int index, t0, t1, t2;
  };
  // Indices 112 to 127 keep their low four bits and move to bases 96, 64 and 32: 119 is 112 + 7,
  // giving 103, 71 and 39. The neighbours 111 and 128 prove the range's ends.
  const transcase_t cases[] = {{0, 0, 0, 0},        {111, 111, 111, 111}, {112, 96, 64, 32},
                               {119, 103, 71, 39},  {127, 111, 79, 47},   {128, 128, 128, 128},
                               {255, 255, 255, 255}};
  for (const transcase_t& c : cases) {
    // The three tables lie end to end, 256 bytes each.
    EXPECT_EQ(translationtables[c.index], c.t0) << c.index;
    EXPECT_EQ(translationtables[256 + c.index], c.t1) << c.index;
    EXPECT_EQ(translationtables[512 + c.index], c.t2) << c.index;
  }
}

// A 320 x 200 screen with the border lumps and a view window of the given
// width and height, centred above the status bar.
class BorderTest : public testing::Test {
 protected:
  screentest::Screens s{320, 200};
  TempDir dir;
  // Members are built in declaration order, so dir must stay above env, which takes it.
  LumpEnv env{dir};
  PrintCapture cap;
  // Read while the fixture is constructed, before SetUp() or View() can change the globals.
  int32_t saved[5] = {viewwindowx, viewwindowy, scaledviewwidth, viewwidth, viewheight};
  uint8_t* savedcolormaps = colormaps;
  void SetUp() override {
    colormaps = nullptr;  // pictures drawn untranslated
    env.Start(RendererLumpsWith({{"FLORD-02", std::string(4096, '\x05')}, {"BORDER", SolidPatchLump(8, 8, 0)}}));
    gamestate = gs_level;
    automapstate = 0;
  }
  void TearDown() override {
    viewwindowx = saved[0], viewwindowy = saved[1], scaledviewwidth = saved[2], viewwidth = saved[3];
    viewheight = saved[4];
    gamestate = gs_none;
    colormaps = savedcolormaps;
    displaydiskbusyicon = false;
    R_ResetDiskBusy();
  }
  // Centres in the 168 rows above the status bar: 288 x 144 puts the window's corner at (16, 12).
  void View(int32_t w, int32_t h) {
    scaledviewwidth = viewwidth = w;
    viewheight = h;
    viewwindowx = (320 - w) / 2;
    viewwindowy = (168 - h) / 2;
  }
  bool InView(int32_t x, int32_t y) const {
    return x >= viewwindowx && x < viewwindowx + scaledviewwidth && y >= viewwindowy && y < viewwindowy + viewheight;
  }
};

TEST_F(BorderTest, FullWidthViewHasNoBorder) {
  View(320, 168);
  std::memset(s.s(1), 9, 320 * 200);
  std::memset(s.s(0), 7, 320 * 200);
  borderrebuildneeded = true;
  R_BuildViewBorder();
  R_DrawViewBorder();
  // The flag staying set shows that the build returned early for a full-width view; both screens
  // must also keep their fill.
  EXPECT_TRUE(borderrebuildneeded);
  for (int i = 0; i < 320 * 200; i++) ASSERT_TRUE(s.s(1)[i] == 9 && s.s(0)[i] == 7) << i;
}

TEST_F(BorderTest, NarrowViewGetsAFrameThatSparesTheViewAndStatusBar) {
  View(288, 144);  // 90 % of the screen
  borderrebuildneeded = true;
  R_BuildViewBorder();
  EXPECT_FALSE(borderrebuildneeded);
  const int32_t status = V_ScaleY(169);
  for (int32_t y = 0; y < 200; y++)
    for (int32_t x = 0; x < 320; x++) {
      // Zero marks a pixel the build left alone, which works only because the patch's colour 0 is
      // stored as a nonzero black.
      const uint8_t v = s.s(1)[y * 320 + x];
      if (InView(x, y) || y >= status)
        ASSERT_EQ(v, 0) << x << "," << y;
      else
        ASSERT_NE(v, 0) << x << "," << y;  // tiled flat, or the frame's colour 0 made the nearest black
    }
  // The border patch (colour 0, made the palette's nearest black) lines
  // the view.
  const uint8_t black = uint8_t(V_FindNearestColor(basepalette32, 0, 1, 255));
  EXPECT_NE(black, 0);
  EXPECT_EQ(s.s(1)[(viewwindowy - 1) * 320 + viewwindowx], black);
  EXPECT_EQ(s.s(1)[(viewwindowy + 5) * 320 + viewwindowx - 1], black);
  // Far enough from the view to show the flat's byte 5, not the frame.
  EXPECT_EQ(s.s(1)[2 * 320 + 2], 5);
  // The copy covers the border only.
  std::memset(s.s(0), 77, 320 * 200);
  R_DrawViewBorder();
  for (int32_t y = 0; y < 200; y++)
    for (int32_t x = 0; x < 320; x++) {
      const uint8_t v = s.s(1)[y * 320 + x];
      ASSERT_EQ(s.s(0)[y * 320 + x], v == 0 ? 77 : v) << x << "," << y;
    }
  // Not over the automap or outside a level.
  std::memset(s.s(0), 77, 320 * 200);
  automapstate = 1;
  R_DrawViewBorder();
  automapstate = 0;
  gamestate = gs_intermission;
  R_DrawViewBorder();
  for (int i = 0; i < 320 * 200; i++) ASSERT_EQ(s.s(0)[i], 77) << i;
}

TEST_F(BorderTest, FillsAndErasesClipToTheScreen) {
  View(160, 100);
  std::memset(s.s(0), 1, 320 * 200);
  std::memset(s.s(1), 2, 320 * 200);
  R_FillViewWindow(44);
  for (int32_t y = 0; y < 200; y++)
    for (int32_t x = 0; x < 320; x++) ASSERT_EQ(s.s(0)[y * 320 + x], InView(x, y) ? 44 : 1) << x << "," << y;
  // Starts at column 300 of the last row, so only 20 of the 100 pixels fit.
  R_VideoErase(320 * 199 + 300, 100);  // runs past the end: cut at the last pixel
  EXPECT_EQ(s.s(0)[320 * 199 + 299], 1);
  EXPECT_EQ(s.s(0)[320 * 199 + 300], 2);
  EXPECT_EQ(s.s(0)[320 * 200 - 1], 2);
  // A start before the screen or just past its end draws nothing; the negative run isn't trimmed
  // to pixels 0 to 4.
  R_FillScreenRun(0, -5, 10, 3);
  R_FillScreenRun(0, 320 * 200, 10, 3);
  EXPECT_EQ(s.s(0)[0], 1);
}

TEST_F(BorderTest, DiskIconWarnsOnceWithoutItsLumps) {
  displaydiskbusyicon = true;
  // Drops earlier output, so the comparison sees just the two draws.
  cap.take();
  R_DrawDiskBusy();
  R_DrawDiskBusy();
  EXPECT_EQ(cap.take(), "I_Warning: Disk busy lump not found!\r\n");
  // With the lump the icon is drawn at the top right.
  env.Start(RendererLumpsWith({{"STDISK", SolidPatchLump(16, 15, 200)}}));
  R_ResetDiskBusy();
  std::memset(s.s(0), 1, 320 * 200);
  R_DrawDiskBusy();
  // The 16 x 15 icon covers columns 302 to 317 and rows 2 to 16; the next two checks probe just
  // outside it.
  EXPECT_EQ(s.s(0)[2 * 320 + 302], 200);
  EXPECT_EQ(s.s(0)[2 * 320 + 301], 1);
  EXPECT_EQ(s.s(0)[17 * 320 + 310], 1);
}

}  // namespace
