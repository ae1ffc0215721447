// The OpenGL program's 2D screen and frame finish without a context: the 2D
// routines draw into the 32-bit 2D screen with its alpha rules, and the
// frame finish's uploads go to the recording back end, where the rows each
// frame uploads are counted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Base/c_con.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_display.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_window.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/g_game.h"
#include "game/m_menu.h"
#include "resources/r_2dservices.h"
#include "resources/screens_fixture.h"
#include "resources/v_screenrules.h"
#include "resources/v_pictures.h"

namespace {

using screentest::AsPatch;
using screentest::SolidPicture;

// The 2D screen of a window of w x h, drawn by the shared routines.
class GLScreen : public ::testing::Test {
 protected:
  void Open(int32_t w, int32_t h) {
    gl_screenwidth = soft_screenwidth = w;
    gl_screenheight = soft_screenheight = h;
    v_alphascreen = true;
    v_screensizehook = [](int32_t& sw, int32_t& sh) {
      const gl2dsize_t s = V_2DScreenSize(gl_screenwidth, gl_screenheight);
      sw = s.width;
      sh = s.height;
    };
    usemultithread = false;
    V_AllocScreens();
    const std::vector<uint8_t> pal = screentest::TestPalette();
    I_SetPalette(pal.data());
    videomode32 = true;
    width = V_GetScreenWidth(0);
    height = V_GetScreenHeight(0);
    frame.assign(size_t(width) * size_t(height), 0);
    screen32 = frame.data();
  }
  void SetUp() override {
    saved = {gl_screenwidth, gl_screenheight, soft_screenwidth, soft_screenheight, usemultithread, intermissionstretch};
  }
  void TearDown() override {
    screen32 = nullptr;
    videomode32 = false;
    v_alphascreen = false;
    v_screensizehook = nullptr;
    V_ShutDown();
    gl_screenwidth = saved.glw;
    gl_screenheight = saved.glh;
    soft_screenwidth = saved.w;
    soft_screenheight = saved.h;
    usemultithread = saved.mt;
    intermissionstretch = saved.stretch;
  }
  uint32_t& At(int32_t x, int32_t y) { return frame[size_t(y) * size_t(width) + size_t(x)]; }
  std::vector<uint32_t> frame;
  int32_t width = 0, height = 0;
  struct {
    int32_t glw, glh, w, h;
    bool mt, stretch;
  } saved{};
};

TEST(GL2DScreen, SizeFollowsTheWindowsProportions) {
  const struct {
    int32_t w, h, w2d, h2d;
  } cases[] = {{1023, 768, 512, 384}, {1024, 768, 1024, 768}, {1280, 1024, 1024, 819}, {1024, 1280, 1024, 1024},
               {1920, 1080, 1024, 576}, {640, 480, 512, 384}, {800, 800, 512, 512}, {4096, 3072, 1024, 768}};
  for (const auto& c : cases) {
    EXPECT_EQ(V_2DScreenSize(c.w, c.h), (gl2dsize_t{c.w2d, c.h2d})) << c.w << "x" << c.h;
    // The screen texture is a square of the 2D width and holds the screen.
    int32_t tw = 0, th = 0;
    GL_ScreenTextureSize(c.w, c.h, tw, th);
    EXPECT_EQ(tw, c.w2d);
    EXPECT_EQ(th, c.w2d);
    EXPECT_GE(int64_t(GL_ScreenBlockBytes(tw, th)), int64_t(tw) * th * 4);
  }
}

TEST_F(GLScreen, ScreensTakeThe2DSizeAndScaleToIt) {
  Open(1920, 1080);
  EXPECT_EQ(V_GetScreenWidth(0), 1024);
  EXPECT_EQ(V_GetScreenHeight(0), 576);
  EXPECT_EQ(V_GetScreenWidth(2), 1024);
  EXPECT_EQ(V_GetScreenWidth(3), 320);
  EXPECT_EQ(V_ScaleX(0), 0);
  EXPECT_EQ(V_ScaleX(160), 512);
  EXPECT_EQ(V_ScaleX(320), 1024);
  EXPECT_EQ(V_ScaleY(100), 288);
  EXPECT_EQ(V_ScaleY(200), 576);
  // Window pixels to 2D pixels, rounded.
  EXPECT_EQ(V_WindowToScreenX(960), 512);
  EXPECT_EQ(V_WindowToScreenX(1919), 1023);
  EXPECT_EQ(V_WindowToScreenY(540), 288);
  EXPECT_EQ(V_WindowToScreenY(1), 1);  // 0.53 rounds up
  // The screen block is zero-filled: screen 1 erases to transparent.
  for (int32_t i = 0; i < V_GetScreensSize(-1); i++) ASSERT_EQ(screens[0].data[i], 0) << i;
}

TEST_F(GLScreen, ColourZeroIsTransparentAndEverythingElseOpaque) {
  Open(1024, 768);
  // A 2x2 picture: index 0 on the left, 5 on the right.
  const auto pic = SolidPicture(2, 2, 0, 0, [](int c, int) { return uint8_t(c == 0 ? 0 : 5); });
  V_DrawPatch(10, 10, 0, false, AsPatch(pic), int32_t(pic.size()));
  EXPECT_EQ(At(10, 10) >> 24, 0u);
  EXPECT_EQ(At(11, 10), basepalette32[5]);
  EXPECT_EQ(At(11, 10) >> 24, 255u);
  // The same through a copy from screen 3.
  std::memset(screens[3].data, 0, 320 * 200);
  screens[3].data[1] = 7;
  std::fill(frame.begin(), frame.end(), 0xFF123456u);
  V_CopyRect(0, 0, 3, 2, 1, 0, 0, 0, false);
  EXPECT_EQ(At(0, 0), basepalette32[0]);
  EXPECT_EQ(At(0, 0) >> 24, 0u);
  EXPECT_EQ(At(1, 0), basepalette32[7] | 0xFF000000u);
  // V_FillRun on screen 0: the presentation colour, transparent.
  V_FillRun(0, 100, 3, 9);
  EXPECT_EQ(At(100, 0), blitpalette32[9] & 0x00FFFFFFu);
  EXPECT_EQ(At(103, 0), 0xFF123456u);
  V_FillRun(3, 0, 2, 9);
  EXPECT_EQ(screens[3].data[1], 9);
}

// Over nothing, half-transparent black; an opaque pixel keeps covering the
// scene with half its colour; a half-transparent one lets half as much
// through as before.
TEST_F(GLScreen, ShadingGivesHalfTransparentBlackOverNothingAndKeepsOpaquePixelsOpaque) {
  Open(1024, 768);
  At(5, 5) = 0xFFFFFFFFu;
  At(6, 5) = 0x80404040u;
  V_ShadeScreen(0, 0, -1);
  EXPECT_EQ(At(0, 0), 0x80000000u);
  EXPECT_EQ(At(width - 1, height - 1), 0x80000000u);
  EXPECT_EQ(At(5, 5), 0xFF7F7F7Fu);
  EXPECT_EQ(At(6, 5), 0xC0202020u);
}

TEST_F(GLScreen, TranslucentPicturesAreHalfTransparentOnlyOnThe2DScreen) {
  Open(1024, 768);
  const auto pic = SolidPicture(1, 1, 0, 0, [](int, int) { return uint8_t(200); });
  At(0, 0) = 0xFF000000u;
  V_DrawPatchTranslucent(0, 0, 0, false, AsPatch(pic), int32_t(pic.size()));
  EXPECT_EQ(At(0, 0) >> 24, 128u);
  EXPECT_EQ(At(0, 0) & 0xFFFFFF, ((basepalette32[200] & 0xFEFEFE) >> 1) + 0);
  // On screen 3 the picture is opaque: its index as it is.
  screens[3].data[0] = 17;
  V_DrawPatchTranslucent(0, 0, 3, false, AsPatch(pic), int32_t(pic.size()));
  EXPECT_EQ(screens[3].data[0], 200);
}

TEST_F(GLScreen, BlendFactorsAndTheirAlpha) {
  Open(1024, 768);
  screens[3].data[0] = 10;
  const struct {
    int32_t factor;
    uint32_t pixel;
  } cases[] = {
      {0, basepalette32[10] | 0xFF000000u},   // a plain copy
      {-5, basepalette32[10] | 0xFF000000u},  // as 0
      {0x10001, 0xFF204060u},                 // past 1.0: nothing
  };
  for (const auto& c : cases) {
    At(0, 0) = 0xFF204060u;
    V_CopyRectBlend(0, 0, 3, 1, 1, 0, 0, 0, false, c.factor);
    EXPECT_EQ(At(0, 0), c.pixel) << c.factor;
  }
  // Half and half: the mean colour, opaque; exactly 1.0 keeps the colour at
  // alpha 254.
  At(0, 0) = 0xFF000000u;
  V_CopyRectBlend(0, 0, 3, 1, 1, 0, 0, 0, false, 0x8000);
  const uint32_t n = basepalette32[10];
  EXPECT_EQ(At(0, 0) >> 24, 255u);
  EXPECT_NEAR(double((At(0, 0) >> 16) & 255), ((n >> 16) & 255) / 2.0, 1.0);
  At(0, 0) = 0xFF204060u;
  V_CopyRectBlend(0, 0, 3, 1, 1, 0, 0, 0, false, 0x10000);
  EXPECT_EQ(At(0, 0) >> 24, 254u);
}

TEST_F(GLScreen, PillarboxBarsOnWideScreensOnly) {
  intermissionstretch = true;
  Open(1920, 1080);  // 2D 1024 x 576
  for (int32_t x = 0; x < width; x++) At(x, 3) = 0xFF000000u | uint32_t(x);
  V_PillarboxScreen();
  EXPECT_EQ(V_PillarboxBarWidth(width, height), 122);
  EXPECT_EQ(At(0, 3), 0xFF000000u);
  EXPECT_EQ(At(121, 3), 0xFF000000u);
  EXPECT_EQ(At(122, 3), 0xFF000000u);  // band column 0 takes screen column 0
  EXPECT_EQ(At(122 + 780, 3), 0xFF000000u | uint32_t(1024 * 780 / 781));
  EXPECT_EQ(At(1023, 3), 0xFF000000u);  // right bar
  EXPECT_EQ(At(1024 - 122, 3), 0xFF000000u | uint32_t(1024 * 780 / 781));
  // At 4:3 nothing changes.
  Open(1024, 768);
  for (int32_t x = 0; x < width; x++) At(x, 3) = 0xFF000000u | uint32_t(x);
  V_PillarboxScreen();
  for (int32_t x = 0; x < width; x++) ASSERT_EQ(At(x, 3), 0xFF000000u | uint32_t(x)) << x;
}

TEST_F(GLScreen, TheViewWindowIsCentredAboveTheStatusBar) {
  Open(1024, 768);
  GL_InitViewWindow(1024, 768);
  EXPECT_EQ(viewwindowx, 0);
  EXPECT_EQ(viewwindowy, 0);
  GL_InitViewWindow(920, 576);
  EXPECT_EQ(viewwindowx, 52);
  EXPECT_EQ(viewwindowy, (768 * 169 / 200 - 576) / 2);
  EXPECT_EQ(glviewcolumnofs[0], 52);
  EXPECT_EQ(glviewcolumnofs[919], 52 + 919);
}

TEST_F(GLScreen, FillingTheViewWindowCoversItsPartOfThe2DScreenOpaque) {
  // 1920 x 1080: the 2D screen is 1024 x 576, 8 window pixels to 4.27.
  Open(1920, 1080);
  const int32_t saved[2] = {viewwidth, viewheight};
  viewwidth = 960;
  viewheight = 540;
  GL_InitViewWindow(viewwidth, viewheight);
  GL_FillViewWindow(5);
  const int32_t left = V_WindowToScreenX(viewwindowx), top = V_WindowToScreenY(viewwindowy);
  const int32_t right = V_WindowToScreenX(viewwindowx + 960), bottom = V_WindowToScreenY(viewwindowy + 540);
  EXPECT_EQ(right - left, 512);
  EXPECT_EQ(bottom - top, 288);
  EXPECT_EQ(At(left, top), basepalette32[5]);
  EXPECT_EQ(At(right - 1, bottom - 1), basepalette32[5]);
  EXPECT_EQ(At(left - 1, top), 0u);
  EXPECT_EQ(At(right, bottom - 1), 0u);
  EXPECT_EQ(At(left, top - 1), 0u);
  EXPECT_EQ(At(left, bottom), 0u);
  EXPECT_EQ(basepalette32[5] >> 24, 255u);
  // Colour 0 fills opaque too.
  GL_FillViewWindow(0);
  EXPECT_EQ(At(left, top), basepalette32[0] | 0xFF000000u);
  viewwidth = saved[0];
  viewheight = saved[1];
}

TEST(GLFlipRows, EveryRowChangesPlaceOnceTheMiddleStays) {
  for (int32_t rows : {768, 767, 1}) {
    std::vector<uint32_t> buffer(size_t(rows) * 3);
    for (int32_t r = 0; r < rows; r++)
      for (int32_t c = 0; c < 3; c++) buffer[size_t(r) * 3 + size_t(c)] = uint32_t(r * 10 + c);
    GL_FlipScreenRows(buffer.data(), 3, rows);
    for (int32_t r = 0; r < rows; r++)
      for (int32_t c = 0; c < 3; c++)
        ASSERT_EQ(buffer[size_t(r) * 3 + size_t(c)], uint32_t((rows - 1 - r) * 10 + c)) << rows << " " << r;
  }
}

// The frame finish's uploads of a 1024 x 768 window (2D screen 1024 x 768,
// texture 1024 x 1024).
class GLBands : public GLScreen {
 protected:
  void SetUp() override {
    GLScreen::SetUp();
    Open(1024, 768);
    // Layer textures and the shown frame that earlier tests left are gone.
    GL_DeleteLayerTextures();
    GL_UseRecorder(rec);
    gl_screentexturewidth = gl_screentextureheight = 1024;
    gl_screentexture = 7;
    GL_ResetFrameState();
    glframe.endscreenlatch = false;
    state = {gamestate, automapstate, menuactive, screenblocks, demoplayback, consoley, newtic};
    gamestate = gs_level;
    automapstate = 0;
    menuactive = false;
    screenblocks = 10;
    demoplayback = false;
    consoley = 0;
    newtic = true;
  }
  void TearDown() override {
    gamestate = gamestate_t(state.gamestate);
    automapstate = state.automap;
    menuactive = state.menu;
    screenblocks = state.blocks;
    demoplayback = state.demo;
    consoley = state.console;
    newtic = state.newtic;
    gldisplayhooks = {};
    gl_screentexture = 0;
    gl_screentexturewidth = gl_screentextureheight = 0;
    GL_UseNullDriver();
    GLScreen::TearDown();
  }
  // The row ranges one frame uploads: {first, count}; TexImage as -1.
  std::vector<std::pair<int32_t, int32_t>> Frame() {
    rec.Clear();
    GL_DrawScreenLayer(false);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const glrecupload_t& u : rec.uploads) out.push_back(u.sub ? std::make_pair(u.yoffset, u.height) : std::make_pair(-1, u.height));
    // No upload reads past the 2D screen's rows.
    for (const glreccall_t* c : rec.Calls("TexSubImage2D")) {
      const auto start = uintptr_t(c->args[8]), end = start + uintptr_t(c->args[4] * c->args[5] * 4);
      EXPECT_GE(start, uintptr_t(frame.data()));
      EXPECT_LE(end, uintptr_t(frame.data() + frame.size()));
    }
    return out;
  }
  using rows = std::vector<std::pair<int32_t, int32_t>>;
  glrecorder_t rec;
  struct {
    int32_t gamestate, automap;
    bool menu;
    int32_t blocks;
    bool demo;
    int32_t console;
    bool newtic;
  } state{};
};

