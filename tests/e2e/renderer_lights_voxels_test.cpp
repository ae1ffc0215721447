// Voxel models and dynamic lights in the real program: a pack with a cube
// model replacing the coded thing's sprite and a light bound to its state,
// seen from the player start through a screenshot taken by a console file;
// and the light-boost command's range.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/frames.h"
#include "support/images.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"
#include "support/voxels.h"

namespace {

using namespace testsupport;

struct lightrun_t {
  e2e::programrun_t run;
  std::vector<uint32_t> shot;
};

// The cube's colour: coded palette index 40, a thing colour of blue 170.
constexpr uint32_t CUBECOLOR = 0xC800AAu;

// The KVX palette: entry 5 the cube's colour, entry 255 white (so that the
// palette is taken unscaled).
std::string CubePalette() {
  std::string p(768, '\0');
  p[15] = char(0xC8), p[16] = 0, p[17] = char(0xAA);
  p[765] = p[766] = p[767] = char(255);
  return p;
}

// The player at (64, 128) looks east along the left room; the coded thing
// (type 3200) stands 128 units ahead (or at thingx). Its sprite is replaced by an 8-voxel
// cube at scale 4 (32 units); a red light of size 64 on its state.
lightrun_t RunScene(const std::string& con, const std::string& settings = "detaillevel=2\r\n", int thingx = 192,
                    const std::string& flags = "") {
  TempDir d;
  WadBuilder wad;
  AddCodedProgramLumps(wad);
  wad.lump("ACTORDEF", "ACTOR CodedThing 3200\r\n{\r\n" + flags +
                          "  States\r\n  {\r\n  Spawn:\r\n    CODS A -1\r\n    Stop\r\n  }\r\n}\r\n");
  MapBuilder map = Coded(TwoRooms({}, {}));
  map.thing(64, 128, 1, 0);
  map.thing(int16_t(thingx), 128, 3200, 0);
  map.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
  std::vector<voxel_t> cells;
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 8; y++)
      for (int z = 0; z < 8; z++) cells.push_back({x, y, z, 5});
  ZipBuilder z;
  z.stored("voxels/CUBE.KVX", KvxFile(8, 8, 8, 4, 4, 8, cells, CubePalette()))
      .stored("VOXELDEF", "VOXELDEF cube.kvx SCALE 4 REPLACE SPRITE CODS\n")
      .stored("LIGHTDEF", "pointlight REDLAMP\n{\n  color 1.0 0.0 0.0\n  size 64\n  offset 0 48 0\n}\n"
                          "object CodedThing\n{\n  frame CODSA { light REDLAMP }\n}\n");
  z.save(d, "vox/lights.pk3");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\n" + settings + "screenblocks=13\r\ndisplaydiskbusyicon=0\r\n");
  d.write("scene.con", con);
  lightrun_t r;
  r.run = e2e::RunProgramIn(d, "-warp 1 1 -nosound -nomusic -nointro -geom 320x200 -pakfile vox/ -con scene.con",
                            "ZORV_TEST_INPUT_EVENT=8 ZORV_TEST_EXIT_TIC=12");
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  int width = 0, height = 0;
  if (!shots.empty()) r.shot = ReadPngColors(shots.back(), width, height);
  return r;
}

bool IsCube(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  return r > 180 && g < 40 && b > 150 && b < 190;
}

TEST(RendererLightsVoxels, TheModelDrawsWhereItProjects) {
  const lightrun_t r = RunScene("screenshot\r\n");
  ASSERT_EQ(r.run.code, 0) << r.run.out << r.run.err;
  ASSERT_EQ(r.shot.size(), 64000u) << r.run.out;
  EXPECT_TRUE(e2e::LinesInOrder(r.run.lines, {"R_InitVoxels", "  Found external voxel CUBE.KVX", "R_InitDynamicLights",
                                              "R_ShutDown: Shut down Rendering Engine.", "R_ShutDownLightBoost",
                                              "R_ShutDownLightTexture", "R_VoxelsDone", "R_DynamicLightsDone"}))
      << r.run.out;
  for (const std::string& l : r.run.lines) EXPECT_EQ(l.find("SC_ParceDynamicLight"), std::string::npos) << l;
  // The eye 41 units over the floor, centre row 100, 160 pixels per unit
  // at distance 1: the cube (0..32 high, 112..144 units away, 16 to either
  // side) covers rows 110..158 and columns 138..182 about; its middle is
  // the model's colour, the wall and floor beside and above it are not.
  const auto at = [&](int x, int y) { return r.shot[size_t(y * 320 + x)]; };
  for (int y : {120, 135, 150})
    for (int x : {145, 160, 175}) EXPECT_TRUE(IsCube(at(x, y))) << x << "," << y << " " << std::hex << at(x, y);
  for (int y : {60, 100, 170})
    for (int x : {60, 160, 260}) EXPECT_FALSE(IsCube(at(x, y))) << x << "," << y << " " << std::hex << at(x, y);
  for (int y : {120, 150}) {
    EXPECT_FALSE(IsCube(at(100, y))) << y;
    EXPECT_FALSE(IsCube(at(220, y))) << y;
  }
}

