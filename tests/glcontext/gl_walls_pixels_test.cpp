// Walls and flats drawn by a real driver (Mesa's llvmpipe through EGL, no X
// server): hand-made rooms seen from inside, checked by sampled pixels with a
// tolerance. A machine with no such context skips these tests and says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_clipper.h"
#include "OPENGL/gl_flats.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_surfacetex.h"
#include "OPENGL/gl_view.h"
#include "OPENGL/gl_walls.h"
#include "OPENGL/gl_window.h"
#include "platform/i_glvideo.h"
#include "play/level_fixture.h"
#include "play/p_mobj.h"
#include "renderer/r_geometry.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"
#include "glcontext/context_probe.h"

namespace {

using testsupport::MapBuilder;
using testsupport::MapSector;

using glcontexttest::ContextAvailable;

// Wall pictures of the test's own: a 64x64 texture whose upper 32 rows are
// red and lower 32 rows blue, so that pegging shows in the picture.
struct walltex_t {
  glsurfacesize_t size{1, 64, 64, 64, 64, 1, 1};
  GLuint name = 0;
} stripes;

struct rgb_t {
  int r, g, b;
};

class GLWallPixels : public LevelTest {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    std::string why;
    if (!ContextAvailable(why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    saved = {gl_screenwidth, gl_screenheight, screenblocks, viewwindowx, viewwindowy, viewwidth, viewheight};
    savedsky = skyflatnum;
    savedcontrast = r_fakecontrast;
    savedfog = use_fog;
    saveddensity = fog_density;
    gl_screenwidth = 640;
    gl_screenheight = 480;
    gl_fullscreen = false;
    glh_ResetState();
    PrintCapture capture;
    ASSERT_EQ(FatalMessageOf([] { GL_InitGraphics(); }), "<no error>");
    screenblocks = 11;
    viewwindowx = viewwindowy = 0;
    viewwidth = 640;
    viewheight = 480;
    glh_widescreenfactor = 1.0;
    viewplayer = nullptr;
    r_fakecontrast = false;
    use_fog = false;
    glh_RegisterWallsAndFlats();
    stripes.name = 0;
  }
  void TearDown() override {
    if (saved.empty()) return;
    glsurfacetextures = {};
    glwalkadders = {};
    glscenedrawers = {};
    glscenehooks = {};
    GL_ShutDownGraphics();
    gl_screenwidth = saved[0], gl_screenheight = saved[1], screenblocks = saved[2];
    viewwindowx = saved[3], viewwindowy = saved[4], viewwidth = saved[5], viewheight = saved[6];
    skyflatnum = savedsky;
    r_fakecontrast = savedcontrast;
    use_fog = savedfog;
    fog_density = saveddensity;
    glh_ClipperClear();
    viewx = viewy = viewz = 0;
    viewangle = 0;
    R_ClearPointToAngleCache();
    glh_ResetDrawLists();
    LevelTest::TearDown();
  }
  void Load(const MapBuilder& map) {
    LoadLumps(map);
    skyflatnum = P_DefaultCheckFlatNumForName("F_SKY1");
    glh_ResetSectorFields();
    glh_InitGammaTable();
    glh_PreprocessWallsAndFlats();
  }
  // The test's striped picture for every wall texture.
  static void StripedWalls() {
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) {
        uint8_t* p = &texels[size_t(y * 64 + x) * 4];
        p[0] = y < 32 ? 255 : 0;
        p[2] = y < 32 ? 0 : 255;
        p[3] = 255;
      }
    gl.GenTextures(1, &stripes.name);
    gl.BindTexture(GL_TEXTURE_2D, stripes.name);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glsurfacetextures.SetupWallTexture = [](int32_t t) {
      return t > 0 ? reinterpret_cast<gltexture_t*>(&stripes) : nullptr;
    };
    glsurfacetextures.Size = [](const gltexture_t* t) {
      return t == reinterpret_cast<const gltexture_t*>(&stripes) ? stripes.size : glsurfacesize_t{5, 64, 64, 64, 64, 1, 1};
    };
    glsurfacetextures.SetupFlat = [](int32_t) {
      static int flat;
      return reinterpret_cast<gltexture_t*>(&flat);
    };
    glsurfacetextures.BindWallTexture = [](gltexture_t*) { gl.BindTexture(GL_TEXTURE_2D, stripes.name); };
    glsurfacetextures.BindFlat = [](gltexture_t*, int32_t) { gl.BindTexture(GL_TEXTURE_2D, 0); };
  }
  // One frame from (x, y) at eye height z looking at deg degrees; the
  // picture's rows top first.
  void Frame(double x, double y, double z, double deg) {
    viewx = fixed_t(x * 65536), viewy = fixed_t(y * 65536), viewz = fixed_t(z * 65536);
    viewangle = angle_t(int64_t(deg / 360.0 * 4294967296.0));
    R_ClearPointToAngleCache();
    validcount++;
    glbuild::R_ClearVisplanes();
    glh_StartDrawScene();
    glh_ClipperStartFrame();
    glbuild::R_RenderBSPNode(numnodes - 1);
    glh_DrawScene();
    gl.Finish();
    pixels.assign(640 * 480 * 4, 0);
    gl.ReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    depths.assign(640 * 480, 0);
    gl.ReadPixels(0, 0, 640, 480, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    glh_EndDrawScene();
    ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
  }
  rgb_t At(int col, int row) const {
    const uint8_t* p = &pixels[size_t((479 - row) * 640 + col) * 4];
    return {p[0], p[1], p[2]};
  }
  // The distance in front of the eye of what a pixel shows, GL units, from
  // the depth buffer and the scene's projection (its far plane at
  // infinity: window depth 1 - near / distance).
  double EyeDistanceAt(int col, int row) const {
    const double d = depths[size_t((479 - row) * 640 + col)];
    return d < 1 ? (gl_nearclip / 100.0) / (1 - d) : HUGE_VAL;
  }
  static int Grey(float light) { return int(light * 255 + 0.5f); }
  static void ExpectGrey(rgb_t c, int grey, const char* what) {
    EXPECT_NEAR(c.r, grey, 3) << what;
    EXPECT_NEAR(c.g, grey, 3) << what;
    EXPECT_NEAR(c.b, grey, 3) << what;
  }
  std::vector<uint8_t> pixels;
  std::vector<float> depths;
  std::vector<int32_t> saved;
  int32_t savedsky = -1;
  bool savedcontrast = true, savedfog = false;
  int32_t saveddensity = 100;
};

TEST_F(GLWallPixels, ARoomShowsItsWallFloorAndCeilingInTheirLights) {
  MapSector s;
  s.ceiling = 96;
  s.light = 192;
  Load(testsupport::ConvexRoom(256, s));
  Frame(128, 128, 48, 90);  // facing the north wall from the middle
  const int grey = Grey(glh_LightValue(192));
  ASSERT_GT(grey, 40);
  // The wall 128 units ahead spans 48 units above and below the eye: rows
  // 96 to 384 of 480 with this projection.
  ExpectGrey(At(320, 240), grey, "wall");
  ExpectGrey(At(320, 110), grey, "wall top");
  ExpectGrey(At(320, 370), grey, "wall bottom");
  ExpectGrey(At(320, 20), grey, "ceiling");
  ExpectGrey(At(320, 460), grey, "floor");
  ExpectGrey(At(10, 240), grey, "wall to the left");
  // Nothing left undrawn at the edges of the wall.
  for (int row : {100, 380})
    for (int col = 0; col < 640; col += 16) ExpectGrey(At(col, row), grey, "edge row");
}

// The fog at every point of a room at full light is exp(-density x the
// distance in front of the eye), also on the floor, the ceiling and the
// walls beside the player that reach behind the eye: the driver fogs those
// by its vertices, which therefore all lie in front of the eye.
TEST_F(GLWallPixels, TheFogFollowsTheDistanceInFrontOfTheEyeOnEverySurface) {
  MapSector s;
  s.ceiling = 96;
  s.light = 255;
  Load(testsupport::ConvexRoom(256, s));
  use_fog = true;
  fog_density = 500;
  for (double angle : {90.0, 30.0}) {
    SCOPED_TRACE(angle);
    Frame(64, 64, 48, angle);
    int near = 0, checked = 0;
    for (int row = 4; row < 480; row += 12)
      for (int col = 4; col < 640; col += 12) {
        const double distance = EyeDistanceAt(col, row);
        ASSERT_LT(distance, 8.0) << col << "," << row;
        const int grey = int(255 * std::exp(-0.5 * distance) + 0.5);
        const rgb_t c = At(col, row);
        EXPECT_NEAR(c.r, grey, 4) << col << "," << row << " at " << distance * 128 << " units";
        EXPECT_NEAR(c.b, grey, 4) << col << "," << row;
        near += distance < 1.0;
        checked++;
      }
    // Nearby floor and walls make a good part of the view.
    EXPECT_GT(near, checked / 10);
  }
}

TEST_F(GLWallPixels, PeggingPlacesThePicture) {
  StripedWalls();
  struct {
    int16_t flags;
    bool redatbottom;
  } cases[] = {{0, true}, {ML_DONTPEGBOTTOM, false}};
  for (const auto& c : cases) {
    MapSector s;
    s.ceiling = 96;
    s.light = 255;
    MapBuilder m = testsupport::ConvexRoom(256, s);
    for (auto& l : m.lines) l.flags |= c.flags;
    Load(m);
    Frame(128, 128, 48, 90);
    // From the top: unpegged, red blue red over 1.5 repeats; pegged to the
    // floor, blue red blue.
    const rgb_t top = At(320, 104), bottom = At(320, 376);
    EXPECT_EQ(top.r > top.b, c.redatbottom) << c.flags;
    EXPECT_EQ(bottom.r > bottom.b, c.redatbottom) << c.flags;
    const rgb_t middle = At(320, 240);
    EXPECT_EQ(middle.b > middle.r, c.redatbottom) << c.flags;
  }
}

TEST_F(GLWallPixels, ATwoSidedLineShowsItsUpperAndLowerAndTheRoomBeyond) {
  MapSector left, right;
  left.ceiling = 128;
  left.light = 255;
  right.floor = 32, right.ceiling = 96;
  right.light = 96;
  MapBuilder m = testsupport::TwoRooms(left, right);
  m.sides[2].top = "UPPER";
  m.sides[2].bottom = "LOWER";
  Load(m);
  // From the left room looking east through the opening at x = 256.
  Frame(128, 128, 64, 0);
  const int bright = Grey(glh_LightValue(255)), dark = Grey(glh_LightValue(96));
  ASSERT_GT(bright - dark, 30);
  // The upper (128 down to 96) and lower (32 down to 0) in the left room's
  // light; between them the right room's far wall in its own.
  ExpectGrey(At(320, 60), bright, "upper");     // 64 above the eye at 128: above row 240 - 0.8*240
  ExpectGrey(At(320, 420), bright, "lower");
  ExpectGrey(At(320, 240), dark, "far wall");
}

TEST_F(GLWallPixels, AConcaveSectorIsCoveredByItsCarvedFloor) {
  // Three cells of a 2x2 grid are one low, bright sector; the fourth is a
  // dark sector. Seen from inside the L the floor has no holes.
  MapSector l, block;
  l.light = 255;
  block.floor = 0, block.ceiling = 128, block.light = 64;
  testsupport::CellMap cells(2, 2, 128, {l, block}, [](int c, int r) { return c == 1 && r == 1; });
  Load(cells);
  Frame(64, 64, 41, 45);
  const int bright = Grey(glh_LightValue(255)), dark = Grey(glh_LightValue(64));
  // The floor rows near the bottom of the picture belong to the L's cells.
  for (int col = 0; col < 640; col += 20) ExpectGrey(At(col, 470), bright, "near floor");
  // And the dark sector's floor is its own: somewhere ahead, not a hole.
  int darkfound = 0;
  for (int col = 0; col < 640; col += 4)
    for (int row = 240; row < 400; row += 4)
      if (std::abs(At(col, row).r - dark) <= 3) darkfound++;
  EXPECT_GT(darkfound, 0);
  for (int col = 0; col < 640; col += 8)
    for (int row = 245; row < 480; row += 8) {
      const rgb_t c = At(col, row);
      EXPECT_TRUE(std::abs(c.r - bright) <= 3 || std::abs(c.r - dark) <= 3) << col << "," << row;
    }
}

TEST_F(GLWallPixels, ASkyCeilingShowsSkyAboveTheWalls) {
  const bool shift = zaxisshift, sky = gl_drawsky;
  zaxisshift = false;  // sky pieces drawn as walls, not through the stencil
  gl_drawsky = true;
  MapSector s;
  s.ceiling = 96;
  s.light = 128;
  s.ceilingpic = "F_SKY1";
  Load(testsupport::ConvexRoom(256, s));
  Frame(128, 128, 48, 90);
  const int grey = Grey(glh_LightValue(128));
  ASSERT_LT(grey, 220);
  ExpectGrey(At(320, 240), grey, "wall");
  // Above the wall: no ceiling flat, the sky pieces (full bright without a
  // sky picture here).
  ExpectGrey(At(320, 40), 255, "sky");
  ExpectGrey(At(320, 460), grey, "floor");
  zaxisshift = shift;
  gl_drawsky = sky;
}

TEST_F(GLWallPixels, ASlopedFloorRisesAndItsWallsFollow) {
  StripedWalls();
  MapSector s;
  s.ceiling = 96;
  s.light = 255;
  Load(testsupport::ConvexRoom(256, s));
  Frame(128, 128, 48, 90);
  const rgb_t flat = At(320, 340);
  // The floor rises from 0 under the view to 32 at the north wall.
  sectors[0].flags |= SF_SLOPEDFLOOR;
  sectors[0].floorplane = {0, -0.25f, 32, 1};
  Frame(128, 128, 48, 90);
  const rgb_t sloped = At(320, 340);
  // Row 340 was the wall's striped picture; now it is floor (grey, no
  // picture), and the wall's foot is at row 288.
  EXPECT_GT(std::max(flat.r, flat.b) - flat.g, 200);
  EXPECT_NEAR(sloped.r, sloped.g, 3);
  EXPECT_NEAR(sloped.b, sloped.g, 3);
  const rgb_t abovefoot = At(320, 282);
  EXPECT_GT(std::max(abovefoot.r, abovefoot.b) - abovefoot.g, 200);
}

}  // namespace
