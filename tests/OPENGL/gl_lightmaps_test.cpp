// The lightmap on the CPU and the recording back end: cells and bounds,
// texel values, the grid following the camera, the per-tic box update, the
// export and its round trip through the PHVOX reader, and the threaded sum.
#include "OPENGL/gl_lightmaps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/mt_utils.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_scene.h"
#include "play/p_tick.h"
#include "renderer/r_dynamiclights.h"
#include "resources/vx_voxelmodel.h"
#include "support/capture.h"
#include "support/tempdir.h"

namespace {

void OpenHeights(float, float, float, float& floor, float& ceiling) {
  floor = -100;
  ceiling = 100;
}

class GLLightmaps : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    glh_InitShadowLights();
    glh_InitLightmaps();
    glh_LightmapHeights = OpenHeights;
    glcamera = {};
    glcamera.yaw = 90;  // the grid shifts +15 in x
    glh_ClearVisibleLights();
    white.color[0] = white.color[1] = white.color[2] = 1;
    white.size = 1;
    savedtime = leveltime;
    leveltime = 10;
  }
  void TearDown() override {
    glh_ShutDownLightmaps();
    glh_FreeVisibleLights();
    leveltime = savedtime;
    GL_UseNullDriver();
  }
  // Places the grid so that GL point (0, 0, 0) is the start of cell
  // (128, 32, 128).
  static void Centre() {
    gllightmaporigin[0] = -16, gllightmaporigin[1] = -4, gllightmaporigin[2] = -16;
  }
  static const gllightcell_t& Cell(int32_t x, int32_t y, int32_t z) {
    return gllightgrid[size_t(x) * 16384 + size_t(y) * 256 + size_t(z)];
  }
  static std::vector<uint8_t> Texel(const gllightcell_t& c) {
    uint8_t t[4];
    glh_LightmapTexel(c, t);
    return {t[0], t[1], t[2], t[3]};
  }
  glrecorder_t rec;
  lightdef_t white;
  int32_t savedtime = 0;
};

TEST_F(GLLightmaps, CellsAndBytes) {
  EXPECT_EQ(glh_LightmapCell(0, -16), 128);
  EXPECT_EQ(glh_LightmapCell(-16, -16), 0);
  EXPECT_EQ(glh_LightmapCell(-16.05f, -16), 0);  // truncated toward zero
  EXPECT_EQ(glh_LightmapCell(-16.2f, -16), -1);
  EXPECT_EQ(glh_LightmapCell(1e30f, 0), 1000000000);
  const struct {
    float v;
    int32_t b;
  } bytes[] = {{-3, 0}, {0.5f, 0}, {0.6f, 1}, {1.5f, 2}, {2.5f, 2}, {191.5f, 192}, {254.4f, 254}, {254.5f, 255}, {900, 255}};
  for (const auto& c : bytes) EXPECT_EQ(glh_LightmapByte(c.v), c.b) << c.v;

  const struct {
    float value;
    int32_t lights, shadows;
    uint8_t want;
  } texels[] = {{0, 0, 0, 128}, {1, 1, 0, 255}, {0.5f, 1, 0, 192}, {0, 0, 2, 96},
                {0, 0, 7, 16},  {0, 0, 30, 16}, {0, 0, 1, 112},   {0.5f, 1, 1, 176}};
  for (const auto& c : texels) {
    gllightcell_t cell{c.value, c.value, c.value, c.lights, c.shadows};
    const std::vector<uint8_t> t = Texel(cell);
    EXPECT_EQ(t[0], c.want) << c.value << " " << c.lights << " " << c.shadows;
    EXPECT_EQ(t[2], c.want);
    EXPECT_EQ(t[3], 128);
  }
}