TEST(RendererLightsVoxels, LightBoostFactorKeepsItsRange) {
  const lightrun_t r = RunScene("lightboostfactor 2000\r\nlightboostfactor 100\r\nlightboostfactor 10\r\n");
  ASSERT_EQ(r.run.code, 0) << r.run.out << r.run.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.run.lines, {"Please specify a value in range [16..1024]",
                                              "Current setting: lightboostfactor = 192",
                                              "Current setting: lightboostfactor = 100",
                                              "Please specify a value in range [16..1024]",
                                              "Current setting: lightboostfactor = 100"}))
      << r.run.out;
}

// The thing near the far wall (x 512, 448 units from the eye): its light,
// 48 units up and 64 in size, lights a disc of the wall about row 97 and
// column 160, some 20 pixels across, around the model standing in front.
TEST(RendererLightsVoxels, TheBoundLightLightsTheWallBehindTheModel) {
  for (const char* detail : {"detaillevel=2\r\n", "detaillevel=3\r\n"}) {
    const lightrun_t lit = RunScene("screenshot\r\n", detail, 480);
    const lightrun_t dark = RunScene("screenshot\r\n", std::string(detail) + "r_uselightmaps=0\r\n", 480);
    ASSERT_EQ(lit.run.code, 0) << lit.run.out << lit.run.err;
    ASSERT_EQ(lit.shot.size(), 64000u) << lit.run.out;
    ASSERT_EQ(dark.shot.size(), 64000u) << dark.run.out;
    const auto red = [](const lightrun_t& r, int x, int y) { return int(r.shot[size_t(y * 320 + x)] >> 16 & 255); };
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{160, 90}, {150, 96}, {170, 96}, {160, 84}})
      EXPECT_EQ(int(ColorKind(lit.shot[size_t(y * 320 + x)])), int(texelkind_t::wall)) << detail << x << "," << y;
    // The disc's middle turns redder on average (the 8-bit colours go
    // through the colour cube, so single pixels may round either way).
    int gain = 0, pixels = 0;
    for (int y = 86; y <= 104; y++)
      for (int x = 150; x <= 170; x++, pixels++) gain += red(lit, x, y) - red(dark, x, y);
    EXPECT_GT(gain, 8 * pixels) << detail;
    if (detail[12] == '3') {
      for (const auto& [x, y] : std::vector<std::pair<int, int>>{{160, 90}, {150, 96}, {170, 96}, {160, 84}})
        EXPECT_GT(red(lit, x, y), red(dark, x, y) + 8) << detail << x << "," << y;
    }
    // Away from the disc the wall is as it was.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 90}, {220, 90}, {160, 74}})
      EXPECT_EQ(lit.shot[size_t(y * 320 + x)], dark.shot[size_t(y * 320 + x)]) << detail << x << "," << y;
    // The model stands in front of the light's centre (its 8-bit colour
    // unlit).
    if (detail[12] == '2') {
      EXPECT_TRUE(IsCube(dark.shot[size_t(110 * 320 + 160)])) << std::hex << dark.shot[size_t(110 * 320 + 160)];
    }
  }
}

// A red-glowing thing at the 32-bit level draws its halo before itself:
// the far wall above and beside the model turns redder, the model and the
// wall beyond the halo's reach stay as they were.
TEST(RendererLightsVoxels, AGlowingThingHasARedHaloIn32Bit) {
  const std::string base = "detaillevel=3\r\nr_uselightmaps=0\r\nlightboostfactor=1024\r\n";
  const lightrun_t glow = RunScene("screenshot\r\n", base + "uselightboost=1\r\n", 192, "  +MF_EX_REDLIGHT\r\n");
  const lightrun_t plain = RunScene("screenshot\r\n", base + "uselightboost=0\r\n", 192, "  +MF_EX_REDLIGHT\r\n");
  ASSERT_EQ(glow.run.code, 0) << glow.run.out << glow.run.err;
  ASSERT_EQ(glow.shot.size(), 64000u) << glow.run.out;
  ASSERT_EQ(plain.shot.size(), 64000u) << plain.run.out;
  const auto at = [](const lightrun_t& r, int x, int y) { return r.shot[size_t(y * 320 + x)]; };
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{130, 80}, {190, 80}, {160, 76}}) {
    EXPECT_GT(int(at(glow, x, y) >> 16 & 255), int(at(plain, x, y) >> 16 & 255) + 8) << x << "," << y;
    EXPECT_EQ(at(glow, x, y) & 0xFFFF, at(plain, x, y) & 0xFFFF) << x << "," << y;  // red only
  }
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{60, 90}, {260, 90}})
    EXPECT_EQ(at(glow, x, y), at(plain, x, y)) << x << "," << y;
}

}  // namespace
