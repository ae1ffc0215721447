// The scene's lights on the recording back end: definitions in GL units,
// the shadow lights, the light-boost table and light texture, the frame's
// visible-light list with its owner filter, sort and coronas, and the sky
// dome's grid and lists.
#include "OPENGL/gl_lights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sky.h"
#include "OPENGL/gl_textures.h"
#include "actordef/info_h.h"
#include "play/p_mobj_h.h"
#include "play/p_tick.h"
#include "renderer/r_dynamiclights.h"
#include "support/capture.h"

namespace {

class GLLights : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    savedboost = uselightboost;
    uselightboost = true;
    glcamera = {};
    glh_InitShadowLights();
    glh_ClearVisibleLights();
    // The light texture is made under the start-up filter (linear, no
    // mipmaps) unless a test asks for another.
    savedfilter = glh_TextureFilterMode();
    savedfiltername = gl_tex_filter;
    PrintCapture quiet;
    glh_SetTextureFilter(1);
  }
  void TearDown() override {
    {
      PrintCapture quiet;
      glh_SetTextureFilter(savedfilter);
    }
    gl_tex_filter = savedfiltername;
    uselightboost = savedboost;
    glbuild::R_DynamicLightsDone();
    lightdefunitdivisor = 1.0f;
    glh_FreeLightTexture();
    glbuild::R_ShutDownLightBoost();
    glcamera = {};
    GL_UseNullDriver();
  }
  glrecorder_t rec;
  bool savedboost = false;
  int32_t savedfilter = 1;
  std::string savedfiltername;
};

TEST_F(GLLights, DefinitionsAreReadInGLUnits) {
  {
    PrintCapture capture;
    glbuild::R_InitDynamicLights();
    EXPECT_NE(capture.take().find("SC_ParceDynamicLights: Parsing LIGHTDEF lumps.\r\n"), std::string::npos);
  }
  EXPECT_EQ(lightdefunitdivisor, 128.0f);
  SC_ParceDynamicLight(
      "pointlight A { size 64 offset 0 32 -16 }\n"
      "pointlight B { size 100 secondarysize 128 secondaryoffset 128 -64 256 }\n");
  ASSERT_EQ(R_NumDynamicLights(), 2);
  const lightdef_t* a = R_DynamicLight(0);
  EXPECT_EQ(a->size1, 0.5f);
  EXPECT_EQ(a->size2, 0.5f);
  const float want[3] = {0.0f, 0.25f, -0.125f};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(a->offset1[i], want[i]) << i;
    EXPECT_EQ(a->offset2[i], want[i]) << i;
  }
  const lightdef_t* b = R_DynamicLight(1);
  EXPECT_EQ(b->size1, 0.78125f);  // the fraction is kept
  EXPECT_EQ(b->size2, 1.0f);
  EXPECT_EQ(b->offset2[0], 1.0f);
  EXPECT_EQ(b->offset2[1], -0.5f);
  EXPECT_EQ(b->offset2[2], 2.0f);
  // The current values are in the same units.
  EXPECT_EQ(R_CalcDynamicLight(0)->size, 0.5f);
}

TEST_F(GLLights, FlickerAndPulseLightsNeverDrawFromThePlayStreams) {
  lightdefunitdivisor = 128.0f;
  SC_ParceDynamicLight(
      "flickerlight2 F { color 1 0 0 color2 0 1 0 size 64 size2 32 chance 0.5 colorchance 0.5 randomoffset "
      "offset 8 8 8 offset2 -8 -8 -8 }\npulselight P { size 64 size2 16 chance 0.3 colorchance 0.7 }\n");
  const int32_t p1 = prndindex, p2 = prndindex2, m = rndindex;
  const int32_t savedtime = leveltime;
  for (leveltime = 0; leveltime < 400; leveltime++)
    for (int32_t i = 0; i < R_NumDynamicLights(); i++) ASSERT_NE(R_CalcDynamicLight(i), nullptr);
  leveltime = savedtime;
  EXPECT_EQ(prndindex, p1);
  EXPECT_EQ(prndindex2, p2);
  EXPECT_EQ(rndindex, m);
}

