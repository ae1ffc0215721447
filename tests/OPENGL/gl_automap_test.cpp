#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_amlist.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_automap.h"
#include "game/am_fixture.h"
#include "resources/v_palette.h"

namespace {

// The OpenGL automap's items on small levels built in memory, one frame
// pixel per map unit, the frame 320 x 169.
class GLAutomap : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    GL_RegisterAutomap();
    savedflags = {allowautomaprotate, texturedautomap, automapgrid};
    am_fw = 320;
    am_fh = 169;
    am_reveal = 0;
    automapstate = 1;
    am_follow = false;
    allowautomaprotate = false;
    automapgrid = false;
    texturedautomap = true;
    amtest::PlacePlayer(body, 160, 80);
    amtest::PlaceWindow(0, 0, 1);
    for (int i = 0; i < 256; i++) basepalette32[i] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i);
  }
  void TearDown() override {
    glh_FreeAutomapLines();
    amoutput = {};
    glautomapservices = {};
    am_player = nullptr;
    players[0] = player_t();
    automapstate = 0;
    am_follow = true;
    allowautomaprotate = savedflags[0], texturedautomap = savedflags[1], automapgrid = savedflags[2];
    GL_UseNullDriver();
  }
  int Vertex(int x, int y) {
    for (size_t i = 0; i < level.v.size(); i++)
      if (level.v[i].x == x * 65536 && level.v[i].y == y * 65536) return int(i);
    return level.vertex(x, y);
  }
  // A square subsector of side 40 at (x, y); sides on lines (-1: a miniseg).
  int Square(int x, int y, int sector, const std::vector<int>& sidelines) {
    const int first = int(level.sg.size());
    const int ss = level.polygon({Vertex(x, y), Vertex(x + 40, y), Vertex(x + 40, y + 40), Vertex(x, y + 40)},
                                 sidelines, sector);
    for (size_t i = size_t(first); i < level.sg.size(); i++) level.sg[i].miniseg = level.sg[i].linedef ? 0 : 1;
    return ss;
  }
  int Line(int sector, uint16_t flags) { return level.line(Vertex(1000, 1000), Vertex(1001, 1000), sector, -1, flags); }
  // The triangles drawn for each sector, from the list before the flush.
  std::vector<const sector_t*> TriangleSectors() {
    std::vector<const sector_t*> out;
    for (int32_t i = 0; i < glautomaplist.count; i++)
      if (glautomaplist.items[i].kind == GLAM_TRIANGLE) out.push_back(glautomaplist.items[i].sector);
    return out;
  }
  void Floors() {
    glautomaplist.count = 0;
    glbuild::AM_SetupTexturedFloors();
  }

  glrecorder_t rec;
  amtest::Level level;
  mobj_t body;
  std::vector<bool> savedflags;
};

TEST_F(GLAutomap, WhichSubsectorsAreTexturedAtEachRevealLevel) {
  const int s0 = level.sector(), s1 = level.sector(), s2 = level.sector(), s3 = level.sector(), s4 = level.sector();
  const int seen = Line(s0, ML_MAPPED), hidden = Line(s1, ML_MAPPED | ML_AUTOMAPIGNORE), unseen = Line(s2, 0);
  Square(10, 10, s0, {seen, -1, -1, -1});      // one seen line and minisegs: first pass
  Square(50, 10, s3, {-1, -1, -1, -1});        // minisegs only, beside the first: second pass
  Square(10, 60, s1, {hidden, -1, -1, -1});    // its only line is never shown
  Square(150, 60, s2, {unseen, -1, -1, -1});   // not seen yet
  Square(250, 100, s4, {-1, -1, -1, -1});      // minisegs away from anything drawn
  // Two segs: never a triangle.
  level.seg(Vertex(0, 0), Vertex(5, 5), seen, s0);
  level.seg(Vertex(5, 5), Vertex(0, 0), seen, s0);
  level.subsector(int(level.sg.size()) - 2, 2, s0);
  level.install();

  Floors();
  std::vector<const sector_t*> drawn = TriangleSectors();
  // Two triangles for each square drawn.
  EXPECT_EQ(drawn.size(), 4u);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), &level.sec[size_t(s0)]), 2);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), &level.sec[size_t(s3)]), 2);

  // The cheat shows everything but what is never shown.
  am_reveal = 1;
  Floors();
  drawn = TriangleSectors();
  EXPECT_EQ(drawn.size(), 8u);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), &level.sec[size_t(s1)]), 0);
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), &level.sec[size_t(s2)]), 2);
}