TEST_F(GLLightmaps, InnerAndOuterRingsAndShadows) {
  Centre();
  glvislight_t l{&white, 0, 0.0625f, 0.0625f, 0.0625f};  // the middle of cell (128, 32, 128)
  glh_SumLightmap(&l, 1, false);
  ASSERT_EQ(glh_NumLightmapBoxes(), 1);
  EXPECT_EQ(Texel(Cell(128, 32, 128)), (std::vector<uint8_t>{255, 255, 255, 128}));
  EXPECT_EQ(Cell(128, 32, 128).lights, 1);
  // About 0.98 units away along x: within the radius of 1 but outside the
  // inner radius (1 / 1.1414 squared).
  EXPECT_EQ(Texel(Cell(136, 32, 128)), (std::vector<uint8_t>{192, 192, 192, 128}));
  EXPECT_EQ(Cell(140, 32, 128).lights, 0);  // beyond the radius
  const gllightbox_t& b = glh_LightmapBox(0);
  EXPECT_EQ(b.x0, 120);
  EXPECT_EQ(b.x1, 136);
  EXPECT_EQ(b.width, 17);

  // A shadow on a floor: at its centre twice, dark.
  glvislight_t s{glh_GetShadowLight(100), 0, 0.0625f, 0.0625f, 0.0625f};
  glh_SumLightmap(&s, 1, false);
  EXPECT_EQ(Cell(128, 32, 128).shadows, 2);
  // With the white light summed before: 1 * 127 on the shadow's base 96.
  EXPECT_EQ(Texel(Cell(128, 32, 128))[0], 223);
  gllightcell_t shadowonly{0, 0, 0, 0, 2};
  EXPECT_EQ(Texel(shadowonly)[0], 96);
}

TEST_F(GLLightmaps, SmallLightsAndTheInclusiveExtent) {
  Centre();
  lightdef_t tiny = white;
  tiny.size = 0.1f;
  glvislight_t l{&tiny, 0, 0.0625f, 0.0625f, 0.0625f};
  glh_SumLightmap(&l, 1, false);
  ASSERT_EQ(glh_NumLightmapBoxes(), 1);
  // Treated as 0.2165125: the box reaches one cell more on either side
  // than 0.1 would (127..129).
  EXPECT_EQ(glh_LightmapBox(0).x0, 126);
  EXPECT_EQ(glh_LightmapBox(0).x1, 130);

  // Exactly on the upper bound of the extent is summed; a little beyond
  // is not.
  const float top = -16 + 255.0f / 8;
  glvislight_t edge{&white, 0, top, 0, 0};
  glh_SumLightmap(&edge, 1, false);
  EXPECT_EQ(glh_NumLightmapBoxes(), 1);
  glvislight_t beyond{&white, 0, top + 0.01f, 0, 0};
  glh_SumLightmap(&beyond, 1, false);
  EXPECT_EQ(glh_NumLightmapBoxes(), 0);
  glvislight_t below{&white, 0, 0, -4.01f, 0};
  glh_SumLightmap(&below, 1, false);
  EXPECT_EQ(glh_NumLightmapBoxes(), 0);

  // A repeated light at the same place is summed once.
  glvislight_t twice[2] = {l, l};
  glh_SumLightmap(twice, 2, false);
  EXPECT_EQ(glh_NumLightmapBoxes(), 1);
}

TEST_F(GLLightmaps, GridFollowsTheCameraAndItsLook) {
  const struct {
    float yaw, pitch;
    float dx, dy, dz;
  } cases[] = {{45, 0, 0, 0, -15},  {45.01f, 0, 15, 0, 0}, {-45, 0, 0, 0, -15}, {135, 30, 15, -3, 0},
               {135.5f, -25, 0, 3, 15}, {225, 0, 0, 0, 15}, {225.5f, 0, -15, 0, 0}, {-60, 24, -15, 0, 0}};
  for (const auto& c : cases) {
    gllightmaporigin[0] = -16, gllightmaporigin[1] = -4, gllightmaporigin[2] = -16;
    glcamera = {};
    glcamera.x = 1, glcamera.y = 0.5f, glcamera.z = -2;
    glcamera.yaw = c.yaw, glcamera.pitch = c.pitch;
    glh_MoveLightmap();
    EXPECT_FLOAT_EQ(gllightmaporigin[0], -15 + c.dx) << c.yaw;
    EXPECT_FLOAT_EQ(gllightmaporigin[1], -3.5f + c.dy) << c.yaw;
    EXPECT_FLOAT_EQ(gllightmaporigin[2], -18 + c.dz) << c.yaw;
  }
}