// The end screen's and the wipe's textures, and the copy of the frame shown
// that a wipe starts from, are deleted with the graphics.
TEST_F(GLBands, TheEndScreenAndWipeTexturesAreDeleted) {
  static std::vector<uint32_t> picture(1024 * 256, 0xFF102030u);
  gldisplayhooks.endscreenpicture = []() -> const uint32_t* { return picture.data(); };
  gldisplayhooks.wipepicture = [](int32_t& w, int32_t& h) {
    w = 1024, h = 256;
    return static_cast<const uint32_t*>(picture.data());
  };
  rec.Clear();
  GL_DrawEndScreenLayer();
  GL_DrawWipeLayer();
  ASSERT_EQ(rec.Count("GenTextures"), 3);
  EXPECT_EQ(rec.Count("DeleteTextures"), 0);
  GL_DeleteLayerTextures();
  EXPECT_EQ(rec.Count("DeleteTextures"), 3);
  // Both names are forgotten: the next layers make new ones.
  rec.Clear();
  GL_DeleteLayerTextures();
  EXPECT_EQ(rec.Count("DeleteTextures"), 0);
}

TEST_F(GLBands, TheFirstFrameSetsTheImageThenOnlyChangedRowsGoUp) {
  EXPECT_EQ(Frame(), (rows{{-1, 1024}}));  // the texture's first full image
  EXPECT_TRUE(Frame().empty());            // nothing changed
  // A status bar from row 160 of the 320x200 layout (above the row 169 of
  // the usual bar), in a full-screen view.
  screenblocks = 12;
  const int32_t bar = V_ScaleY(160);
  const auto paint = [&](uint32_t colour) {
    for (int32_t y = bar; y < 768; y++)
      for (int32_t x = 0; x < 1024; x++) At(x, y) = colour;
  };
  paint(0xFF102030u);
  EXPECT_EQ(Frame(), (rows{{bar, 768 - bar}}));
  EXPECT_TRUE(Frame().empty());
  // What vanished is erased once: the rows go up again, then no more.
  paint(0u);
  EXPECT_EQ(Frame(), (rows{{bar, 768 - bar}}));
  EXPECT_TRUE(Frame().empty());
}

