#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_hud.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/hu_stuff.h"
#include "game/hud_fixture.h"

namespace {

// Ink of row y of a w-wide 8-bit screen.
int LastInk(const uint8_t* s, int w, int y) {
  for (int x = w - 1; x >= 0; x--)
    if (s[y * w + x]) return x;
  return -1;
}

// The heads-up text on a 1024 x 576 2D screen of a 1280 x 720 window, with
// the test font as the heads-up font.
class GLHud : public testing::Test {
 protected:
  void SetUp() override {
    saved = {gl_screenwidth, gl_screenheight, automapstate};
    savedfps = drawfps;
    gl_screenwidth = 1280;
    gl_screenheight = 720;
    automapstate = 0;
    for (int i = 0; i < HU_FONTSIZE; i++) std::swap(hu_fonts[fnt_SFNTE][i], font.glyphs[i]);
    GL_RegisterHud();
    HU_ResetForLevel();
  }
  void TearDown() override {
    hudvariant = {};
    for (int i = 0; i < HU_FONTSIZE; i++) std::swap(hu_fonts[fnt_SFNTE][i], font.glyphs[i]);
    gl_screenwidth = saved[0], gl_screenheight = saved[1], automapstate = saved[2];
    drawfps = savedfps;
    fpsText.clear();
    messageShown = false;
    hudActive = false;
  }
  screentest::Screens scr{1024, 576};
  hudtest::TestFont font;
  std::vector<int32_t> saved;
  bool savedfps = false;
};

TEST_F(GLHud, FrameRateEndsAtColumn1015AndCountsNineRows) {
  drawfps = true;
  fpsText = "35 fps";
  HU_Drawer();
  EXPECT_EQ(glbuild::HU_DrawnHeight(), 9);
  // The last character ('S', 5 wide) at 1015, each one 8 to the left of the next.
  EXPECT_EQ(scr.s(0)[1 * 1024 + 1015], 'S');
  EXPECT_EQ(scr.s(0)[1 * 1024 + 1014], 0);
  EXPECT_EQ(scr.s(0)[1 * 1024 + 1007], 'P');
  EXPECT_EQ(scr.s(0)[1 * 1024 + 999], 'F');
  // Then a space (4) and the digits.
  EXPECT_EQ(scr.s(0)[1 * 1024 + 987], '5');
  EXPECT_EQ(scr.s(0)[1 * 1024 + 979], '3');
  EXPECT_EQ(LastInk(scr.s(0), 1024, 1), 1019);
  EXPECT_EQ(LastInk(scr.s(0), 1024, 0), -1);
}

TEST_F(GLHud, DrawnHeightFollowsTheFrameRateAndTheMessageLines) {
  drawfps = false;
  HU_Drawer();
  EXPECT_EQ(glbuild::HU_DrawnHeight(), 0);
  messageShown = true;
  for (char c : std::string("one\r\ntwo\r\nthree")) HULib_LineAddChar(hudMessage.lines[hudMessage.current], c);
  HU_Drawer();
  EXPECT_EQ(glbuild::HU_DrawnHeight(), 20);
  drawfps = true;
  HU_Drawer();
  EXPECT_EQ(glbuild::HU_DrawnHeight(), 20);
  messageShown = false;
  HU_Drawer();
  EXPECT_EQ(glbuild::HU_DrawnHeight(), 9);
}

TEST_F(GLHud, LinesAreUnscaledAndStopAtTheRightEdge) {
  hutextline_t l;
  HULib_InitLine(l, 1010, 4, hu_fonts[fnt_SFNTE], HU_FONTSTART);
  for (char c : std::string("aaa")) HULib_LineAddChar(l, c);
  HULib_DrawLine(l, true);
  // 1010 and 1017 fit (1017 + 7 = 1024); the third and the cursor do not.
  EXPECT_EQ(LastInk(scr.s(0), 1024, 4), 1023);
  EXPECT_EQ(scr.s(0)[4 * 1024 + 1010], 'A');
  // One font pixel per 2D screen pixel: 8 rows high.
  EXPECT_EQ(scr.s(0)[11 * 1024 + 1010], 'A');
  EXPECT_EQ(scr.s(0)[12 * 1024 + 1010], 0);
  // The bottom lines stand at four fifths of the 2D height.
  EXPECT_EQ(hudTitle.y, 576 * 160 / 200 - 8);
  EXPECT_EQ(hudLevelTime.y, 576 * 160 / 200 - 16);
}

std::vector<std::pair<int32_t, int32_t>> erased;

TEST_F(GLHud, EraseWorksInTwoDScreenPixelsBesideANarrowView) {
  const viewrenderer_t savedview = D_GetViewRenderer();
  viewrenderer_t view = savedview;
  view.videoerase = [](int32_t offset, int32_t count) { erased.push_back({offset, count}); };
  D_SetViewRenderer(view);
  const int32_t w[4] = {viewwindowx, viewwindowy, viewwidth, viewheight};
  erased.clear();
  // A view as wide as the window: nothing.
  viewwindowx = 0, viewwindowy = 0, viewwidth = 1280, viewheight = 600;
  hutextline_t l;
  HULib_InitLine(l, 0, 0, hu_fonts[fnt_SFNTE], HU_FONTSTART);
  HULib_EraseLine(l);
  EXPECT_TRUE(erased.empty());
  EXPECT_EQ(l.redraw, 0);
  // A narrower view from window row 2 on: row 0 and 1 whole, then the borders.
  viewwindowx = 128, viewwindowy = 2, viewwidth = 1024, viewheight = 500;
  l.redraw = 1;
  HULib_EraseLine(l);
  ASSERT_FALSE(erased.empty());
  EXPECT_EQ(erased[0], (std::pair<int32_t, int32_t>{0, 1024}));
  EXPECT_EQ(erased[1], (std::pair<int32_t, int32_t>{int32_t(std::nearbyint(1280.0 * 576 / 720)), 1024}));
  // Row 2: the left border (128 window pixels = 102.4 -> 102 2D pixels) and
  // the right one.
  EXPECT_EQ(erased[2].second, 102);
  EXPECT_EQ(erased[3].first, int32_t(std::nearbyint((2 * 1280 + 128 + 1024) * 576.0 / 720)));
  // Rows 0 .. V_ScaleY(l.y) + V_ScaleY(36): two pieces a row beside the view.
  EXPECT_EQ(l.redraw, 0);
  D_SetViewRenderer(savedview);
  viewwindowx = w[0], viewwindowy = w[1], viewwidth = w[2], viewheight = w[3];
}

TEST(GLDemoBar, LengthInLayoutUnits) {
  EXPECT_EQ(glbuild::HU_DemoBarLength(65536, 1280, 1280), 320);
  EXPECT_EQ(glbuild::HU_DemoBarLength(32768, 1280, 1280), 160);
  EXPECT_EQ(glbuild::HU_DemoBarLength(65536, 640, 1280), 160);
  EXPECT_EQ(glbuild::HU_DemoBarLength(0, 1280, 1280), 0);
  EXPECT_EQ(glbuild::HU_DemoBarLength(65536, 1280, 0), 0);
}

}  // namespace
