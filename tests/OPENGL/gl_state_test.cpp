// The OpenGL state and extensions on the recording back end: what the
// driver reports decides the features, the fixed state is set, and the light
// values come from the built-in table or a sound GLGAMMA lump.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_state.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// Runs the OpenGL state code against a recorder in place of a driver. A test sets what rec
// reports, calls Init() and then reads three things: the text printed, the global feature flags,
// and the GL calls with their arguments. The settings involved are process-wide, so SetUp() saves
// and TearDown() restores them, whatever a test did in between. A test with its own gamma table
// calls LoadGamma() before Init().
class GLStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    glh_ResetState();
    saved = {gl_uselightmaps, gl_texture_filter_anisotropic, gl_screensync, usegamma, devparm};
    gl_uselightmaps = true;
    usegamma = 0;
    devparm = false;
    // interval is static, so these lambdas reach it without a capture. Together they act as a
    // driver that obeys: the getter returns what the setter stored last.
    glh_swapinterval = {[](int32_t i, std::string&) {
                          interval = i;
                          return true;
                        },
                        [] { return interval; }};
    interval = 0;
  }
  void TearDown() override {
    gl_uselightmaps = saved.lightmaps;
    gl_texture_filter_anisotropic = saved.aniso;
    gl_screensync = saved.sync;
    usegamma = saved.gamma;
    devparm = saved.devparm;
    // Not among the saved values: it simply goes back to zero, or later light calls would stay
    // full bright.
    players[displayplayer].fixedcolormap = 0;
    glh_swapinterval = {};
    glh_ResetState();
    UnloadGamma();
    // rec dies with the fixture, so the GL calls must stop leading to it here.
    GL_UseNullDriver();
  }
  std::string Init() {
    PrintCapture capture;
    glh_Init();
    return capture.take();
  }
  void LoadGamma(const std::string& text) {
    testsupport::WadBuilder wad;
    wad.lump("FIRST", "x").lump("GLGAMMA", text);
    files.Add(wad.save(dir, "gamma.wad"));
    W_InitMultipleFiles(&files);
    wadloaded = true;
  }
  // The flag lets a test's loop and TearDown() both call this. The WAD code is shut down before
  // the streams it reads from are deleted, and the emptied list lets the next LoadGamma() start
  // afresh.
  void UnloadGamma() {
    if (!wadloaded) return;
    W_ShutDown();
    for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
    files.Clear();
    wadloaded = false;
  }
  struct {
    bool lightmaps, aniso, sync;
    int32_t gamma;
    bool devparm;
  } saved{};
  static inline int32_t interval = 0;
  glrecorder_t rec;
  testsupport::TempDir dir;
  TKStringList files;
  bool wadloaded = false;
};

