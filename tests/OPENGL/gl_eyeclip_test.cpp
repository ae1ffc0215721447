// Walls and flats cut at the eye plane, on the recording back end: what
// lies in front of the cut is drawn as it stands; what reaches behind it is
// cut there, every vertex sent in front of it, texture coordinates carried
// along.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OPENGL/gl_api.h"
#include "OPENGL/gl_eyeclip.h"
#include "OPENGL/gl_scene.h"

namespace {

class GLEyeClip : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    // At the origin looking down -z (yaw 0, pitch 0); near plane 0.05, so
    // the cut lies at a depth of 0.025.
    glcamera_t camera;
    glh_SetEyePlane(camera, 0.05);
  }
  void TearDown() override {
    glh_ClearEyePlane();
    GL_UseNullDriver();
  }
  glrecorder_t rec;
};

// The area of the triangles drawn, in the x-z plane (flats), by primitive.
double AreaXZ(const std::vector<glrecvertex_t>& v) {
  double area = 0;
  const auto tri = [&](const glrecvertex_t& a, const glrecvertex_t& b, const glrecvertex_t& c) {
    area += std::abs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) / 2;
  };
  const int64_t n = int64_t(v.size());
  for (int64_t i = 0; i < n;) {
    int64_t j = i;
    while (j < n && v[size_t(j)].primitive == v[size_t(i)].primitive) j++;
    const auto at = [&v](int64_t k) -> const glrecvertex_t& { return v[size_t(k)]; };
    const GLenum mode = at(i).mode;
    for (int64_t k = i; k < j - 2; k++) {
      if (mode == GL_TRIANGLES && (k - i) % 3 == 0) tri(at(k), at(k + 1), at(k + 2));
      if (mode == GL_TRIANGLE_FAN) tri(at(i), at(k + 1), at(k + 2));
      if (mode == GL_TRIANGLE_STRIP) tri(at(k), at(k + 1), at(k + 2));
    }
    i = j;
  }
  return area;
}

TEST_F(GLEyeClip, TheDepthFollowsTheCameraTurnedAsTheModelviewTurnsIt) {
  struct depthcase_t {
    const char* what;
    float yaw, pitch;
    float x, y, z;
    float depth;
  };
  const depthcase_t cases[] = {
      {"ahead", 0, 0, 0, 0, -2, 2},
      {"behind", 0, 0, 0, 0, 3, -3},
      {"beside", 0, 0, 5, 1, 0, 0},
      {"turned 90 degrees", 90, 0, 2, 0, 0, 2},
      {"turned -90 degrees", -90, 0, -2, 0, 0, 2},
      {"looking down", 0, 90, 0, -1.5f, 0, 1.5f},
      {"looking up at 30 degrees", 0, -30, 0, 1, -1, 0.5f + 0.8660254f},
  };
  for (const depthcase_t& c : cases) {
    SCOPED_TRACE(c.what);
    glcamera_t camera;
    camera.x = 10, camera.y = 1, camera.z = -4;
    camera.yaw = c.yaw, camera.pitch = c.pitch;
    glh_SetEyePlane(camera, 0.05);
    EXPECT_NEAR(glh_EyeDepth(camera.x + c.x, camera.y + c.y, camera.z + c.z), c.depth, 1e-5);
  }
}

TEST_F(GLEyeClip, APolygonInFrontIsDrawnAsItStands) {
  const gleyevertex_t strip[4] = {{0, 0, -1, 1, -2}, {0, 1, -1, 0, -2}, {1, 0, 1, 1, -3}, {1, 1, 1, 0, -3}};
  glh_DrawEyeStrip(strip, 4);
  const gleyevertex_t fan[3] = {{0, 0, 0, -1, -1}, {1, 0, 1, -1, -2}, {0, 1, -1, -1, -2}};
  glh_DrawEyeFan(fan, 3);
  ASSERT_EQ(rec.vertices.size(), 7u);
  EXPECT_EQ(rec.begins, 2);
  EXPECT_EQ(rec.errors, 0);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(rec.vertices[i].mode, GLenum(GL_TRIANGLE_STRIP));
    EXPECT_EQ(rec.vertices[i].x, strip[i].x);
    EXPECT_EQ(rec.vertices[i].z, strip[i].z);
    EXPECT_EQ(rec.vertices[i].s, strip[i].s);
    EXPECT_EQ(rec.vertices[i].t, strip[i].t);
  }
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(rec.vertices[4 + i].mode, GLenum(GL_TRIANGLE_FAN));
    EXPECT_EQ(rec.vertices[4 + i].z, fan[i].z);
  }
}

