// Models and voxels in the OpenGL program: a pack maps a thing's state to an
// MD2 model (MODELDEF) or its sprite to a KVX model (VOXELDEF); seen from
// the player start the model stands where the sprite stood, and with
// gl_drawmodels or gl_drawvoxels off the sprite is back. The voxel model
// covers the place where the software program draws the same voxel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/frames.h"
#include "support/maps.h"
#include "support/models.h"
#include "support/packs.h"
#include "support/tempdir.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

using pixel_t = std::array<uint8_t, 3>;

// The coded thing (type 3200, sprite CODS: a 32 x 64 picture of one purple
// colour) 128 units ahead of the player start at (64, 128), looking east
// along the left room; both rooms at full light.
void WriteLevel(const TempDir& d) {
  WadBuilder wad;
  AddCodedProgramLumps(wad);
  wad.lump("ACTORDEF", "ACTOR CodedThing 3200\r\n{\r\n  States\r\n  {\r\n  Spawn:\r\n    CODS A -1\r\n    Stop\r\n"
                       "  }\r\n}\r\n");
  MapSector lit;
  lit.light = 255;
  MapBuilder map = Coded(TwoRooms(lit, lit));
  map.thing(64, 128, 1, 0);
  map.thing(192, 128, 3200, 0);
  map.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
}

// A box 32 units wide and deep and 48 high standing on its origin: eight
// corners, twelve triangles, one frame.
std::string BoxMd2() {
  Md2Spec m;
  m.texcoords = {{0, 0}};
  Md2Frame f;
  f.name = "STAND01";
  for (int i = 0; i < 8; i++) f.verts.push_back({uint8_t(i & 1 ? 255 : 0), uint8_t(i & 2 ? 255 : 0), uint8_t(i & 4 ? 255 : 0)});
  f.scale[0] = f.scale[1] = 32.0f / 255, f.scale[2] = 48.0f / 255;
  f.translate[0] = f.translate[1] = -16;
  m.frames.push_back(f);
  const int16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : faces) {
    m.triangles.push_back({q[0], q[1], q[2], 0, 0, 0});
    m.triangles.push_back({q[0], q[2], q[3], 0, 0, 0});
  }
  return Md2File(m);
}

// The KVX palette: entry 5 the cube's colour (red 200, blue 170), entry 255
// white (so that the palette is taken unscaled).
std::string CubePalette() {
  std::string p(768, '\0');
  p[15] = char(0xC8), p[16] = 0, p[17] = char(0xAA);
  p[765] = p[766] = p[767] = char(255);
  return p;
}

// An 8-voxel cube at scale 4, 32 units on a side, its pivot (8.8 fixed
// point) in the middle of its bottom face.
std::string CubeKvx() {
  std::vector<voxel_t> cells;
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 8; y++)
      for (int z = 0; z < 8; z++) cells.push_back({x, y, z, 5});
  return KvxFile(8, 8, 8, 4 * 256, 4 * 256, 8 * 256, cells, CubePalette());
}

struct shot_t {
  e2e::programrun_t run;
  e2e::rgbimage_t image;
};

// The last frame of a run some tics into the level (every frame is saved),
// at 320 x 200 with the whole screen for the view.
shot_t Shoot(const std::string& program, const std::string& pack, const std::string& settings,
             const std::string& commands = "") {
  TempDir d;
  WriteLevel(d);
  std::filesystem::create_directories(d.file("vox"));
  std::filesystem::copy_file(pack, d.file("vox/models.pk3"));
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=2\r\nscreenblocks=13\r\ndisplaydiskbusyicon=0\r\n" +
                            settings);
  std::string args = "-warp 1 1 -nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot -pakfile vox/";
  if (!commands.empty()) {
    d.write("scene.con", commands);
    args += " -con scene.con";
  }
  const std::string env = "ZORV_TEST_EXIT_TIC=20";
  shot_t s;
  s.run = program == "GLZorv3D" ? e2e::RunGLUnderXvfb(d, "-windowed " + args, env) : e2e::RunProgramIn(d, args, env);
  const std::vector<std::string> files = e2e::ScreenshotFiles(d);
  if (!files.empty()) s.image = e2e::ReadScreenshot(files.back());
  return s;
}

// The sprite's purple (blue a little above red) and the cube's (blue well
// below red), whatever the light makes of their brightness.
bool IsSprite(const pixel_t& p) {
  const int r = p[0], g = p[1], b = p[2];
  return r > 60 && g * 4 < r && b * 100 >= r * 95 && b * 100 <= r * 120;
}
bool IsCube(const pixel_t& p) {
  const int r = p[0], g = p[1], b = p[2];
  return r > 60 && g * 4 < r && b * 100 >= r * 70 && b * 100 <= r * 92;
}

// Where the sprite stands: the eye 41 units over the floor, 160 pixels a
// unit at distance 1, the 32 x 64 picture 128 units away covers columns
// 140..180 and rows 70..150 about; the points lie well inside.
const std::array<int, 3> spritecolumns = {150, 160, 170};
const std::array<int, 3> spriterows = {110, 125, 140};

int Count(const e2e::rgbimage_t& img, bool (*kind)(const pixel_t&)) {
  return int(std::count_if(img.begin(), img.end(), kind));
}

class GLModelsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveXvfb()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed (scripts/install-deps.sh installs them)";
  }
  TempDir packs;
};

TEST_F(GLModelsRun, AnMd2ModelStandsInPlaceOfItsThingsSprite) {
  ZipBuilder z;
  z.stored("box.md2", BoxMd2()).stored("MODELDEF.txt", "STATE S_CODEDTHING0 MODEL box.md2 FRAME 0\n");
  const std::string pack = z.save(packs, "models.pk3");
  const shot_t model = Shoot("GLZorv3D", pack, "", "modelmapping\r\n");
  ASSERT_EQ(model.run.code, 0) << model.run.out << model.run.err;
  ASSERT_EQ(model.image.size(), 64000u) << model.run.out;
  const shot_t sprite = Shoot("GLZorv3D", pack, "gl_drawmodels=0\r\n");
  ASSERT_EQ(sprite.run.code, 0) << sprite.run.out << sprite.run.err;
  ASSERT_EQ(sprite.image.size(), 64000u) << sprite.run.out;
  EXPECT_TRUE(e2e::LinesInOrder(model.run.lines, {"SC_ParseModelDefinitions: Parsing MODELDEF lumps.",
                                                   "CODEDTHING -> model mapped", "R_ShutDownOpenGL", "Halt(0)"}))
      << model.run.out;
  EXPECT_EQ(model.run.out.find("Can not load"), std::string::npos) << model.run.out;

  // The sprite shows with models off; the model (untextured, in the light's
  // grey) covers the same place with them on.
  for (int y : spriterows)
    for (int x : spritecolumns) {
      const size_t at = size_t(y * 320 + x);
      EXPECT_TRUE(IsSprite(sprite.image[at])) << x << "," << y;
      EXPECT_FALSE(IsSprite(model.image[at])) << x << "," << y;
      const pixel_t& p = model.image[at];
      EXPECT_GT(p[0] + p[1] + p[2], 120) << x << "," << y << ": not the model's grey";
    }
  EXPECT_EQ(Count(model.image, IsSprite), 0);
  EXPECT_GT(Count(sprite.image, IsSprite), 1500);
  // Away from the thing the two pictures agree.
  for (int y : {20, 60, 180})
    for (int x : {20, 100, 300}) {
      const pixel_t &a = model.image[size_t(y * 320 + x)], &b = sprite.image[size_t(y * 320 + x)];
      for (int c = 0; c < 3; c++) EXPECT_NEAR(a[size_t(c)], b[size_t(c)], 24) << x << "," << y;
    }
}

TEST_F(GLModelsRun, AKvxVoxelStandsWhereTheSoftwareProgramDrawsIt) {
  ZipBuilder z;
  z.stored("voxels/CUBE.KVX", CubeKvx()).stored("VOXELDEF", "VOXELDEF cube.kvx SCALE 4 REPLACE SPRITE CODS\n");
  const std::string pack = z.save(packs, "voxels.pk3");
  const shot_t voxel = Shoot("GLZorv3D", pack, "");
  ASSERT_EQ(voxel.run.code, 0) << voxel.run.out << voxel.run.err;
  ASSERT_EQ(voxel.image.size(), 64000u) << voxel.run.out;
  const shot_t sprite = Shoot("GLZorv3D", pack, "gl_drawvoxels=0\r\n");
  ASSERT_EQ(sprite.run.code, 0) << sprite.run.out << sprite.run.err;
  ASSERT_EQ(sprite.image.size(), 64000u) << sprite.run.out;
  const shot_t soft = Shoot("Zorv3D", pack, "");
  ASSERT_EQ(soft.run.code, 0) << soft.run.out << soft.run.err;
  ASSERT_EQ(soft.image.size(), 64000u) << soft.run.out;
  EXPECT_TRUE(e2e::LinesInOrder(voxel.run.lines, {"  Found external voxel CUBE.KVX", "R_ShutDownOpenGL", "Halt(0)"}))
      << voxel.run.out;
  EXPECT_EQ(voxel.run.out.find("Can not load voxel"), std::string::npos) << voxel.run.out;

  for (int y : {125, 140})
    for (int x : spritecolumns) {
      const size_t at = size_t(y * 320 + x);
      EXPECT_TRUE(IsSprite(sprite.image[at])) << x << "," << y;
      EXPECT_TRUE(IsCube(voxel.image[at])) << x << "," << y;
    }
  EXPECT_EQ(Count(voxel.image, IsSprite), 0);
  EXPECT_EQ(Count(sprite.image, IsCube), 0);
  // The cube of both programs covers about the same pixels: most of each
  // picture's cube lies inside the other's.
  int both = 0;
  for (size_t i = 0; i < 64000; i++) both += IsCube(voxel.image[i]) && IsCube(soft.image[i]);
  const int gl = Count(voxel.image, IsCube), sw = Count(soft.image, IsCube);
  EXPECT_GT(sw, 800) << soft.run.out;
  EXPECT_GT(gl, 800);
  EXPECT_GT(both * 10, gl * 7) << gl << " " << sw;
  EXPECT_GT(both * 10, sw * 7) << gl << " " << sw;
}

}  // namespace
