// The underwater effect and the colormap fog on a real context (Mesa's
// llvmpipe through EGL): pixels read back from the frame, compared with a
// tolerance. A machine with no context skips these tests and says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_colormaps.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_underwater.h"
#include "OPENGL/gl_window.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "resources/r_2dservices.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// Brings up a 64 x 64 window for each test, with a small WAD holding a palette and two colormaps,
// draws plain shapes with direct GL calls and lets the renderer's underwater pass or fog setup act
// on them. Single pixels are then read back and compared with colours worked out by hand. The
// renderer, view and player are reached through globals, so the fixture records settings before
// changing them and puts them back afterwards. The colormaps and the underwater effect are set up
// after the context and the WAD exist, and are taken down before either goes.
struct pixel_t {
  int r, g, b;
};

class GLLevelPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    // TearDown restores these by position, so the order here must match the indices 0 to 9 there.
    // They are recorded before the context is tried because TearDown also runs after a skip.
    saved = {gl_screenwidth, gl_screenheight, u_disp_strength_pct, gl_underwater_pp, viewwidth,
             viewheight,     viewwindowx,     viewwindowy,         fog_density,         int32_t(use_fog)};
    savedfull = gl_fullscreen;
    gl_screenwidth = gl_screenheight = 64;
    gl_fullscreen = false;
    viewwidth = viewheight = 64;
    viewwindowx = viewwindowy = 0;
    glh_ResetState();
    PrintCapture capture;
    const std::string fatal = FatalMessageOf([] { GL_InitGraphics(); });
    if (fatal != "<no error>") GTEST_SKIP() << "no OpenGL context on this machine: " << fatal;
    // Reached only with a live context; TearDown shuts the graphics down on this flag alone.
    started = true;
    // PLAYPAL: index 1 grey, 2 red; WATERMAP grey, REDFOG red.
    std::string pal(768, '\0');
    // Three bytes per palette entry: bytes 3 to 5 are entry 1, and byte 6 is the red of entry 2,
    // whose green and blue stay 0.
    pal[3] = pal[4] = pal[5] = char(100);
    pal[6] = char(255);
    testsupport::WadBuilder wad;
    wad.lump("PLAYPAL", pal).marker("C_START");
    // Each map is 32 rows of 256 entries with one palette index throughout, so whichever entry is
    // looked up gives the same colour. The order of the lumps matters: REDFOG comes second and is
    // expected at index 1.
    wad.lump("WATERMAP", std::string(32 * 256, char(1))).lump("REDFOG", std::string(32 * 256, char(2)));
    wad.marker("C_END");
    files.Add(wad.save(dir, "maps.wad"));
    W_InitMultipleFiles(&files);
    glbuild::R_InitCustomColormaps();
    glbuild::R_InitUnderwater();
  }
  void TearDown() override {
    // The effect and the colormaps go first, while the context and the WAD are still there.
    glh_ShutDownUnderwater();
    glbuild::R_ShutDownCustomColormaps();
    glscenehooks.ViewFog = nullptr;
    glviewcolormap = -1;
    if (started) GL_ShutDownGraphics();
    W_ShutDown();
    // The list does not free the streams attached to its strings, so they are deleted here, after
    // W_ShutDown has finished with them.
    for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
    files.Clear();
    gl_screenwidth = saved[0], gl_screenheight = saved[1], u_disp_strength_pct = saved[2];
    gl_underwater_pp = saved[3], viewwidth = saved[4], viewheight = saved[5], viewwindowx = saved[6];
    viewwindowy = saved[7], fog_density = saved[8], use_fog = saved[9] != 0;
    gl_fullscreen = savedfull;
    players[displayplayer].underwatertics = 0;
  }
  // The 2D projection of the scene's end: screen pixels, y down.
  static void Project2D() {
    gl.Viewport(0, 0, 64, 64);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, 64, 64, 0, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_FOG);
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  // Left half one colour, right half another.
  static void Halves(float l0, float l1, float l2, float r0, float r1, float r2) {
    // glClear obeys the scissor box, so each clear fills only its own 32 columns and no geometry
    // or texture state is involved.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, 32, 64);
    gl.ClearColor(l0, l1, l2, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Scissor(32, 0, 32, 64);
    gl.ClearColor(r0, r1, r2, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
  }
  static pixel_t At(int x, int y) {
    uint8_t px[4] = {};
    // Window rows count from the bottom here, unlike in the y-down projection above. One RGBA
    // pixel is four bytes, which fits px exactly.
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
  }
  std::vector<int32_t> saved;
  bool savedfull = false, started = false;
  testsupport::TempDir dir;
  TKStringList files;
};

TEST_F(GLLevelPictures, UnderwaterTheFrameIsTintedAndWaves) {
  player_t& p = players[displayplayer];
  p.underwatertics = 8;
  gl_underwater_pp = 0;
  // Strength 0: every pixel the frame's, tinted (0.5, 0.5, 1).
  u_disp_strength_pct = 0;
  Project2D();
  Halves(0.8f, 0.6f, 0.2f, 0.2f, 0.4f, 0.8f);
  glh_DrawUnderwater(&p);
  // Two columns on each side of the border at 32, well away from it.
  for (auto [x, left] : {std::pair{8, true}, {24, true}, {40, false}, {56, false}}) {
    const pixel_t c = At(x, 32);
    // The cleared colour times the tint times 255: on the left 0.8 * 0.5 gives 102, 0.6 * 0.5
    // gives 77 and 0.2 * 1 gives 51; the right half works out the same way.
    const pixel_t want = left ? pixel_t{102, 77, 51} : pixel_t{26, 51, 204};
    EXPECT_NEAR(c.r, want.r, 4) << x;
    EXPECT_NEAR(c.g, want.g, 4) << x;
    EXPECT_NEAR(c.b, want.b, 4) << x;
  }
  // Full strength: the border between the halves moves on some rows.
  u_disp_strength_pct = 100;
  p.underwatertics = 200;
  Project2D();
  Halves(0.8f, 0.6f, 0.2f, 0.2f, 0.4f, 0.8f);
  glh_DrawUnderwater(&p);
  int moved = 0;
  for (int y = 4; y < 64; y += 8)
    for (int x = 20; x < 44; x++) {
      const bool left = x < 32;
      const pixel_t c = At(x, y);
      // The tint leaves blue whole, so unmoved pixels hold about 51 on the left and 204 on the
      // right. A value across 120 means the pixel was fetched from the other half. Eight rows are
      // sampled, 12 columns to each side of the border.
      moved += left ? c.b > 120 : c.b < 120;
    }
  EXPECT_GT(moved, 0);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLLevelPictures, TheViewsColormapGivesTheFogItsColour) {
  GL_RegisterColormapFog();
  use_fog = true;
  fog_density = 200;
  players[displayplayer].underwatertics = 0;
  players[displayplayer].fixedcolormap = 0;
  const auto draw = [] {
    gl.Viewport(0, 0, 64, 64);
    gl.ClearColor(0, 0, 0, 1);
    // The second draw puts the wall at the same depth as the first, so with depth testing on, a
    // stale depth buffer could reject it.
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Near plane 1 with sides at 1 is a 90 degree view: at distance 20 it spans -20..20, so the
    // wall of -30..30 fills the viewport.
    gl.Frustum(-1, 1, -1, 1, 1, 100);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.Fogi(GL_FOG_MODE, GL_EXP);
    glh_SetFog();
    // A white wall 20 units away.
    gl.Color4f(1, 1, 1, 1);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(-30, -30, -20);
    gl.Vertex3f(30, -30, -20);
    gl.Vertex3f(30, 30, -20);
    gl.Vertex3f(-30, 30, -20);
    gl.End();
    gl.Disable(GL_FOG);
    return At(32, 32);
  };
  // The view in REDFOG (density 9): the wall takes the fog's red.
  glviewcolormap = glbuild::R_CustomColormapForName("REDFOG");
  // An assert rather than an expect, since drawing with a wrong index would make the colour checks
  // meaningless.
  ASSERT_EQ(glviewcolormap, 1);
  const pixel_t red = draw();
  // White keeps full red under red fog at any strength, so it is the low green and blue that prove
  // the fog: below 40 of 255, less than a sixth of the wall is left.
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g, 40);
  EXPECT_LT(red.b, 40);
  // No colormap: black fog of the plain density, the wall darkened evenly.
  glviewcolormap = -1;
  const pixel_t plain = draw();
  EXPECT_NEAR(plain.r, plain.g, 3);
  EXPECT_NEAR(plain.g, plain.b, 3);
  EXPECT_LT(plain.r, 200);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