TEST_F(GLLights, ShadowLightsByRadius) {
  const struct {
    int32_t radius, record;
  } cases[] = {{-40, 0}, {0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {239, 14}, {240, 15}, {300, 15}};
  for (const auto& c : cases) {
    const lightdef_t* s = glh_GetShadowLight(c.radius);
    EXPECT_EQ(s, glh_GetShadowLight(c.record * 16)) << c.radius;
    EXPECT_EQ(s->size, float((c.record + 1) * 16) / 128.0f) << c.radius;
    EXPECT_TRUE(glh_IsShadowLight(s));
    EXPECT_EQ(s->color[0] + s->color[1] + s->color[2], 0.0f);
  }
  EXPECT_EQ(glh_GetShadowLight(0)->size, 0.125f);
  EXPECT_EQ(glh_GetShadowLight(1000)->size, 2.0f);
  lightdef_t other;
  EXPECT_FALSE(glh_IsShadowLight(&other));
}

TEST_F(GLLights, LightTextureFallsOffFrom191AtTheCentre) {
  glbuild::R_InitLightBoostTable();
  const int32_t* t = glbuild::lightboosttable;
  EXPECT_EQ(t[128 * 256 + 128], 255 * 192 + 0x10000);
  EXPECT_EQ(t[0 * 256 + 128], 0x10000);  // d = 128: 255 - 256 becomes 0
  EXPECT_EQ(t[0], 0x10000);              // outside the disc
  EXPECT_EQ(glbuild::lightboostcolumns[0], 1);
  EXPECT_EQ(glbuild::lightboostfirstcolumn[0], 128);
  EXPECT_EQ(glbuild::lightboostcolumns[128], 256);  // every column within 128 of the centre
  EXPECT_EQ(glbuild::lightboostfirstcolumn[128], 0);

  glh_BindLightTexture();
  ASSERT_EQ(rec.uploads.size(), 1u);
  EXPECT_EQ(rec.uploads[0].width, 256);
  EXPECT_EQ(rec.uploads[0].height, 256);
  const GLuint name = glh_LightTextureName();
  EXPECT_NE(name, 0u);
  EXPECT_EQ(rec.BoundTexture(), name);
  // A second bind makes nothing new.
  glh_BindLightTexture();
  EXPECT_EQ(rec.uploads.size(), 1u);
  EXPECT_EQ(rec.Count("GenTextures"), 1);
}

// "lightboostfactor": a new value in 16..1024 is stored and the table made
// again (this program's table keeps its factor); the same value changes
// nothing, others are refused. Every call prints the setting.
TEST_F(GLLights, TheLightBoostFactorCommandKeepsItsRangeAndRebuildsTheTable) {
  const int32_t saved = lightboostfactor;
  lightboostfactor = 192;
  glbuild::R_InitLightBoostTable();
  std::vector<int32_t> made(glbuild::lightboosttable, glbuild::lightboosttable + 65536);
  const struct {
    const char* arg;
    int32_t after;
    bool refused, rebuilt;
  } cases[] = {{"", 192, false, false},     {"100", 100, false, true}, {"100", 100, false, false},
               {"2000", 100, true, false},  {"15", 100, true, false},  {"1024", 1024, false, true},
               {"16", 16, false, true},     {"x", 16, false, false}};
  for (const auto& c : cases) {
    glbuild::R_ShutDownLightBoost();
    PrintCapture cap;
    glbuild::Cmd_lightboostfactor(c.arg, "");
    const std::string out = cap.take();
    EXPECT_EQ(lightboostfactor, c.after) << c.arg;
    EXPECT_EQ(out.find("Please specify a value in range [16..1024]\r\n") != std::string::npos, c.refused) << c.arg;
    EXPECT_NE(out.find("Current setting: lightboostfactor = " + std::to_string(c.after) + "\r\n"), std::string::npos)
        << c.arg << out;
    ASSERT_EQ(glbuild::lightboosttable != nullptr, c.rebuilt) << c.arg;
    if (c.rebuilt) {
      EXPECT_TRUE(std::equal(made.begin(), made.end(), glbuild::lightboosttable)) << c.arg;
    }
  }
  lightboostfactor = saved;
}

// The light texture is a record of the light kind, filtered and mipmapped
// as the texture manager's filter mode says when it is made.
TEST_F(GLLights, TheLightTextureTakesTheManagersFilterMode) {
  PrintCapture cap;
  const int32_t savedmode = glh_TextureFilterMode();
  const std::string savedname = gl_tex_filter;
  const auto filters = [this] {
    GLint mag = -1, min = -1;
    for (const auto* c : rec.Calls("TexParameteri")) {
      if (c->args[1] == GL_TEXTURE_MAG_FILTER) mag = GLint(c->args[2]);
      if (c->args[1] == GL_TEXTURE_MIN_FILTER) min = GLint(c->args[2]);
    }
    return std::make_pair(mag, min);
  };
  glh_SetTextureFilter(5);  // linear, mipmapped
  glh_BindLightTexture();
  const gltexture_t* t = glh_LightTexture();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, GLTEX_LIGHT);
  EXPECT_EQ(t->mipmap, 1);
  EXPECT_EQ(t->realwidth, 256);
  EXPECT_EQ(t->pow2height, 256);
  EXPECT_EQ(t->buffersize, 262144);
  EXPECT_NE(t->names[GLTEX_PLAIN], 0u);
  EXPECT_EQ(rec.BoundTexture(), t->names[GLTEX_PLAIN]);
  EXPECT_EQ(rec.Count("gluBuild2DMipmaps"), 1);
  EXPECT_EQ(rec.Count("TexImage2D"), 0);
  EXPECT_EQ(filters(), std::make_pair(GLint(GL_LINEAR), GLint(GL_LINEAR_MIPMAP_LINEAR)));
  // Made again under the nearest filter: no mipmaps, nearest both ways.
  glh_FreeLightTexture();
  rec.Clear();
  glh_SetTextureFilter(0);
  glh_BindLightTexture();
  EXPECT_EQ(glh_LightTexture()->mipmap, 0);
  EXPECT_EQ(rec.Count("gluBuild2DMipmaps"), 0);
  EXPECT_EQ(rec.Count("TexImage2D"), 1);
  EXPECT_EQ(filters(), std::make_pair(GLint(GL_NEAREST), GLint(GL_NEAREST)));
  glh_SetTextureFilter(savedmode);
  gl_tex_filter = savedname;
}

