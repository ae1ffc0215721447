// A polygon model and a voxel model drawn on a real context (Mesa's
// llvmpipe through EGL), read back by sampled pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_voxels.h"
#include "OPENGL/gl_window.h"
#include "actordef/info.h"
#include "actordef/sc_states.h"
#include "platform/i_glvideo.h"
#include "play/p_mobj_h.h"
#include "resources/vx_voxelmodel.h"
#include "support/capture.h"
#include "support/models.h"
#include "support/tempdir.h"
#include "support/voxels.h"
#include "glcontext/context_probe.h"

using namespace testsupport;

namespace {

using glcontexttest::ContextAvailable;

// Opens a 640 x 480 window, writes a tiny model file into a temporary directory, draws it through
// the renderer's model or voxel code and checks one pixel inside the shape and one outside. The
// fixture makes the temporary directory current, so the tests can name their files without a path.
// It also rebuilds the state tables, because parsing a model definition attaches models to the
// global states. Models, voxels and tables are released before the graphics shut down, and the
// working directory and window settings are put back.
class GLModelPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    std::string why;
    if (!ContextAvailable(why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    saved = {gl_screenwidth, gl_screenheight, gl_fullscreen};
    gl_screenwidth = 640, gl_screenheight = 480, gl_fullscreen = false;
    glh_ResetState();
    {
      PrintCapture quiet;
      ASSERT_EQ(FatalMessageOf([] { GL_InitGraphics(); }), "<no error>");
    }
    // getcwd allocates the buffer, which TearDown frees. A non-null pointer also tells TearDown
    // that SetUp got past the context check.
    olddir = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
    // Looking down -z at the square -1..1.
    gl.Viewport(0, 0, 640, 480);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // One unit is 320 pixels across and 240 up, with the origin at (320, 240): pixel (160, 120) is
    // the point (-0.5, -0.5).
    gl.Ortho(-1, 1, -1, 1, -10, 10);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_CULL_FACE);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    if (!olddir) return;
    GL_ShutDownModels();
    glh_ShutDownVoxels();
    Info_ShutDown();
    if (chdir(olddir) != 0) ADD_FAILURE() << "chdir back";
    free(olddir);
    GL_ShutDownGraphics();
    gl_screenwidth = saved.w, gl_screenheight = saved.h, gl_fullscreen = saved.full;
  }
  // Red, green and blue at a window pixel (bottom-up rows).
  std::array<int, 3> Pixel(int x, int y) {
    uint8_t px[4] = {};
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
  }
  TempDir dir;
  char* olddir = nullptr;
  struct {
    int32_t w, h;
    bool full;
  } saved{};
};

TEST_F(GLModelPixels, AnMd2ModelCoversItsTriangle) {
  Md2Spec m;
  m.texcoords = {{0, 0}};
  m.triangles = {{0, 1, 2, 0, 0, 0}};
  Md2Frame f;
  f.name = "STAND01";
  // The shift centres the 0..200 vertices on -100..100, and SCALE 1.28 makes that -128..128, which
  // fills the view's -1..1. Model y runs across the picture and z runs up.
  f.translate[1] = -100, f.translate[2] = -100;
  f.verts = {{0, 0, 0}, {0, 200, 0}, {0, 0, 200}};
  m.frames = {f};
  dir.write("tri.md2", Md2File(m));
  PrintCapture quiet;
  SC_ParseModelDefinition("MODELDEF tri.md2 SCALE 1.28\nSTATE S_PLAY MODEL tri.md2 FRAME 0");
  ASSERT_NE(states[S_PLAY].models, nullptr);
  // Without a texture the pixels show the vertex colour alone, so no skin is needed and one shared
  // texture coordinate is enough.
  gl.Disable(GL_TEXTURE_2D);
  mobj_t mo;
  mo.state = &states[S_PLAY];
  // A quarter of the full 32-bit circle. The triangle lies flat at x = 0, so seen from the side it
  // would cover no pixels.
  mo.angle = 0x40000000;  // faces the model's x along GL's
  glsprite_t sp;
  sp.models = states[S_PLAY].models;
  sp.mo = &mo;
  sp.light = 1;
  ASSERT_TRUE(glh_DrawModels(&sp));
  // The triangle (-1,-1), (1,-1), (-1,1): the lower left half.
  const auto in = Pixel(160, 120), out = Pixel(480, 360);
  // (160, 120) is (-0.5, -0.5), inside the triangle; (480, 360) is (0.5, 0.5), beyond its slanted
  // edge, and keeps the black background.
  EXPECT_GT(in[0], 200) << in[0];
  EXPECT_LT(out[0], 10) << out[0];
  // Drawn again from its display list: the same picture.
  gl.Clear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(glh_DrawModels(&sp));
  EXPECT_GT(Pixel(160, 120)[0], 200);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLModelPixels, AVoxelDrawsInItsPaletteColour) {
  dir.write("dot.vox", VoxFile(1, 1, 1, {{0, 0, 0, 200}}));
  PrintCapture quiet;
  glh_CreateVoxelColorTexture();
  // 128 << 16 is 128 in 16.16 fixed point; with it the single voxel comes out one GL unit wide.
  TVoxelModel model("dot.vox", 0, 128 << 16, 0);
  // GL never hands out 0 as a display list name, so a positive value means a list was made.
  ASSERT_GT(glh_VoxelModelList(&model, 0), 0);
  gl.Enable(GL_TEXTURE_2D);
  // White leaves the texture's colour as it is, so the pixel can be compared with the palette
  // grey.
  gl.Color4f(1, 1, 1, 1);
  glh_DrawVoxelFrame(&model, 0, 0);
  // The cube spans x -0.5..0.5 and y 0..1: grey 200, held in the colour
  // cube as 4 * 50 + 2.
  const auto in = Pixel(320, 360), out = Pixel(320, 120);
  // Pixel (320, 360) is the point (0, 0.5), the middle of the cube's face; (320, 120) is (0,
  // -0.5), below its bottom edge.
  for (int c = 0; c < 3; c++) EXPECT_NEAR(in[size_t(c)], 202, 6) << c;
  EXPECT_LT(out[0], 10);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