TEST_F(GLBands, AChangeAnywhereGoesUpInTheSameFrameWhateverTheState) {
  // A crosshair pixel in the middle of the view changing colour.
  const struct {
    int32_t gamestate, automap, blocks;
    bool menu, demo;
  } cases[] = {{gs_level, 0, 10, false, false}, {gs_level, 0, 11, false, false}, {gs_level, 0, 12, false, false},
               {gs_level, 0, 12, false, true},  {gs_level, 2, 12, false, false}, {gs_level, 0, 12, true, false},
               {gs_intermission, 0, 10, false, false}};
  Frame();
  uint32_t colour = 0xFF000001u;
  for (const auto& c : cases) {
    gamestate = gamestate_t(c.gamestate);
    automapstate = c.automap;
    screenblocks = c.blocks;
    menuactive = c.menu;
    demoplayback = c.demo;
    At(512, 384) = colour++;
    EXPECT_EQ(Frame(), (rows{{384, 1}})) << c.gamestate << " " << c.automap << " " << c.blocks;
    EXPECT_TRUE(Frame().empty());
  }
}

TEST_F(GLBands, NearbyRowsGoUpAsOneRunFarRowsApart) {
  Frame();
  At(0, 10) = At(0, 18) = 0xFF0000FFu;  // 7 unchanged rows between
  EXPECT_EQ(Frame(), (rows{{10, 9}}));
  At(0, 100) = At(0, 200) = At(1023, 767) = 0xFF00FF00u;
  EXPECT_EQ(Frame(), (rows{{100, 1}, {200, 1}, {767, 1}}));
}