TEST_F(GLLightmaps, OncePerTicAndOnlyTheChangedBoxes) {
  glh_BeginLightmap();
  // The first update makes the whole texture.
  ASSERT_EQ(rec.uploads.size(), 1u);
  EXPECT_FALSE(rec.uploads[0].sub);
  EXPECT_EQ(rec.uploads[0].width, 256);
  EXPECT_EQ(rec.uploads[0].height, 64);
  EXPECT_EQ(rec.uploads[0].depth, 256);
  glh_EndLightmap();

  // A light near the camera (the grid now starts 15 further in x).
  glh_AddVisibleLight(&white, gllightmaporigin[0] + 16 + 0.0625f, 0.0625f, 0.0625f);
  rec.Clear();
  leveltime = 11;
  glh_UpdateLightmap();
  // The first update had no lights, so only the light's box is sent.
  ASSERT_EQ(rec.uploads.size(), 1u);
  EXPECT_TRUE(rec.uploads[0].sub);
  EXPECT_EQ(rec.uploads[0].width, glh_LightmapBox(0).width);
  EXPECT_EQ(rec.uploads[0].xoffset, glh_LightmapBox(0).x0);

  // The same tic again: nothing.
  rec.Clear();
  glh_UpdateLightmap();
  EXPECT_TRUE(rec.uploads.empty());

  // The next tic: the light's old box reset, its new one sent.
  rec.Clear();
  leveltime = 12;
  glh_UpdateLightmap();
  ASSERT_EQ(rec.uploads.size(), 2u);
  EXPECT_EQ(rec.uploads[0].width, rec.uploads[1].width);
  // Without lights only the last box is reset.
  glh_ClearVisibleLights();
  rec.Clear();
  leveltime = 13;
  glh_UpdateLightmap();
  EXPECT_EQ(rec.uploads.size(), 1u);
  rec.Clear();
  leveltime = 14;
  glh_UpdateLightmap();
  EXPECT_TRUE(rec.uploads.empty());
}

TEST_F(GLLightmaps, BeginSetsUnitOneAndEndRestores) {
  glh_BeginLightmap();
  const auto envs = rec.Calls("TexEnvi");
  ASSERT_EQ(envs.size(), 4u);
  EXPECT_EQ(envs[1]->args[2], 2.0);  // RGB scale 2
  // A grid without lights: the neutral constant in place of the texture,
  // the grid's grey and no alpha of its own.
  EXPECT_TRUE(glh_LightmapNeutral());
  EXPECT_EQ(envs[2]->args[1], double(GL_SOURCE0_RGB));
  EXPECT_EQ(envs[2]->args[2], double(GL_CONSTANT));
  EXPECT_EQ(envs[3]->args[1], double(GL_SOURCE0_ALPHA));
  EXPECT_EQ(envs[3]->args[2], double(GL_CONSTANT));
  const auto colour = rec.Calls("TexEnvfv");
  ASSERT_EQ(colour.size(), 1u);
  EXPECT_EQ(colour[0]->args[1], double(GL_TEXTURE_ENV_COLOR));
  const auto units = rec.Calls("ActiveTextureARB");
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0]->args[0], double(GL_TEXTURE1));
  EXPECT_EQ(units[1]->args[0], double(GL_TEXTURE0));
  EXPECT_EQ(rec.Count("PushMatrix"), 1);
  rec.Clear();
  glh_EndLightmap();
  EXPECT_EQ(rec.Count("PopMatrix"), 1);
  // The end gives unit one its texture as the source again.
  const auto restored = rec.Calls("TexEnvi");
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[0]->args[2], double(GL_TEXTURE));
  EXPECT_EQ(restored[1]->args[2], double(GL_TEXTURE));

  // A light in the grid: the texture itself.
  glh_AddVisibleLight(&white, gllightmaporigin[0] + 16 + 0.0625f, 0.0625f, 0.0625f);
  leveltime++;
  rec.Clear();
  glh_BeginLightmap();
  EXPECT_FALSE(glh_LightmapNeutral());
  const auto lit = rec.Calls("TexEnvi");
  ASSERT_EQ(lit.size(), 4u);
  EXPECT_EQ(lit[2]->args[2], double(GL_TEXTURE));
  EXPECT_EQ(lit[3]->args[2], double(GL_TEXTURE));
  EXPECT_EQ(rec.Count("TexEnvfv"), 0);
  glh_EndLightmap();
}

