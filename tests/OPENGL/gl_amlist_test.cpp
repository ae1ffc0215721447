/*
 * Checks the automap draw list: the add calls queue lines, rectangles, triangles and patches, and
 * one flush turns them into GL calls in list order and empties the list. A recorder takes the
 * place of the GL driver, so the tests can count calls and read back vertices. The list and its
 * service callbacks are globals, so the fixture sets them up and clears them around each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Base/m_defaults.h"
#include "OPENGL/gl_amlist.h"
#include "OPENGL/gl_api.h"
#include "play/p_level.h"

namespace {

class GLAutomapList : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    glh_InitAutomapLines();
    glautomapservices = {};
  }
  void TearDown() override {
    glh_FreeAutomapLines();
    glautomapservices = {};
    // The recorder is a member of the fixture, so the GL table has to let go of it before the
    // fixture is destroyed.
    GL_UseNullDriver();
  }
  int32_t Pushes() const { return rec.Count("PushMatrix"); }
  glrecorder_t rec;
};

TEST_F(GLAutomapList, GrowsBySixtyFourAndKeepsItsCapacity) {
  for (int32_t i = 0; i < 64; i++) glh_AddAutomapLine(i, 0, i, 10, 0xFF00FF);
  EXPECT_EQ(glautomaplist.capacity, 64);
  // The 64 lines above fill the list exactly; this one forces it to grow, and items 0 and 64 show
  // that the old contents survive.
  glh_AddAutomapLine(64, 0, 64, 10, 0xFF00FF);
  EXPECT_EQ(glautomaplist.capacity, 128);
  EXPECT_EQ(glautomaplist.count, 65);
  EXPECT_EQ(glautomaplist.items[64].x1, 64);
  EXPECT_EQ(glautomaplist.items[0].x1, 0);
  glh_DrawAutomapLines();
  EXPECT_EQ(glautomaplist.count, 0);
  EXPECT_EQ(glautomaplist.capacity, 128);
  EXPECT_EQ(rec.Count("Begin"), 65);
  // Two vertices for each of the 65 lines.
  EXPECT_EQ(rec.vertices.size(), 130u);
  // The top byte of a colour is ignored.
  EXPECT_FLOAT_EQ(rec.vertices[0].color[0], 1.0f);
  EXPECT_FLOAT_EQ(rec.vertices[0].color[1], 0.0f);
  EXPECT_FLOAT_EQ(rec.vertices[0].color[2], 1.0f);
}

TEST_F(GLAutomapList, AnEmptyFlushOnlyTouchesTheTextureState) {
  glh_DrawAutomapLines();
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].name, "Disable");
  EXPECT_EQ(rec.calls[1].name, "Enable");
  EXPECT_TRUE(rec.IsEnabled(GL_TEXTURE_2D));
}

TEST_F(GLAutomapList, RectangleAndLineInListOrder) {
  glh_AddAutomapRect(640, 400, 0x080808);
  glh_AddAutomapLine(1, 2, 3, 4, 0x102030);
  glh_DrawAutomapLines();
  ASSERT_EQ(rec.vertices.size(), 6u);
  EXPECT_EQ(rec.vertices[0].mode, GLenum(GL_QUADS));
  EXPECT_EQ(rec.vertices[2].x, 640);
  EXPECT_EQ(rec.vertices[2].y, 400);
  EXPECT_EQ(rec.vertices[3].x, 0);
  EXPECT_EQ(rec.vertices[3].y, 400);
  EXPECT_NEAR(rec.vertices[0].color[0], 8 / 255.0, 1e-6);
  // The quad takes vertices 0 to 3, so the line starts at 4.
  EXPECT_EQ(rec.vertices[4].mode, GLenum(GL_LINES));
  EXPECT_EQ(rec.vertices[5].x, 3);
  EXPECT_EQ(rec.vertices[5].y, 4);
  EXPECT_EQ(rec.errors, 0);
}

TEST_F(GLAutomapList, TrianglesPushTextureMatricesOnlyForOffsetsAndRotation) {
  sector_t plain;
  plain.floorpic = 7;
  glautomapservices.bindflat = [](int32_t, int32_t, int32_t) { return 2.0f; };
  glh_AddAutomapTriangle(0, 0, 10, 0, 0, 10, 0x400000, -0x400000, 0, 0, 0, 0, &plain, 33, 0x808080);
  const glautomapitem_t& it = glautomaplist.items[0];
  // Texture coordinates are divided by 0x400000, and t also changes sign, so -0x400000 gives 1.0.
  EXPECT_FLOAT_EQ(it.s1, 1.0f);
  EXPECT_FLOAT_EQ(it.t1, 1.0f);
  EXPECT_EQ(it.flat, 7);
  EXPECT_EQ(it.lump, 33);
  EXPECT_FALSE(it.rotated);
  glh_DrawAutomapLines();
  EXPECT_EQ(Pushes(), 0);
  ASSERT_EQ(rec.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(rec.vertices[0].s, 2.0f);  // scaled by the flat's record
  EXPECT_FLOAT_EQ(rec.vertices[0].t, 2.0f);

  sector_t turned;
  // Half of the 32-bit angle range, so 180 degrees.
  turned.floorangle = 0x80000000u;
  turned.flooranglex = 0x400000;
  turned.floor_xoffs = 0x10000;
  glh_AddAutomapTriangle(0, 0, 10, 0, 0, 10, 0, 0, 0, 0, 0, 0, &turned, 33, 0x808080);
  EXPECT_TRUE(glautomaplist.items[0].rotated);
  EXPECT_NEAR(glautomaplist.items[0].angle, 180.0f, 1e-3);
  EXPECT_FLOAT_EQ(glautomaplist.items[0].originx, 1.0f);
  // Drops the first flush's calls, so the counts below belong to the turned triangle alone.
  rec.Clear();
  glh_DrawAutomapLines();
  EXPECT_EQ(Pushes(), 2);
  EXPECT_EQ(rec.Count("PopMatrix"), 2);
  const auto rot = rec.Calls("Rotatef");
  ASSERT_EQ(rot.size(), 1u);
  EXPECT_NEAR(rot[0]->args[0], 180.0, 1e-3);
}

TEST_F(GLAutomapList, PatchesGoThroughTheTwoDLayerAtTheWindowScale) {
  // Statics, because the lambda captures nothing and still has to hand its arguments back.
  static float xs = 0, ys = 0;
  static int32_t px = -1;
  static int32_t plump = 0;
  glautomapservices.drawpatch = [](int32_t x, int32_t, const void*, int32_t lump, float xscale, float yscale) {
    px = x;
    plump = lump;
    xs = xscale;
    ys = yscale;
  };
  // The fixture does not restore the screen size, so it is put back before the checks.
  const int32_t w = gl_screenwidth, h = gl_screenheight;
  gl_screenwidth = 640;
  gl_screenheight = 400;
  int dummy = 0;
  glh_AddAutomapPatch(17, 20, &dummy, 42);
  glh_DrawAutomapLines();
  gl_screenwidth = w;
  gl_screenheight = h;
  EXPECT_EQ(px, 17);
  EXPECT_EQ(plump, 42);
  // 640 / 320 and 400 / 200 both give 2; the x of 17 arrives unscaled.
  EXPECT_FLOAT_EQ(xs, 2.0f);
  EXPECT_FLOAT_EQ(ys, 2.0f);
}

}  // namespace
