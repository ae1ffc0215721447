// The window box of the sky walls against what a real driver (Mesa's
// llvmpipe through EGL) draws of the same quads with the scene's own camera:
// the box holds every pixel drawn and is at most a few pixels larger. A
// machine with no such context skips these tests and says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_view.h"
#include "OPENGL/gl_window.h"
#include "game/g_game.h"
#include "glcontext/context_probe.h"
#include "play/d_player.h"
#include "renderer/r_geometry.h"
#include "support/capture.h"

namespace viewboxtest {

class GLViewBox : public testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    std::string why;
    if (!glcontexttest::ContextAvailable(why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    saved = {gl_screenwidth, gl_screenheight, screenblocks, viewwindowx, viewwindowy, viewwidth, viewheight};
    savedlook = players[displayplayer].lookdir;
    savedshift = zaxisshift;
    gl_screenwidth = 640;
    gl_screenheight = 480;
    gl_fullscreen = false;
    glh_ResetState();
    PrintCapture capture;
    ASSERT_EQ(FatalMessageOf([] { GL_InitGraphics(); }), "<no error>");
    glh_widescreenfactor = 1.0;
    zaxisshift = true;
  }
  void TearDown() override {
    if (saved.empty()) return;
    glscenehooks = {};
    GL_ShutDownGraphics();
    gl_screenwidth = saved[0], gl_screenheight = saved[1], screenblocks = saved[2];
    viewwindowx = saved[3], viewwindowy = saved[4], viewwidth = saved[5], viewheight = saved[6];
    players[displayplayer].lookdir = savedlook;
    zaxisshift = savedshift;
    viewx = viewy = viewz = 0;
    viewangle = 0;
    glh_ResetDrawLists();
  }
  std::vector<int32_t> saved;
  int32_t savedlook = 0;
  bool savedshift = false;
};

struct box_t {
  int32_t x0, y0, x1, y1;  // drawn columns x0 .. x1 - 1, rows y0 .. y1 - 1 (bottom-up)
};

// Map units: a wall from (x1, y1) to (x2, y2), from height bottom to top.
struct wallcase_t {
  const char* what;
  double x1, y1, x2, y2, bottom, top;
  double eyex, eyey, eyez, angle;  // the camera, angle in degrees
  int32_t lookdir;
  int32_t blocks;  // screen size: 11 the whole screen, 9 a window with a border
};

TEST_F(GLViewBox, TheBoxHoldsWhatTheDriverDrawsOfTheQuads) {
  const wallcase_t cases[] = {
      {"ahead", 64, 256, -64, 256, 0, 128, 0, 0, 41, 90, 0, 11},
      {"ahead, looking up", 64, 256, -64, 256, 0, 128, 0, 0, 41, 90, -30 * 32, 11},
      {"ahead, looking down", 64, 256, -64, 256, 0, 128, 0, 0, 41, 90, 30 * 32, 11},
      {"to the left", 64, 256, 64, 512, 0, 256, 0, 0, 41, 90, 0, 11},
      {"one end behind the camera", 128, -256, 128, 256, 0, 128, 0, 0, 41, 60, 0, 11},
      {"passing beside the eye", 16, -64, 16, 64, 0, 128, 0, 0, 41, 45, 0, 11},
      {"in the bordered window", 64, 256, -200, 300, 0, 300, 0, 0, 41, 100, 0, 9},
      {"behind the camera", 64, -256, -64, -256, 0, 128, 0, 0, 41, 90, 0, 11},
  };
  for (const wallcase_t& c : cases) {
    SCOPED_TRACE(c.what);
    screenblocks = c.blocks;
    if (c.blocks >= 10) {
      viewwindowx = viewwindowy = 0, viewwidth = 640, viewheight = 480;
    } else {
      viewwindowx = 32, viewwindowy = 24, viewwidth = 576, viewheight = 360;
    }
    players[displayplayer].lookdir = c.lookdir;
    viewx = fixed_t(c.eyex * 65536), viewy = fixed_t(c.eyey * 65536), viewz = fixed_t(c.eyez * 65536);
    viewangle = angle_t(int64_t(c.angle / 360.0 * 4294967296.0));
    // The whole screen black first: the scene clears only its window.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    glh_StartDrawScene();
    const glpoint_t a = GL_MapToGL(fixed_t(c.x1 * 65536), fixed_t(c.y1 * 65536), fixed_t(c.top * 65536));
    const glpoint_t b = GL_MapToGL(fixed_t(c.x1 * 65536), fixed_t(c.y1 * 65536), fixed_t(c.bottom * 65536));
    const glpoint_t d = GL_MapToGL(fixed_t(c.x2 * 65536), fixed_t(c.y2 * 65536), fixed_t(c.bottom * 65536));
    const glpoint_t e = GL_MapToGL(fixed_t(c.x2 * 65536), fixed_t(c.y2 * 65536), fixed_t(c.top * 65536));

    // What GL draws of the quad, white on black.
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.Disable(GL_FOG);
    gl.Color4f(1, 1, 1, 1);
    gl.Begin(GL_TRIANGLE_STRIP);
    gl.Vertex3f(a.x, a.y, a.z);
    gl.Vertex3f(b.x, b.y, b.z);
    gl.Vertex3f(e.x, e.y, e.z);
    gl.Vertex3f(d.x, d.y, d.z);
    gl.End();
    gl.Finish();
    std::vector<uint8_t> pixels(640 * 480 * 4);
    gl.ReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glh_EndDrawScene();
    ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    box_t drawn{640, 480, 0, 0};
    for (int32_t y = 0; y < 480; y++)
      for (int32_t x = 0; x < 640; x++)
        if (pixels[size_t(y * 640 + x) * 4] > 128) {
          drawn.x0 = std::min(drawn.x0, x), drawn.x1 = std::max(drawn.x1, x + 1);
          drawn.y0 = std::min(drawn.y0, y), drawn.y1 = std::max(drawn.y1, y + 1);
        }

    const glsceneview_t v = glh_SceneView(screenblocks, gl_screenheight, viewwindowx, viewwindowy, viewwidth, viewheight);
    glviewbox_t box(v.viewport, gl_nearclip / 100.0, 1.6 * glh_widescreenfactor, 64.0,
                    {glcamera.x, glcamera.y, glcamera.z}, glcamera.roll, glcamera.pitch, glcamera.yaw);
    box.AddQuad({a, b, d, e});
    glviewrect_t r = box.Rect();
    // What the scissor lets through of the box (the whole screen's view has
    // none).
    if (v.scissor) {
      const glviewrect_t& s = v.scissorbox;
      const int32_t x0 = std::max(r.x, s.x), y0 = std::max(r.y, s.y);
      const int32_t x1 = std::min(r.x + r.width, s.x + s.width), y1 = std::min(r.y + r.height, s.y + s.height);
      r = x1 > x0 && y1 > y0 ? glviewrect_t{x0, y0, x1 - x0, y1 - y0} : glviewrect_t{s.x, s.y, 0, 0};
    }
    if (drawn.x1 == 0) {
      EXPECT_EQ(r.width * r.height, 0) << "nothing drawn, the box " << r.x << "," << r.y << " " << r.width << "x"
                                       << r.height;
      continue;
    }
    // Every pixel drawn lies in the box, and the box is no more than 3
    // pixels larger on any side.
    EXPECT_LE(r.x, drawn.x0);
    EXPECT_LE(r.y, drawn.y0);
    EXPECT_GE(r.x + r.width, drawn.x1);
    EXPECT_GE(r.y + r.height, drawn.y1);
    EXPECT_GE(r.x, drawn.x0 - 3);
    EXPECT_GE(r.y, drawn.y0 - 3);
    EXPECT_LE(r.x + r.width, drawn.x1 + 3);
    EXPECT_LE(r.y + r.height, drawn.y1 + 3);
  }
}

}  // namespace viewboxtest
