#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "OPENGL/gl_api.h"
#include "OPENGL/gl_units.h"

namespace {

class GLRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { GL_UseRecorder(rec); }
  void TearDown() override { GL_UseNullDriver(); }
  glrecorder_t rec;
};

// A textured, coloured quad: each vertex carries the state in force, and
// the calls come back in order with their arguments.
TEST_F(GLRecorderTest, VerticesCarryTheTextureCoordinateColourAndTexture) {
  GLuint names[2];
  gl.GenTextures(2, names);
  EXPECT_NE(names[0], 0u);
  EXPECT_NE(names[0], names[1]);
  gl.BindTexture(GL_TEXTURE_2D, names[1]);
  gl.Color4f(0.5f, 0.25f, 1.0f, 0.75f);
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 1);
  gl.Vertex3f(1, 2, 3);
  gl.Color3ub(255, 0, 0);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(4, 5);
  gl.End();
  gl.Begin(GL_TRIANGLES);
  gl.Vertex2i(7, 8);
  gl.End();

  ASSERT_EQ(rec.vertices.size(), 3u);
  const glrecvertex_t& a = rec.vertices[0];
  EXPECT_EQ(a.x, 1);
  EXPECT_EQ(a.z, 3);
  EXPECT_EQ(a.t, 1);
  EXPECT_EQ(a.color[1], 0.25f);
  EXPECT_EQ(a.color[3], 0.75f);
  EXPECT_EQ(a.texture, names[1]);
  EXPECT_EQ(a.mode, GLenum(GL_QUADS));
  EXPECT_EQ(a.primitive, 0);
  const glrecvertex_t& b = rec.vertices[1];
  EXPECT_EQ(b.s, 1);
  EXPECT_EQ(b.color[0], 1.0f);
  EXPECT_EQ(b.color[3], 1.0f);
  EXPECT_EQ(rec.vertices[2].mode, GLenum(GL_TRIANGLES));
  EXPECT_EQ(rec.vertices[2].primitive, 1);
  EXPECT_EQ(rec.begins, 2);
  EXPECT_EQ(rec.ends, 2);
  EXPECT_EQ(rec.errors, 0);
  EXPECT_EQ(rec.Count("Vertex3f"), 1);
  EXPECT_EQ(rec.binds, std::vector<GLuint>{names[1]});
  const auto colours = rec.Calls("Color4f");
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours[0]->args, (std::vector<double>{0.5, 0.25, 1.0, 0.75}));
  EXPECT_EQ(rec.calls.front().name, "GenTextures");
}

// Unbalanced Begin/End and vertices outside a primitive are counted.
TEST_F(GLRecorderTest, MisuseIsCounted) {
  gl.Vertex2f(0, 0);
  gl.Begin(GL_LINES);
  gl.Begin(GL_LINES);
  gl.End();
  gl.End();
  EXPECT_EQ(rec.errors, 3);
}

// Uploads keep their texture, level and rows; binds are per unit.
TEST_F(GLRecorderTest, UploadsRecordTheirTextureAndRows) {
  gl.BindTexture(GL_TEXTURE_2D, 5);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 4, 256, 128, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 10, 256, 20, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl.ActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_EQ(rec.BoundTexture(), 0u);
  gl.BindTexture(GL_TEXTURE_3D, 9);
  gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 2, 16, 16, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.ActiveTextureARB(GL_TEXTURE0_ARB);
  EXPECT_EQ(rec.BoundTexture(), 5u);

  ASSERT_EQ(rec.uploads.size(), 3u);
  EXPECT_FALSE(rec.uploads[0].sub);
  EXPECT_EQ(rec.uploads[0].texture, 5u);
  EXPECT_EQ(rec.uploads[0].internalformat, 4);
  EXPECT_EQ(rec.uploads[0].LastRow(), 127);
  EXPECT_TRUE(rec.uploads[1].sub);
  EXPECT_EQ(rec.uploads[1].FirstRow(), 10);
  EXPECT_EQ(rec.uploads[1].LastRow(), 29);
  EXPECT_EQ(rec.uploads[2].texture, 9u);
  EXPECT_EQ(rec.uploads[2].zoffset, 2);
  EXPECT_EQ(rec.uploads[2].depth, 4);
}