TEST_F(GLStateTest, DriverLinesExtensionsInAnyCaseAndTheFixedState) {
  // The mixed case is deliberate: a case-sensitive match would miss the first three names.
  rec.extensions = "GL_arb_multitexture gl_ext_TEXTURE3D GL_EXT_texture_filter_anisotropic GL_ARB_texture_env_combine";
  const std::string out = Init();
  EXPECT_NE(out.find("GL_VENDOR: Zorv3D recorder\r\nGL_RENDERER: recording back end\r\nGL_VERSION: 1.4\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("GL_EXTENSIONS:"), std::string::npos);  // only with -devparm
  EXPECT_NE(out.find("enabled anisotropic texture filtering\r\n"), std::string::npos);
  // The test sets no sizes, so these are the recorder's own defaults.
  EXPECT_NE(out.find("GL_MAX_TEXTURE_SIZE=4096\r\nGL_MAX_3D_TEXTURE_SIZE=256\r\n"), std::string::npos);
  EXPECT_NE(out.find("Using default texture format.\r\n"), std::string::npos);
  EXPECT_TRUE(glh_lightmapsupported);
  EXPECT_TRUE(gl_uselightmaps);
  EXPECT_TRUE(gl_texture_filter_anisotropic);
  EXPECT_TRUE(glh_texenvcombine);
  EXPECT_EQ(glh_texformat, GLenum(GL_RGBA));
  for (GLenum cap : {GL_BLEND, GL_TEXTURE_2D, GL_ALPHA_TEST}) EXPECT_TRUE(rec.IsEnabled(cap)) << cap;
  EXPECT_FALSE(rec.IsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(rec.IsEnabled(GL_FOG));
  const auto alpha = rec.Calls("AlphaFunc");
  ASSERT_EQ(alpha.size(), 1u);
  // The recorder keeps arguments as doubles, so an enum and a fraction compare in one vector.
  EXPECT_EQ(alpha[0]->args, (std::vector<double>{GL_GEQUAL, 0.5}));
  // The last call is the one in force, so earlier ones do not matter.
  EXPECT_EQ(rec.Calls("DepthFunc").back()->args[0], GL_LEQUAL);
  EXPECT_EQ(rec.Calls("ShadeModel").back()->args[0], GL_FLAT);
  // The sky pieces' q plane, set under the identity modelview.
  EXPECT_EQ(rec.Count("TexGenfv"), 1);
  EXPECT_EQ(rec.Count("TexGeni"), 3);
}

TEST_F(GLStateTest, DevparmListsTheExtensions) {
  devparm = true;
  rec.extensions = "GL_one GL_two";
  const std::string out = Init();
  EXPECT_NE(out.find("GL_EXTENSIONS:\r\n  GL_ONE\r\n  GL_TWO\r\n"), std::string::npos) << out;
}

// Lightmaps need multitexture, 3D textures and a 3D size of 256: each
// missing extension warns and clears the setting; a small size only turns
// them off, silently.
TEST_F(GLStateTest, LightmapSupportFollowsTheDriver) {
  const struct {
    const char* extensions;
    GLint size3d;
    const char* warning;  // null: none
    bool supported;
  } cases[] = {
      {"GL_ARB_multitexture GL_EXT_texture3D", 256, nullptr, true},
      {"GL_EXT_texture3D", 256, "GL_ARB_MULTITEXTURE extension not supported, lightmap will be disabled", false},
      {"GL_ARB_multitexture", 256, "GL_EXT_TEXTURE3D extension not supported, lightmap will be disabled", false},
      {"GL_ARB_multitexture GL_EXT_texture3D", 128, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extensions + std::string(" ") + std::to_string(c.size3d));
    // An earlier case may have cleared the setting, so both it and the state start anew for each
    // driver.
    glh_ResetState();
    gl_uselightmaps = true;
    rec.extensions = c.extensions;
    rec.max3dtexturesize = c.size3d;
    const std::string out = Init();
    EXPECT_EQ(glh_lightmapsupported, c.supported);
    if (c.warning) {
      EXPECT_NE(out.find(std::string("I_Warning: glh_InitExtensions(): ") + c.warning), std::string::npos) << out;
      EXPECT_FALSE(gl_uselightmaps);
    } else {
      EXPECT_EQ(out.find("I_Warning"), std::string::npos) << out;
      EXPECT_TRUE(gl_uselightmaps);
    }
  }
}

TEST_F(GLStateTest, LightValuesClampAndFollowTheGammaRow) {
  Init();
  EXPECT_EQ(glh_LightValue(255), 1.0f);
  EXPECT_EQ(glh_LightValue(300), glh_LightValue(255));
  EXPECT_EQ(glh_LightValue(-5), glh_LightValue(0));
  // The value is the square root of the table entry: 0.0019608 gives about 0.044, and level 128's
  // 0.31422 gives about 0.561.
  EXPECT_NEAR(glh_LightValue(0), std::sqrt(0.0019608f), 1e-6);
  EXPECT_NEAR(glh_LightValue(128), std::sqrt(0.31422f), 1e-5);
  // The row is picked at each call, so a changed usegamma needs no second Init().
  usegamma = 4;
  EXPECT_NEAR(glh_LightValue(0), std::sqrt(0.0313725f), 1e-6);
  EXPECT_NEAR(glh_LightValue(128), std::sqrt(0.673227f), 1e-5);
  // Each of the five rows must rise strictly; two equal neighbours fail as well.
  for (int32_t row = 0; row < 5; row++)
    for (int32_t level = 1; level < 256; level++)
      EXPECT_GT(glh_BuiltInLightValue(row, level), glh_BuiltInLightValue(row, level - 1)) << row << " " << level;
}

TEST_F(GLStateTest, AFixedColormapMakesEverythingFullBright) {
  glh_SetLightAlpha(0.25f, 0.5f);
  // From here the light argument is replaced by 1 while the alpha of 0.5 is kept; glh_SetLight()
  // gives alpha 1.
  players[displayplayer].fixedcolormap = 1;
  glh_SetLightAlpha(0.25f, 0.5f);
  glh_SetLight(0.25f);
  const auto colours = rec.Calls("Color4f");
  ASSERT_EQ(colours.size(), 3u);
  EXPECT_EQ(colours[0]->args, (std::vector<double>{0.25, 0.25, 0.25, 0.5}));
  EXPECT_EQ(colours[1]->args, (std::vector<double>{1, 1, 1, 0.5}));
  EXPECT_EQ(colours[2]->args, (std::vector<double>{1, 1, 1, 1}));
}

TEST_F(GLStateTest, AGoodGammaLumpReplacesTheTable) {
  std::ostringstream text;
  // Five rows of 256 numbers, eight to a line. Row 0 runs from 0 to 1 and the others from 0 to
  // 0.5; entry 5 gets 7 added, about 7.02, to test the upper limit.
  for (int32_t i = 0; i < 1280; i++) text << (i % 256) / 255.0 * (i < 256 ? 1.0 : 0.5) + (i == 5 ? 7.0 : 0.0) << (i % 8 == 7 ? "\n" : " ");
  LoadGamma(text.str());
  const std::string out = Init();
  EXPECT_EQ(out.find("I_Warning"), std::string::npos) << out;
  EXPECT_NEAR(glh_LightValue(64), std::sqrt(64 / 255.0f), 1e-6);
  EXPECT_EQ(glh_LightValue(5), 1.0f);  // above 1 is held to 1
  usegamma = 1;
  // Row 1 ends at 0.5, which shows that the lump's rows are told apart.
  EXPECT_NEAR(glh_LightValue(255), std::sqrt(0.5f), 1e-6);
}

TEST_F(GLStateTest, ABadGammaLumpWarnsAndKeepsTheBuiltInTable) {
  std::string ones;
  // One number short of the 1280 needed. The other cases put their bad word or value in front of
  // these, so there the count is not what is reported.
  for (int i = 0; i < 1279; i++) ones += "0.5 ";
  const struct {
    std::string text, problem;
  } cases[] = {
      {ones, "holds 1279 numbers where 1280 are needed"},
      {"0.1 0.2 bright " + ones, "\"bright\" at line 1 is not a number"},
      {"0.1\n-0.2 " + ones, "value -0.2 at line 2 is negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    glh_ResetState();
    LoadGamma(c.text);
    const std::string out = Init();
    EXPECT_NE(out.find("I_Warning: glh_InitGammaTable(): Lump GLGAMMA " + c.problem + ", the built-in table is used"),
              std::string::npos)
        << out;
    EXPECT_NEAR(glh_LightValue(128), std::sqrt(0.31422f), 1e-5);
    // Unloaded inside the loop, so the next case reads its own lump.
    UnloadGamma();
  }
}

// The swap interval: asked for once, set when it differs; a driver that
// cannot set it gives one warning and the program goes on.
TEST_F(GLStateTest, SwapIntervalIsAWarningWhenUnsupported) {
  gl_screensync = true;
  Init();
  EXPECT_EQ(interval, 1);
  // The argument works the other way round from the interval: 1 asks for interval 0, and 0 asks
  // for interval 1.
  EXPECT_TRUE(glh_VSync(1));
  EXPECT_EQ(interval, 0);
  // Only the setter is replaced. The getter still reports 0, which differs from the 1 wanted, so
  // the setter is tried and fails.
  glh_swapinterval.set = [](int32_t, std::string& error) {
    error = "no swap control";
    return false;
  };
  PrintCapture capture;
  EXPECT_FALSE(glh_VSync(0));
  EXPECT_FALSE(glh_VSync(0));
  const std::string out = capture.take();
  EXPECT_NE(out.find("I_Warning: glh_VSync(): Can not set the swap interval to 1: no swap control"), std::string::npos);
  // The search resumes one character after the first warning, so a second one would be found.
  EXPECT_EQ(out.find("I_Warning", out.find("I_Warning") + 1), std::string::npos) << out;
}

}  // namespace