TEST_F(GLAutomap, TrianglesOutsideTheFrameAreCulledAndLightIsClamped) {
  const int bright = level.sector(300), dark = level.sector(-5), far = level.sector();
  const int seen = Line(bright, ML_MAPPED);
  Square(100, 20, bright, {seen, seen, seen, seen});
  Square(150, 20, dark, {seen, seen, seen, seen});
  Square(400, 20, far, {seen, seen, seen, seen});  // right of the frame
  Square(-60, 20, far, {seen, seen, seen, seen});  // left of column 1
  Square(100, 200, far, {seen, seen, seen, seen}); // above the frame
  level.install();
  Floors();
  ASSERT_EQ(glautomaplist.count, 4);
  EXPECT_EQ(glautomaplist.items[0].sector, &level.sec[size_t(bright)]);
  EXPECT_FLOAT_EQ(glautomaplist.items[0].red, 1.0f);
  EXPECT_FLOAT_EQ(glautomaplist.items[0].blue, 1.0f);
  EXPECT_EQ(glautomaplist.items[2].sector, &level.sec[size_t(dark)]);
  EXPECT_FLOAT_EQ(glautomaplist.items[2].green, 0.0f);
  // Vertices sorted by frame x, with their map coordinates.
  const glautomapitem_t& t = glautomaplist.items[0];
  EXPECT_LE(t.x1, t.x2);
  EXPECT_LE(t.x2, t.x3);
  EXPECT_EQ(t.x1, 100);
  EXPECT_FLOAT_EQ(t.s1, 100.0f * 65536 / 4194304);
}

TEST_F(GLAutomap, TheDrawerFillsTheListInOrderAndFlushesIt) {
  const int s = level.sector(200);
  const int seen = Line(s, ML_MAPPED);
  const int a = Vertex(20, 20), b = Vertex(120, 20);
  level.line(a, b, s, -1, ML_MAPPED);
  Square(20, 20, s, {seen, seen, seen, seen});
  level.install();
  am_marks[0] = {60 * 4096, 60 * 4096};
  AM_Drawer();
  EXPECT_EQ(glautomaplist.count, 0);
  // Background quad first, then the floor's two triangles, then lines.
  ASSERT_GE(rec.vertices.size(), 4u + 6u + 2u);
  EXPECT_EQ(rec.vertices[0].mode, GLenum(GL_QUADS));
  EXPECT_NEAR(rec.vertices[0].color[0], 8 / 255.0, 1e-6);
  EXPECT_EQ(rec.vertices[2].x, 320);
  EXPECT_EQ(rec.vertices[2].y, 169);
  EXPECT_EQ(rec.vertices[4].mode, GLenum(GL_TRIANGLES));
  EXPECT_EQ(rec.vertices[10].mode, GLenum(GL_LINES));
  // The seen line in the wall colour from the 2D colour table.
  EXPECT_NEAR(rec.vertices[10].color[0], AM_WALLCOLOR / 255.0, 1e-6);
  EXPECT_NEAR(rec.vertices[10].color[2], (255 - AM_WALLCOLOR) / 255.0, 1e-6);
  // The crosshair closes the list: two short lines through the centre.
  const size_t n = rec.vertices.size();
  EXPECT_EQ(rec.vertices[n - 4].x, 159);
  EXPECT_EQ(rec.vertices[n - 3].x, 161);
  EXPECT_EQ(rec.vertices[n - 2].y, 83);
  EXPECT_EQ(rec.vertices[n - 1].y, 85);
  EXPECT_EQ(rec.errors, 0);
  am_marks[0] = {-1, 0};
}

TEST_F(GLAutomap, RotationTurnsFloorsButNotTheBackground) {
  const int s = level.sector();
  const int seen = Line(s, ML_MAPPED);
  Square(140, 60, s, {seen, seen, seen, seen});
  level.install();
  am_fw = 320;
  Floors();
  ASSERT_EQ(glautomaplist.count, 2);
  const glautomapitem_t straight = glautomaplist.items[0];
  allowautomaprotate = true;
  body.angle = 0;  // facing east: the map turns a quarter
  Floors();
  ASSERT_EQ(glautomaplist.count, 2);
  const glautomapitem_t turned = glautomaplist.items[0];
  EXPECT_TRUE(straight.x1 != turned.x1 || straight.y1 != turned.y1 || straight.x3 != turned.x3);
  // The texture coordinates stay those of the map.
  EXPECT_FLOAT_EQ(straight.s1 + straight.s2 + straight.s3, turned.s1 + turned.s2 + turned.s3);
  glautomaplist.count = 0;
  amoutput.background();
  EXPECT_EQ(glautomaplist.items[0].x2, 320);
  EXPECT_EQ(glautomaplist.items[0].y2, 169);
}

}  // namespace