TEST_F(GLLightmaps, ExportOfADarkGridAndARoundTrip) {
  testsupport::TempDir dir;
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  struct back_t {
    const char* to;
    ~back_t() { [[maybe_unused]] int r = chdir(to); }
  } back{saved};
  {
    PrintCapture capture;
    Cmd_vox_exportlightmap("  ", "");
    EXPECT_EQ(capture.take(), "Please specify the output filename\r\n");
  }
  // Refused: anything that is not a plain file name.
  for (const char* bad : {"../x.txt", "a/b.txt", "a\\b.txt", "..", "/tmp/x"}) {
    PrintCapture capture;
    EXPECT_FALSE(glh_ExportLightmap(bad)) << bad;
    EXPECT_NE(capture.take().find("nothing written"), std::string::npos) << bad;
  }

  glvislight_t none{};
  glh_SumLightmap(&none, 0, false);  // the grid exists, all dark
  const std::string dark = dir.file("dark.txt");
  ASSERT_TRUE(glh_ExportLightmap("dark.txt"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(M_ReadWholeFile(dark, bytes));
  const std::string text(bytes.begin(), bytes.end());
  std::string want = "256\r\n";
  for (int32_t i = 0; i < 65536; i++) want += "skip 256\r\n";
  EXPECT_TRUE(text == want);

  // A coloured light: the cells come back through the PHVOX reader.
  Centre();
  lightdef_t orange;
  orange.color[0] = 0.75f, orange.color[1] = 0.25f;
  orange.size = 0.5f;
  glvislight_t l{&orange, 0, 0.0625f, 0.0625f, 0.0625f};
  glh_SumLightmap(&l, 1, false);
  ASSERT_TRUE(glh_ExportLightmap("lit.txt"));
  ASSERT_TRUE(M_ReadWholeFile(dir.file("lit.txt"), bytes));
  struct sink_t : voxelsink_t {
    int32_t n = 0;
    std::map<std::tuple<int32_t, int32_t, int32_t>, uint32_t> cells;
    void Begin(int32_t N) override { n = N; }
    void Set(int32_t a, int32_t b, int32_t c, uint32_t color) override { cells[{a, b, c}] = color; }
  } sink;
  ASSERT_TRUE(VX_ParsePHVOX("lit.txt", std::string(bytes.begin(), bytes.end()), sink, "test"));
  EXPECT_EQ(sink.n, 256);
  int32_t lit = 0;
  for (int32_t x = 0; x < 256; x++)
    for (int32_t y = 0; y < 64; y++)
      for (int32_t z = 0; z < 256; z++) {
        const gllightcell_t& c = Cell(x, y, z);
        const auto ch = [](float v) { return uint32_t(std::clamp(int32_t(std::nearbyint(v * 256.0)), 0, 255)); };
        const uint32_t want = ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
        const auto it = sink.cells.find({255 - x, 255 - y, z});
        const uint32_t got = it == sink.cells.end() ? 0 : it->second;
        ASSERT_EQ(got, want) << x << " " << y << " " << z;
        if (want) lit++;
      }
  EXPECT_GT(lit, 50);
  EXPECT_EQ(int32_t(sink.cells.size()), lit);

  // A file that cannot be written warns with its name and leaves what is
  // there as it was.
  dir.mkdir("busy.txt");
  dir.write("busy.txt/keep", "x");
  {
    PrintCapture capture;
    EXPECT_FALSE(glh_ExportLightmap("busy.txt"));
    EXPECT_NE(capture.take().find("busy.txt"), std::string::npos);
  }
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("busy.txt/keep")), "x");
}

TEST_F(GLLightmaps, ThreadedSumEqualsTheSerialOneByteForByte) {
  MT_Init();
  Centre();
  std::vector<lightdef_t> defs(40);
  std::vector<glvislight_t> lights;
  for (int32_t i = 0; i < 40; i++) {
    lightdef_t& d = defs[size_t(i)];
    d.color[0] = 0.1f * float(i % 7), d.color[1] = 0.3f, d.color[2] = 1.0f / float(i + 1);
    d.size = 0.3f + 0.05f * float(i);
    lights.push_back({&d, 0, float(i % 9) * 0.7f - 3, float(i % 4) * 0.3f - 0.5f, float(i % 5) * 0.9f - 2});
  }
  lights.push_back({glh_GetShadowLight(64), 0, 0, 0, 0});
  glh_SumLightmap(lights.data(), int32_t(lights.size()), false);
  std::vector<gllightcell_t> serial(gllightgrid, gllightgrid + LIGHTMAPX * LIGHTMAPY * LIGHTMAPZ);
  std::fill(gllightgrid, gllightgrid + LIGHTMAPX * LIGHTMAPY * LIGHTMAPZ, gllightcell_t{});
  glh_SumLightmap(lights.data(), int32_t(lights.size()), true);
  EXPECT_EQ(std::memcmp(serial.data(), gllightgrid, serial.size() * sizeof(gllightcell_t)), 0);
  MT_ShutDown();
}

}  // namespace