// A floor square from 2 behind the eye to 2 ahead: what is drawn is the
// part ahead of the cut, texture coordinates following x and z.
TEST_F(GLEyeClip, AFlatReachingBehindTheEyeIsCutAtThePlane) {
  const auto st = [](float x, float z) { return gleyevertex_t{x / 4 + 0.5f, z / 4 + 0.5f, x, 0, z}; };
  const gleyevertex_t square[4] = {st(-2, 2), st(2, 2), st(2, -2), st(-2, -2)};
  // Drawn raised by the modelview to a height of -0.3 (below the eye):
  // the lift does not move the cut of a camera that looks level.
  glh_DrawEyeFan(square, 4, -0.3f);
  ASSERT_GE(rec.vertices.size(), 3u);
  EXPECT_EQ(rec.errors, 0);
  for (const glrecvertex_t& v : rec.vertices) {
    EXPECT_LE(v.z, -0.025f + 1e-6f);
    EXPECT_NEAR(v.s, v.x / 4 + 0.5f, 1e-6);
    EXPECT_NEAR(v.t, v.z / 4 + 0.5f, 1e-6);
    EXPECT_EQ(v.y, 0.0f);
  }
  EXPECT_NEAR(AreaXZ(rec.vertices), 4 * (2 - 0.025), 1e-4);
}

// The strips of walls: one beside the eye running from behind it to ahead,
// one wholly behind it (nothing is drawn).
TEST_F(GLEyeClip, AWallReachingBehindTheEyeIsCutTriangleByTriangle) {
  const gleyevertex_t wall[4] = {{0, 0, 0.5f, 1, 3}, {0, 1, 0.5f, -1, 3}, {1, 0, 0.5f, 1, -5}, {1, 1, 0.5f, -1, -5}};
  glh_DrawEyeStrip(wall, 4);
  ASSERT_GE(rec.vertices.size(), 3u);
  EXPECT_EQ(rec.vertices[0].mode, GLenum(GL_TRIANGLES));
  EXPECT_EQ(rec.vertices.size() % 3, 0u);
  double area = 0;
  for (size_t i = 0; i < rec.vertices.size(); i += 3) {
    const glrecvertex_t &a = rec.vertices[i], &b = rec.vertices[i + 1], &c = rec.vertices[i + 2];
    area += std::abs((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / 2;
  }
  for (const glrecvertex_t& v : rec.vertices) {
    EXPECT_LE(v.z, -0.025f + 1e-6f);
    // s runs from 0 at z = 3 to 1 at z = -5; t from 0 at the top to 1.
    EXPECT_NEAR(v.s, (3 - v.z) / 8, 1e-6);
    EXPECT_NEAR(v.t, (1 - v.y) / 2, 1e-6);
  }
  EXPECT_NEAR(area, 2 * (5 - 0.025), 1e-4);

  rec.Clear();
  const gleyevertex_t behind[4] = {{0, 0, -1, 1, 2}, {0, 1, -1, -1, 2}, {1, 0, 1, 1, 1}, {1, 1, 1, -1, 1}};
  glh_DrawEyeStrip(behind, 4);
  EXPECT_TRUE(rec.vertices.empty());
  EXPECT_EQ(rec.begins, rec.ends);
}

// A sector loop of 100 vertices (a circle about the eye) is cut in fans
// that together cover its half ahead of the cut.
TEST_F(GLEyeClip, ALongLoopIsCutInSeveralFans) {
  std::vector<gleyevertex_t> circle;
  for (int32_t i = 0; i < 100; i++) {
    const double a = 2 * M_PI * i / 100;
    circle.push_back({0, 0, float(std::cos(a)), -0.3f, float(std::sin(a))});
  }
  glh_DrawEyeFan(circle.data(), int32_t(circle.size()));
  EXPECT_GT(rec.begins, 1);
  EXPECT_EQ(rec.errors, 0);
  for (const glrecvertex_t& v : rec.vertices) EXPECT_LE(v.z, -0.025f + 1e-6f);
  // The polygon's area is 100/2 sin(2 pi / 100); the part beyond the cut a
  // little less than half of it.
  const double whole = 50 * std::sin(2 * M_PI / 100);
  EXPECT_LT(AreaXZ(rec.vertices), whole / 2);
  EXPECT_GT(AreaXZ(rec.vertices), whole / 2 - 0.06);
}

}  // namespace