TEST_F(GLBands, ANewTextureOrAWipeImageStartsFromWhatItHolds) {
  Frame();
  At(3, 50) = 0xFF445566u;
  GL_ResetFrameState();
  glframe.endscreenlatch = false;
  EXPECT_EQ(Frame(), (rows{{-1, 1024}}));
  EXPECT_TRUE(Frame().empty());
  // The wipe layer sends the whole 2D screen: the next frame has nothing
  // left to send.
  At(3, 60) = 0xFF445566u;
  rec.Clear();
  GL_DrawWipeLayer();
  EXPECT_TRUE(Frame().empty());
}

TEST_F(GLBands, AnInterpolationFrameUploadsNothing) {
  for (int32_t y = 0; y < 768; y++) At(0, y) = 0xFF102030u;  // every row shows something
  Frame();
  newtic = false;
  At(5, 5) = 0xFF010203u;
  EXPECT_TRUE(Frame().empty());
  // The screen is still drawn over the window.
  EXPECT_EQ(rec.Count("Begin"), 1);
  ASSERT_EQ(rec.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(rec.vertices[0].t, 768.0f / 1024.0f);
  EXPECT_FLOAT_EQ(rec.vertices[2].x, 1024.0f);
  EXPECT_FLOAT_EQ(rec.vertices[2].y, 768.0f);
  EXPECT_FLOAT_EQ(rec.vertices[2].t, 0.0f);
  ASSERT_EQ(rec.Calls("AlphaFunc").size(), 1u);
  EXPECT_EQ(rec.Calls("AlphaFunc")[0]->args, (std::vector<double>{GL_NOTEQUAL, 0}));
  // The next frame after tics sends what changed meanwhile.
  newtic = true;
  EXPECT_EQ(Frame(), (rows{{5, 1}}));
}

// Rows whose every texel a filtered fragment reaches is opaque (a status
// bar's block, but for its edge rows) are drawn first, unblended; the rest
// after them with the layer's alpha test and blending set again.
TEST_F(GLBands, RowsThatCoverTheSceneGoFirstWithoutBlending) {
  std::fill(frame.begin(), frame.end(), 0u);
  for (int32_t y = 600; y < 700; y++)
    for (int32_t x = 0; x < 1024; x++) At(x, y) = 0xFF808080u;
  At(512, 300) = 0x80000000u;  // a shaded pixel
  Frame();
  EXPECT_EQ(rec.Count("Begin"), 2);
  const std::vector<std::pair<int32_t, int32_t>> parts = {{601, 699}, {299, 302}, {599, 601}, {699, 701}};
  ASSERT_EQ(rec.vertices.size(), parts.size() * 4);
  for (size_t i = 0; i < parts.size(); i++) {
    EXPECT_FLOAT_EQ(rec.vertices[i * 4].y, float(768 - parts[i].second)) << i;
    EXPECT_FLOAT_EQ(rec.vertices[i * 4 + 2].y, float(768 - parts[i].first)) << i;
  }
  // The layer's state on entry, and again after the covering rows.
  EXPECT_EQ(rec.Calls("AlphaFunc").size(), 2u);
  int32_t blendoff = 0;
  for (const glreccall_t* c : rec.Calls("Disable")) blendoff += c->args[0] == GL_BLEND;
  EXPECT_GE(blendoff, 1);
}

// The layer is drawn only over the rows that show anything (with a row
// more on each side), each part of the window's own quad; runs closer than
// three rows are one part, so that no row is blended twice.
TEST_F(GLBands, TheLayerCoversOnlyTheRowsThatShowSomething) {
  struct row {
    const char* what;
    std::vector<int32_t> shown;                     // rows with a pixel
    std::vector<std::pair<int32_t, int32_t>> parts;  // rows first..last-1 of each quad
  };
  const row rows[] = {
      {"nothing", {}, {}},
      {"rows far apart", {650, 700, 767}, {{649, 652}, {699, 702}, {766, 768}}},
      {"a message and the crosshair", {0, 1, 2, 384}, {{0, 4}, {383, 386}}},
      {"runs two rows apart", {100, 103}, {{99, 105}}},
      {"runs three rows apart", {100, 104}, {{99, 102}, {103, 106}}},
      {"the last two rows", {765, 767}, {{764, 768}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::fill(frame.begin(), frame.end(), 0u);
    for (int32_t y : r.shown) At(512, y) = 0xFF0000FFu;
    Frame();
    ASSERT_EQ(rec.vertices.size(), r.parts.size() * 4);
    EXPECT_EQ(rec.Count("Begin"), r.parts.empty() ? 0 : 1);
    for (size_t i = 0; i < r.parts.size(); i++) {
      const glrecvertex_t* q = &rec.vertices[i * 4];
      // The window is 1024 x 768 with y up, the 2D screen's row 0 at the
      // top; the texture's rows are 1024 high.
      EXPECT_FLOAT_EQ(q[0].y, float(768 - r.parts[i].second)) << i;
      EXPECT_FLOAT_EQ(q[2].y, float(768 - r.parts[i].first)) << i;
      EXPECT_FLOAT_EQ(q[1].x, 1024.0f);
      for (int32_t k = 0; k < 4; k++) EXPECT_FLOAT_EQ(q[k].t, (768.0f - q[k].y) / 1024.0f) << i << " " << k;
    }
  }
  // An interpolation frame draws what the texture holds, not the 2D
  // screen's new rows.
  std::fill(frame.begin(), frame.end(), 0u);
  At(0, 300) = 0xFF0000FFu;
  Frame();
  newtic = false;
  At(0, 300) = 0;
  At(0, 500) = 0xFF0000FFu;
  Frame();
  ASSERT_EQ(rec.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(rec.vertices[2].y, float(768 - 299));
}

}  // namespace
