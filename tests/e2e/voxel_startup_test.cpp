// Voxel models and voxel sprites at the start-up of the real program: a
// folder pack with one file of every voxel kind and a VOXELDEF, the state
// links listed by the console, and the generated sprite WAD.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "e2e/e2e_run.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

using voxrun_t = e2e::programrun_t;

// Without the intro, which would take the input seam's event.
voxrun_t RunZorv3D(const TempDir& dir, const std::string& args) {
  return e2e::RunProgramIn(dir, "-nointro " + args, "ZORV_TEST_INPUT_EVENT=1");
}

const auto InOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  return e2e::LinesInOrder(lines, want);
};

std::vector<voxel_t> Block(int n, uint8_t index) {
  std::vector<voxel_t> v;
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++) v.push_back({x, y, z, index});
  return v;
}

// The data WAD (grey palette) and a folder of packs whose pack holds a model
// of every kind, a voxel named after a sprite frame and the definitions. The
// other names are no sprite frames (four letters, or six not ending in 0).
void MakeVoxelData(const TempDir& d, bool withsprite = true) {
  AddRendererLumps(WadBuilder().lump("PLAYPAL", GreyPalette())).lump("E1M1", "").save(d, "base.wad");
  ZipBuilder z;
  z.stored("voxels/CUBE.KVX", KvxFile(2, 2, 2, 0, 0, 0, Block(2, 100)))
      .deflated("voxels/BARREL.VOX", VoxFile(3, 3, 3, Block(3, 120)))
      .stored("models/BALL.PHVOX", PhvoxText(4, [](int a, int, int c) { return a < 2 && c < 2 ? 0x00808080u : 0u; }))
      .stored("models/MESH.PHMESH", PhmeshFile(4, {{0, 0, 0, 0x000000FFu}, {3, 3, 3, 0x0000FF00u}}))
      .stored("VOXELDEF",
              "VOXELDEF cube.kvx REPLACE SPRITE DOGS\n"
              "VOXELDEF barrel.vox\n"
              "VOXELDEF ball.phvox\n"
              "VOXELDEF mesh.phmesh\n");
  if (withsprite) z.stored("sprites/BOSSB.VOX", VoxFile(2, 2, 2, Block(2, 200)));
  z.save(d, "vox/voxels.pk3");
  d.write("check.con", "voxelmapping\r\nlumpsize BOSSB0\r\ndir DATA/TMP/*.wad\r\n");
}

// The generated WAD's name from the line that loads it.
std::string SpriteWadName(const voxrun_t& r) {
  const std::string head = "W_RuntimeLoad(): adding ";
  for (const std::string& l : r.lines) {
    const size_t at = l.find("voxelsprite_");
    if (l.rfind(head, 0) == 0 && at != std::string::npos && l.size() > at + 16 &&
        l.compare(l.size() - 4, 4, ".wad") == 0)
      return l.substr(head.size());
  }
  return {};
}

}  // namespace

TEST(VoxelStartup, ModelsDefinitionsAndSpritesOfAFolderPack) {
  TempDir d;
  MakeVoxelData(d);
  const voxrun_t r = RunZorv3D(d, "base.wad -pakfile vox/ -con check.con");
  ASSERT_EQ(r.code, 0) << r.out;
  // BOSSB0 is the 2 x 2 picture of BOSSB.VOX: an 8-byte header, two column
  // offsets and two columns of one 2-pixel post each.
  EXPECT_TRUE(InOrder(r.lines, {"R_Init: Init Rendering Engine.", "R_InitData", "W_RuntimeLoad(): adding ",
                                "R_InitVoxels", "SC_ParseVoxelDefinitions: Parsing VOXELDEF lumps.",
                                "  Found external voxel CUBE.KVX", "  Found external voxel BARREL.VOX",
                                "  Found external voxel BALL.PHVOX", "  Found external voxel MESH.PHMESH",
                                "C_Init: Initializing console.", " Running command file: ", "Lump BOSSB0 size = 0KB (32 bytes)",
                                "R_ShutDown: Shut down Rendering Engine.", "R_FreeMemory", "R_VoxelsDone",
                                "Halt(0)"}))
      << r.out;
  // Damaged models would have warned instead.
  for (const std::string& l : r.lines)
    if (l.rfind("I_Warning", 0) == 0) {
      EXPECT_EQ(l.find("VOX"), std::string::npos) << l;
      EXPECT_EQ(l.find("MESH"), std::string::npos) << l;
    }

  // The console lists every thing kind; only the dog spawns with the
  // replaced sprite.
  int mapped = 0, unmapped = 0;
  for (const std::string& l : r.lines) {
    if (l.find(" -> voxel unmapped") != std::string::npos) unmapped++;
    if (l.find(" -> voxel mapped") != std::string::npos) mapped++;
  }
  EXPECT_EQ(mapped, 1) << r.out;
  EXPECT_GE(unmapped, 1) << r.out;
  EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), "DOG -> voxel mapped"), r.lines.end()) << r.out;

  // The sprite WAD is named after its contents, lies in DATA/TMP while the
  // program runs and is gone after it.
  const std::string wad = SpriteWadName(r);
  ASSERT_FALSE(wad.empty()) << r.out;
  const std::string base = wad.substr(wad.find_last_of("\\/") + 1);
  EXPECT_NE(std::find(r.lines.begin(), r.lines.end(), base), r.lines.end()) << "not listed in DATA/TMP:\n" << r.out;
  EXPECT_FALSE(FileExists(d.file("DATA/TMP/" + base)));

  // A second run writes the same WAD under the same name.
  const voxrun_t again = RunZorv3D(d, "base.wad -pakfile vox/ -con check.con");
  ASSERT_EQ(again.code, 0) << again.out;
  EXPECT_EQ(SpriteWadName(again), wad);
}

TEST(VoxelStartup, NoSpriteWadWithoutVoxelsNamedAfterFrames) {
  TempDir d;
  MakeVoxelData(d, false);
  const voxrun_t r = RunZorv3D(d, "base.wad -pakfile vox/ -con check.con");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(SpriteWadName(r).empty()) << r.out;
  EXPECT_TRUE(InOrder(r.lines, {"R_InitVoxels", "  Found external voxel CUBE.KVX", "Lump BOSSB0 does not exist"}))
      << r.out;
}

// The OpenGL program keeps its own renderer start-up: no software steps.
TEST(VoxelStartup, TheOpenGLProgramPassesOverTheSoftwareSteps) {
  TempDir d;
  MakeVoxelData(d);
  e2e::PlaceProgram(d.path(), "GLZorv3D");
  const std::string cmd = "cd '" + d.path() +
                          "' && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=1 timeout -s KILL 300 ./GLZorv3D "
                          "base.wad -pakfile vox/ >gl.out 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(d.file("gl.out"));
  const std::string out = ReadFileBytes(d.file("gl.out"));
  EXPECT_EQ(out.find("R_InitVoxels"), std::string::npos) << out;
  // Its own renderer shuts down instead.
  EXPECT_NE(out.find("R_ShutDown: Shut down Rendering Engine."), std::string::npos) << out;
}