TEST_F(GLLights, LightTexelsAreTheBoostTablesSecondByte) {
  // The texel values as the upload sees them: captured through a driver
  // of our own that keeps the pixels.
  static std::vector<uint8_t> pixels;
  pixels.clear();
  GL_UseNullDriver();
  gl.TexImage2D = [](GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const GLvoid* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    pixels.assign(b, b + size_t(w) * size_t(h) * 4);
  };
  glh_BindLightTexture();
  ASSERT_EQ(pixels.size(), 256u * 256u * 4u);
  const auto texel = [](int32_t row, int32_t col, int32_t byte) { return pixels[size_t(row * 256 + col) * 4 + byte]; };
  for (int32_t b = 0; b < 4; b++) {
    EXPECT_EQ(texel(128, 128, b), 191) << b;
    EXPECT_EQ(texel(0, 128, b), 0) << b;
    EXPECT_EQ(texel(0, 0, b), 0) << b;
  }
  EXPECT_GT(texel(128, 100, 0), texel(128, 60, 0));
}

TEST_F(GLLights, ThingLightsTakeTheirOwnTypeAndShadowsLieOnTheFloor) {
  lightdefunitdivisor = 128.0f;
  SC_ParceDynamicLight("pointlight MINE { color 1 0 0 size 64 offset 0 64 0 }\npointlight OTHER { size 32 }\n"
                       "pointlight ANY { color 0 0 1 size 16 }\n");
  T2DNumberList list;
  list.Add(5, 0);   // the thing's own type
  list.Add(6, 1);   // another type
  list.Add(-1, 2);  // any type
  mobjinfo_t info{};
  info.radius = 20 * FRACUNIT;
  mobj_t mo;
  mo.type = 5;
  mo.info = &info;
  mo.floorz = -64 * FRACUNIT;
  glsprite_t sp;
  sp.mo = &mo;
  sp.lights = &list;
  sp.x = 1, sp.y = 0.5f, sp.z = 2;
  glcamera.x = 1, glcamera.y = 0.5f, glcamera.z = 0;

  glh_AddThingLights(&sp);
  ASSERT_EQ(numglvislights, 2);
  EXPECT_EQ(glvislights[0].light, R_DynamicLight(0));
  EXPECT_EQ(glvislights[0].y, 1.0f);  // 0.5 + 64 / 128
  EXPECT_FLOAT_EQ(glvislights[0].key, 4.0f + 0.25f);
  EXPECT_EQ(glvislights[1].light, R_DynamicLight(2));

  glh_AddShadow(&sp);
  ASSERT_EQ(numglvislights, 3);
  const glvislight_t& s = glvislights[2];
  EXPECT_EQ(s.light, glh_GetShadowLight(20));
  EXPECT_EQ(s.y, -0.5f);       // the thing's floor
  EXPECT_EQ(s.key, 4.0f);      // measured from the sprite's place
  EXPECT_EQ(s.x, 1.0f);
  EXPECT_EQ(s.z, 2.0f);

  // A thing without a light list adds nothing.
  sp.lights = nullptr;
  glh_AddThingLights(&sp);
  EXPECT_EQ(numglvislights, 3);
}

