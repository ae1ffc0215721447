#include "resources/vx_voxelsprites.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "Base/m_defaults.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/tempdir.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

// Rows drawn in one column of a picture, reading posts with the relative
// top-delta rule of tall pictures.
std::set<int> DrawnRows(const std::string& pic, int column) {
  std::set<int> rows;
  auto u32 = [&](size_t p) {
    return uint32_t(uint8_t(pic[p])) | uint32_t(uint8_t(pic[p + 1])) << 8 | uint32_t(uint8_t(pic[p + 2])) << 16 |
           uint32_t(uint8_t(pic[p + 3])) << 24;
  };
  size_t p = u32(8 + 4 * size_t(column));
  int prev = -1, row = 0;
  while (p < pic.size() && uint8_t(pic[p]) != 255) {
    const int delta = uint8_t(pic[p]), len = uint8_t(pic[p + 1]);
    row = delta > prev ? delta : row + delta;
    prev = delta;
    for (int i = 0; i < len; i++) rows.insert(row + i);
    p += size_t(len) + 4;
  }
  return rows;
}

class VoxelSpriteTest : public testing::Test {
 protected:
  void TearDown() override {
    r_generatespritesfromvoxels = true;
    env.Stop();
    // The generated WADs, named in the directory's lines.
    const std::string tag = "adding DATA\\TMP\\";
    for (size_t p = cap.text.find(tag); p != std::string::npos; p = cap.text.find(tag, p + 1)) {
      std::string f = cap.text.substr(p + 7, cap.text.find(".wad", p) + 4 - (p + 7));
      std::replace(f.begin(), f.end(), '\\', '/');
      std::remove(f.c_str());
    }
  }
  // Runs the conversion over a pack of the files; the generated WAD's name.
  std::string Run(const std::vector<std::pair<std::string, std::string>>& files, const LumpList& lumps = {}) {
    ZipBuilder z;
    for (const auto& f : files) z.stored(f.first, f.second);
    env.Start({z.save(dir, "pack" + std::to_string(++packs) + ".pk3")}, lumps);
    const int32_t before = W_NumLumps();
    VX_VoxelsToSprites();
    return W_NumLumps() == before ? "" : "loaded";
  }
  std::string Lump(const char* name) {
    const int32_t l = W_CheckNumForName(name);
    if (l < 0) return "<none>";
    std::string s(size_t(W_LumpLength(l)), '\0');
    W_ReadLump(l, s.data());
    return s;
  }
  PrintCapture cap;
  TempDir dir;
  VoxelEnv env{dir};
  int packs = 0;
};

TEST_F(VoxelSpriteTest, SpriteFrameFilesBecomeSpriteLumps) {
  const std::string vox = VoxFile(33, 1, 1, {{0, 0, 0, 200}, {32, 0, 0, 100}});
  ASSERT_EQ(Run({{"BOSSB.VOX", vox}, {"voxels/TROOA1.KVX", vox}, {"voxels/TROOA0.KVX", vox}, {"voxels/IMPPA", vox}},
                {{"S_START", ""}, {"TROOA1", "x"}, {"S_END", ""}}),
            "loaded");
  // BOSSB.VOX gives BOSSB0; TROOA1 is no candidate and TROOA0 has a lump
  // already; a file without extension in VOXELS is read as KVX and fails.
  EXPECT_EQ(W_CheckNumForName("TROOA0"), -1);
  EXPECT_EQ(Lump("IMPPA0"), VX_PlaceholderPicture());
  const std::string pic = Lump("BOSSB0");
  ASSERT_GT(pic.size(), 8u);
  // 33 is raised to 34: 34 x 34, left offset 17, top offset 34.
  EXPECT_EQ(uint8_t(pic[0]) | uint8_t(pic[1]) << 8, 34);
  EXPECT_EQ(uint8_t(pic[2]) | uint8_t(pic[3]) << 8, 34);
  EXPECT_EQ(uint8_t(pic[4]) | uint8_t(pic[5]) << 8, 17);
  EXPECT_EQ(uint8_t(pic[6]) | uint8_t(pic[7]) << 8, 34);
  // Voxel (0, 0, 0) sits at column 0, row 0 (z + 16), the other at column 32.
  EXPECT_EQ(DrawnRows(pic, 0), (std::set<int>{16}));
  EXPECT_EQ(DrawnRows(pic, 32), (std::set<int>{16}));
  EXPECT_TRUE(DrawnRows(pic, 1).empty());
  const int32_t lump = W_CheckNumForName("BOSSB0");
  EXPECT_NE(lumpinfo[lump].flags & NS_SPRITES, 0u);
}

TEST_F(VoxelSpriteTest, TheWadNameFollowsItsBytes) {
  const std::string vox = VoxFile(2, 2, 2, {{1, 1, 1, 50}});
  std::string first, second;
  for (std::string* name : {&first, &second}) {
    Run({{"voxels/SPIKA0.VOX", vox}});
    const int32_t l = W_CheckNumForName("SPIKA0");
    ASSERT_GE(l, 0);
    // The name of the file the lump came from, as the directory printed it.
    const size_t at = cap.text.rfind("voxelsprite_");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(cap.text.rfind("DATA\\TMP\\voxelsprite_"), std::string::npos) << cap.text;
    *name = cap.text.substr(at, cap.text.find(".wad", at) - at);
  }
  EXPECT_EQ(first, second);
  // Letters and digits of the digest stay, other bytes become hexadecimal.
  EXPECT_GE(first.size(), std::string("voxelsprite_").size() + 20);
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 12), std::string::npos) << first;
}

TEST_F(VoxelSpriteTest, PlaceholderWhenGenerationIsOff) {
  r_generatespritesfromvoxels = false;
  Run({{"voxels/SPIKA0.VOX", VoxFile(2, 2, 2, {{1, 1, 1, 50}})}});
  const std::string p = Lump("SPIKA0");
  EXPECT_EQ(p, VX_PlaceholderPicture());
  EXPECT_EQ(p.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_NE(p.find("grAb"), std::string::npos);
}

TEST_F(VoxelSpriteTest, EveryRowOfATallColumnDraws) {
  std::vector<voxel_t> column;
  for (int z = 0; z < 256; z++) column.push_back({0, 0, z, uint8_t(1 + z % 200)});
  Run({{"voxels/TALLA0.VOX", VoxFile(1, 1, 256, column)}});
  const std::string pic = Lump("TALLA0");
  ASSERT_GT(pic.size(), 8u);
  std::set<int> all;
  for (int r = 0; r < 256; r++) all.insert(r);
  EXPECT_EQ(DrawnRows(pic, 127), all);
}

TEST_F(VoxelSpriteTest, NothingToConvertWritesNoWad) {
  EXPECT_EQ(Run({{"voxels/LONGNAME.VOX", VoxFile(1, 1, 1, {})}}), "");
  EXPECT_EQ(cap.text.find("voxelsprite_"), std::string::npos);
}

}  // namespace