// Enable and Disable are followed and answered; queries answer from the
// recorder's fields; Clear keeps the state but forgets the record.
TEST_F(GLRecorderTest, StateAndQueries) {
  EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
  gl.Enable(GL_BLEND);
  gl.Enable(GL_DEPTH_TEST);
  gl.Disable(GL_BLEND);
  EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
  EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
  ASSERT_EQ(rec.statechanges.size(), 3u);
  EXPECT_EQ(rec.statechanges[2].cap, GLenum(GL_BLEND));
  EXPECT_FALSE(rec.statechanges[2].on);

  rec.max3dtexturesize = 128;
  rec.vendor = "Test vendor";
  GLint v = 0;
  gl.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
  EXPECT_EQ(v, 128);
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  EXPECT_EQ(v, 4096);
  EXPECT_STREQ(reinterpret_cast<const char*>(gl.GetString(GL_VENDOR)), "Test vendor");
  const GLuint first = gl.GenLists(3);
  EXPECT_EQ(gl.GenLists(1), first + 3);
  EXPECT_TRUE(gl.IsList(first + 2));

  rec.Clear();
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(rec.statechanges.empty());
  EXPECT_TRUE(rec.IsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(GL_Backend(), glbackend_t::recorder);
}

// The null driver: calls do nothing, new names are handed out, limits
// answer, and every entry of the table is filled.
TEST(GLNullDriver, EveryEntryIsCallableAndNamesAreNew) {
  GL_UseNullDriver();
  EXPECT_EQ(GL_Backend(), glbackend_t::null);
  const void* const* slots = reinterpret_cast<const void* const*>(&gl);
  for (size_t i = 0; i < sizeof(gl) / sizeof(void*); i++) EXPECT_NE(slots[i], nullptr) << "entry " << i;
  GLuint a = 0, b = 0;
  gl.GenTextures(1, &a);
  gl.GenTextures(1, &b);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  GLint size = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  EXPECT_GT(size, 0);
  gl.Begin(GL_QUADS);
  gl.Vertex3f(0, 0, 0);
  gl.End();
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// The loader: every GL 1.1 and GLU name is asked for with its prefix; the
// missing ones come back by name; extensions are found under their other
// names and may stay empty.
TEST(GLLoader, ReportsMissingNamesAndFindsExtensionsByOtherNames) {
  static std::map<std::string, int> asked;
  static void* dummy = reinterpret_cast<void*>(&asked);
  asked.clear();
  const auto withoutbegin = [](const char* name) -> void* {
    asked[name]++;
    if (!std::strcmp(name, "glBegin") || !std::strcmp(name, "gluPerspective")) return nullptr;
    if (!std::strcmp(name, "glBlendEquation") || !std::strcmp(name, "glActiveTextureARB")) return nullptr;
    return dummy;
  };
  const std::vector<std::string> missing = GL_LoadEntryPoints(withoutbegin);
  EXPECT_EQ(missing, (std::vector<std::string>{"glBegin", "gluPerspective"}));
  EXPECT_EQ(GL_Backend(), glbackend_t::none);
  EXPECT_EQ(gl.TexImage3D, nullptr);  // not before the context is current
  EXPECT_EQ(asked.count("glTexImage3D"), 0u);
  EXPECT_EQ(asked["gluBuild2DMipmaps"], 1);

  GL_LoadExtensionEntryPoints(withoutbegin);
  EXPECT_EQ(asked["glBlendEquationEXT"], 1);
  EXPECT_NE(reinterpret_cast<void*>(gl.BlendEquation), nullptr);
  EXPECT_EQ(asked["glActiveTexture"], 1);
  EXPECT_NE(reinterpret_cast<void*>(gl.ActiveTextureARB), nullptr);
  EXPECT_EQ(asked.count("glTexImage3DEXT"), 0u);  // found under its own name

  const auto nothing = [](const char*) -> void* { return nullptr; };
  const std::vector<std::string> all = GL_LoadEntryPoints(nothing);
  const auto has = [&](const char* n) { return std::find(all.begin(), all.end(), n) != all.end(); };
  EXPECT_TRUE(has("glGetString"));
  EXPECT_TRUE(has("gluBuild2DMipmaps"));
  EXPECT_FALSE(has("glTexImage3D"));
  GL_UseNullDriver();
}

// GL units: 128 map units to one GL unit, x mirrored, height up.
TEST(GLUnits, MapPointsBecomeGLPoints) {
  const glpoint_t p = GL_MapToGL(128 * FRACUNIT, -256 * FRACUNIT, 64 * FRACUNIT);
  EXPECT_EQ(p.x, -1.0f);
  EXPECT_EQ(p.y, 0.5f);
  EXPECT_EQ(p.z, -2.0f);
  const glpoint_t q = GL_MapUnitsToGL(128.0f, -256.0f, 64.0f);
  EXPECT_EQ(q.x, p.x);
  EXPECT_EQ(q.y, p.y);
  EXPECT_EQ(q.z, p.z);
  EXPECT_EQ(GL_UnitsX(0), 0.0f);
}

}  // namespace