TEST_F(GLLights, SortIsAscendingByKeyAndKeepsEveryRecord) {
  lightdef_t defs[40];
  for (int32_t i = 0; i < 40; i++) {
    const float d = float((i * 17) % 40);
    glcamera = {};
    glh_AddVisibleLight(&defs[i], d, 0, 0);
  }
  glh_SortLights();
  ASSERT_EQ(numglvislights, 40);
  for (int32_t i = 1; i < 40; i++) EXPECT_LE(glvislights[i - 1].key, glvislights[i].key) << i;
  std::vector<bool> seen(40);
  for (int32_t i = 0; i < 40; i++) seen[size_t(glvislights[i].light - defs)] = true;
  for (bool b : seen) EXPECT_TRUE(b);
  glh_ClearVisibleLights();
  glh_SortLights();  // an empty list
  EXPECT_EQ(numglvislights, 0);
}

TEST_F(GLLights, CoronasFarthestFirstOnceForARepeatedLight) {
  lightdef_t red, blue;
  red.color[0] = 1, red.size = 0.5f;
  blue.color[2] = 1, blue.size = 0.25f;
  glh_AddVisibleLight(&red, 1, 0, 0);
  glh_AddVisibleLight(&red, 1, 0, 0);   // the same light at the same place
  glh_AddVisibleLight(&blue, 3, 0, 0);
  glh_AddVisibleLight(glh_GetShadowLight(40), 2, 0, 0);
  glh_SortLights();
  glh_DrawCoronas();
  ASSERT_EQ(rec.Count("Begin"), 3);
  EXPECT_EQ(rec.vertices.size(), 3u * 18u);
  // Farthest first: blue, then the shadow (black), then red once.
  EXPECT_FLOAT_EQ(rec.vertices[0].color[2], 0.2f);
  EXPECT_FLOAT_EQ(rec.vertices[0].color[3], 0.1f);
  for (int32_t i = 18; i < 36; i++)
    EXPECT_EQ(rec.vertices[size_t(i)].color[0] + rec.vertices[size_t(i)].color[1] + rec.vertices[size_t(i)].color[2],
              0.0f);
  EXPECT_FLOAT_EQ(rec.vertices[36].color[0], 0.2f);
  // The rim: 17 points at the light's radius, the last closing the circle.
  EXPECT_FLOAT_EQ(rec.vertices[1].x, 0.25f);
  EXPECT_NEAR(rec.vertices[17].x, 0.25f, 1e-6);
  EXPECT_NEAR(rec.vertices[5].y, 0.25f, 1e-6);  // 90 degrees
  EXPECT_EQ(rec.vertices[1].z, 0.05f);
  EXPECT_EQ(rec.vertices[1].color[3], 0.1f);
  // Additive, with depth writes, texturing and the alpha test back after.
  const auto blends = rec.Calls("BlendFunc");
  ASSERT_EQ(blends.size(), 2u);
  EXPECT_EQ(blends[0]->args[0], GL_ONE);
  EXPECT_EQ(blends[1]->args[0], GL_SRC_ALPHA);
  EXPECT_TRUE(rec.IsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(rec.IsEnabled(GL_ALPHA_TEST));

  // Without uselightboost nothing is drawn.
  rec.Clear();
  uselightboost = false;
  glh_DrawCoronas();
  EXPECT_EQ(rec.Count("Begin"), 0);
}

TEST(GLSkyDome, GridAndTextureCoordinates) {
  const double R = 100000.0;
  const glskypoint_t horizon = glh_SkyDomePoint(R, 0, 0);
  EXPECT_EQ(horizon.y, 0.0f);
  EXPECT_FLOAT_EQ(horizon.t, -0.01f);
  EXPECT_FLOAT_EQ(horizon.x, 100000.0f);
  const glskypoint_t zenith = glh_SkyDomePoint(R, 16, 7);
  EXPECT_FLOAT_EQ(zenith.t, -0.79f);
  EXPECT_FLOAT_EQ(zenith.y, 100000.0f);
  EXPECT_FLOAT_EQ(glh_SkyDomePoint(R, 3, 16).s, -1.0f);  // four repeats around
  const glskypoint_t a = glh_SkyDomePoint(R, 5, 0), b = glh_SkyDomePoint(R, 5, 64);
  EXPECT_NEAR(a.x, b.x, 0.05);
  EXPECT_NEAR(a.z, b.z, 0.05);
}

TEST(GLSkyDome, ListsAndTheDrawnHalves) {
  glrecorder_t rec;
  GL_UseRecorder(rec);
  glh_BuildSkyDome(100000.0);
  EXPECT_EQ(rec.Count("NewList"), 2);
  EXPECT_EQ(rec.Count("Begin"), 32);
  ASSERT_EQ(rec.vertices.size(), 2u * 16u * 65u * 2u);
  // The first vertex of the upper half is point (1, 0); the lower half's
  // horizon ring lies at y = 1.
  const size_t lowerfirst = 16u * 65u * 2u;
  EXPECT_EQ(rec.vertices[1].y, 0.0f);
  EXPECT_EQ(rec.vertices[lowerfirst + 1].y, 1.0f);
  // Near the zenith the colour has faded to black (clamped by GL).
  EXPECT_LT(rec.vertices[15u * 130u].color[0], 0.0f);
  EXPECT_EQ(rec.vertices[1].color[0], 1.0f);

  static int32_t binds = 0;
  binds = 0;
  glh_BindSkyTexture = [] { binds++; };
  rec.Clear();
  glh_DrawSkyDome(false, false);
  EXPECT_EQ(binds, 1);
  EXPECT_EQ(rec.Count("CallList"), 0);
  glh_DrawSkyDome(true, false);
  ASSERT_EQ(rec.Count("CallList"), 1);
  EXPECT_EQ(rec.Calls("CallList")[0]->args[0], double(glskydomeupper));
  glh_DrawSkyDome(true, true);
  EXPECT_EQ(rec.Count("CallList"), 3);
  glh_BindSkyTexture = nullptr;

  rec.Clear();
  glh_FreeSkyDome();
  EXPECT_EQ(rec.Count("DeleteLists"), 2);
  EXPECT_EQ(glskydomeupper, 0u);
  GL_UseNullDriver();
}

}  // namespace
