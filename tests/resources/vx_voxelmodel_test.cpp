#include "resources/vx_voxelmodel.h"

#include <gtest/gtest.h>

#include <memory>

#include "Base/m_defaults.h"
#include "renderer/r_voxels.h"
#include "support/capture.h"
#include "support/tempdir.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

class VoxelModelTest : public testing::Test {
 protected:
  void SetUp() override { usemultithread = false; }
  // Loads the model from a pack holding the files.
  std::unique_ptr<TVoxelModel> Load(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                                    const LumpList& lumps = {}) {
    ZipBuilder z;
    for (const auto& f : files) z.stored(f.first, f.second);
    env.Start({z.save(dir, "pack" + std::to_string(++packs) + ".pk3")}, lumps);
    return std::make_unique<TVoxelModel>(name, 0, FRACUNIT, 0);
  }
  int Cells(const voxelmodel_t* m) {
    int n = 0;
    for (int32_t i = 0; i < m->mips[0].numcolumns; i++)
      for (const voxelslab_t* s = m->mips[0].columns[i]; s; s = s->next) n += s->length;
    return n;
  }
  PrintCapture cap;
  TempDir dir;
  VoxelEnv env{dir};
  int packs = 0;
};

TEST_F(VoxelModelTest, EveryKindGivesOneFrame) {
  struct row {
    const char* name;
    std::string data;
    int32_t extent;
    int cells;
  };
  // A 3 x 3 x 3 solid block loses its centre; a lone voxel keeps itself.
  std::vector<voxel_t> block;
  for (int x = 0; x < 3; x++)
    for (int y = 0; y < 3; y++)
      for (int z = 0; z < 3; z++) block.push_back({x, y, z, 100});
  const row rows[] = {
      {"BLOCK.KVX", KvxFile(3, 3, 3, 384, 384, 768, block), 3 * FRACUNIT, 26},
      {"BLOCK.VOX", VoxFile(3, 3, 3, block), 2 * FRACUNIT, 26},
      {"DOT.PHMESH", PhmeshFile(5, {{4, 0, 4, 0x00FF0000}}), 4 * FRACUNIT, 1},
      {"CUBE.PHVOX", PhvoxText(4, [](int, int, int) { return 0x00202020u; }), 4 * FRACUNIT, 56},
  };
  for (const row& r : rows) {
    auto m = Load(r.name, {{std::string("voxels/") + r.name, r.data}});
    EXPECT_NE(cap.text.find(std::string("  Found external voxel ") + r.name + "\r\n"), std::string::npos);
    ASSERT_EQ(m->FrameCount(), 1) << r.name;
    EXPECT_EQ(m->kind, 1);
    EXPECT_EQ(m->extent, r.extent) << r.name;
    EXPECT_EQ(Cells(m->Frame(0)), r.cells) << r.name;
  }
}

TEST_F(VoxelModelTest, KvxSizeRuleAndPlacement) {
  // 795 bytes are too few, 796 with a valid header are read.
  Bytes small;
  small.u32(36).i32(1).i32(1).i32(1).fill(768 + 796 - 768 - 16);
  std::string s = small.text();
  s.resize(796, '\0');
  auto m = Load("S.KVX", {{"voxels/S.KVX", s}});
  EXPECT_EQ(m->FrameCount(), 1);
  s.resize(795);
  m = Load("S.KVX", {{"voxels/S.KVX", s}});
  EXPECT_EQ(m->FrameCount(), 0);
  EXPECT_NE(cap.text.find("R_LoadKVX(): File S.KVX is too short (795 bytes)"), std::string::npos);

  // 32 x 16 x 64 with the pivots at the centre: N = 65, the model sits at
  // x 0..31 + 16, and KVX z becomes the vertical axis.
  m = Load("TALL.KVX", {{"voxels/TALL.KVX", KvxFile(32, 16, 64, 16 * 256, 8 * 256, 32 * 256, {{0, 0, 0, 10}})}});
  ASSERT_EQ(m->FrameCount(), 1);
  const voxelslab_t* c = m->Frame(0)->mips[0].columns[0];
  EXPECT_EQ(c->height, 65 * FRACUNIT);
  // xs = 32 - 16, ys = 32 - 8, zs = 65 - 32 lowered to 0 so that the 64
  // rows fit: cell (16, 0, 64 - 24).
  EXPECT_EQ(c->cx, 16 - 32);
  EXPECT_EQ(c->start, 0);
  EXPECT_EQ(c->cz, 40 - 32);
}

TEST_F(VoxelModelTest, KvxPaletteRescale) {
  uint32_t pal[256];
  std::string six(768, '\0');
  six[3] = 63;  // entry 1 red 63
  six[7] = 21;  // entry 2 green 21
  VX_ReadVoxelPalette(reinterpret_cast<const unsigned char*>(six.data()), pal);
  EXPECT_EQ(pal[1], 0x00FC0000u);
  EXPECT_EQ(pal[2], 0x00005400u);
  EXPECT_EQ(pal[0], 0x00000004u);  // black becomes 1, then times 4
  std::string full = GreyPalette();
  VX_ReadVoxelPalette(reinterpret_cast<const unsigned char*>(full.data()), pal);
  EXPECT_EQ(pal[255], 0x00FFFFFFu);
  EXPECT_EQ(pal[100], 0x00646464u);
  EXPECT_EQ(pal[0], 0x00000001u);
  // 255 / 200 is not capped and rounds per component.
  std::string mid = GreyPalette(200);
  VX_ReadVoxelPalette(reinterpret_cast<const unsigned char*>(mid.data()), pal);
  EXPECT_EQ(pal[255], 0x00FFFFFFu);
}

TEST_F(VoxelModelTest, NameWithoutExtensionIsAKvxLump) {
  const std::string kvx = KvxFile(2, 2, 2, 256, 256, 512, {{1, 1, 1, 50}});
  auto m = Load("LUMPY", {}, {{"VX_START", ""}, {"LUMPY", kvx}, {"VX_END", ""}});
  EXPECT_EQ(m->FrameCount(), 1);
  // Outside the markers it is not a voxel lump.
  m = Load("LUMPY", {}, {{"LUMPY", kvx}});
  EXPECT_EQ(m->FrameCount(), 0);
  // And a pack file of that name with ".KVX" appended is found first.
  m = Load("LUMPY", {{"voxels/LUMPY.KVX", kvx}});
  EXPECT_EQ(m->FrameCount(), 1);
}

TEST_F(VoxelModelTest, UnknownKindWarnsAndHasNoFrames) {
  auto m = Load("THING.BMP", {{"voxels/THING.BMP", "x"}});
  EXPECT_EQ(m->FrameCount(), 0);
  EXPECT_EQ(m->extent, 0);
  EXPECT_NE(cap.text.find("TVoxelModel.Create(): Can not identify voxel type \"THING.BMP\""), std::string::npos);
  // A missing file says nothing beyond the found line.
  cap.take();
  m = Load("NONE.VOX", {});
  EXPECT_EQ(m->FrameCount(), 0);
  const size_t found = cap.text.find("  Found external voxel NONE.VOX\r\n");
  ASSERT_NE(found, std::string::npos);
  EXPECT_EQ(cap.text.substr(found), "  Found external voxel NONE.VOX\r\n");
}

TEST_F(VoxelModelTest, DamagedFilesWarnNameAndGiveNoFrame) {
  Bytes badslab;  // a KVX whose column offsets point past its slabs
  std::string kvx = KvxFile(1, 1, 1, 0, 0, 0, {{0, 0, 0, 1}});
  std::string pastslab = kvx;
  pastslab[28 + 8] = char(200);  // xyoffset[0][0]
  std::string tallslab = kvx;
  tallslab[28 + 8 + 4 + 1] = char(5);  // zleng beyond the file's slab data
  std::string deepslab = KvxFile(1, 1, 2, 0, 0, 0, {{0, 0, 1, 1}});
  deepslab[28 + 8 + 4] = char(9);  // ztop outside zsiz
  std::string hugekvx = kvx;
  hugekvx[4] = char(0x01), hugekvx[5] = char(0x01);  // xsiz 257
  std::string countkvx = kvx;
  countkvx[0] = char(0xF0), countkvx[1] = char(0xFF);  // byte count beyond the file
  std::string voxbig = VoxFile(1, 1, 1, {{0, 0, 0, 3}});
  voxbig[8] = char(0x2C), voxbig[9] = char(0x01);  // zsiz 300
  std::string voxcut = VoxFile(10, 10, 10, {{0, 0, 0, 3}});
  voxcut.resize(12 + 500 + 768);
  struct row {
    const char* name;
    std::string data;
    const char* warning;
  } rows[] = {
      {"A.KVX", pastslab, "R_LoadKVX(): File A.KVX has column 0, 0 outside its slab data"},
      {"B.KVX", tallslab, "R_LoadKVX(): File B.KVX has a bad slab in column 0, 0"},
      {"C.KVX", deepslab, "R_LoadKVX(): File C.KVX has a bad slab in column 0, 0"},
      {"D.KVX", hugekvx, "R_LoadKVX(): File D.KVX has a bad size 257 x 1 x 1"},
      {"E.KVX", countkvx, "R_LoadKVX(): File E.KVX has a bad byte count"},
      {"F.VOX", voxbig, "R_LoadVOX(): File F.VOX has a bad size 1 x 1 x 300"},
      {"G.VOX", voxcut, "R_LoadVOX(): File G.VOX is too short for its size 10 x 10 x 10"},
      {"H.VOX", std::string(779, '\1'), "R_LoadVOX(): File H.VOX is too short (779 bytes)"},
      {"I.PHMESH", PhmeshFile(5, {{1, 1, 1, 1}}, 2), "R_LoadPHMESH(): File I.PHMESH is from unsupported version = 2!"},
      {"J.PHMESH", "PHMX" + std::string(20, '\0'), "R_LoadPHMESH(): File J.PHMESH does not have PHMESH magic header!"},
      {"K.PHMESH", PhmeshFile(4, {{1, 4, 1, 1}}), "R_LoadPHMESH(): File K.PHMESH has voxel 0 outside its size 4"},
      {"L.PHMESH", PhmeshFile(257, {}), "R_LoadPHMESH(): File L.PHMESH has a bad size 257"},
      {"M.PHMESH", PhmeshFile(4, {}, 1, 3).substr(0, 60), "R_LoadPHMESH(): File M.PHMESH is too short for its 3 mesh records"},
      {"N.PHMESH", PhmeshFile(4, {{1, 1, 1, 1}, {2, 2, 2, 2}}).substr(0, 25), "R_LoadPHMESH(): File N.PHMESH is too short for its 2 voxels"},
      {"O.PHVOX", "0 1 2 3", "R_LoadPHVOX(): File O.PHVOX has a bad size 0"},
      {"P.PHVOX", "300", "R_LoadPHVOX(): File P.PHVOX has a bad size 300"},
  };
  for (const row& r : rows) {
    cap.take();
    auto m = Load(r.name, {{std::string("voxels/") + r.name, r.data}});
    EXPECT_EQ(m->FrameCount(), 0) << r.name;
    EXPECT_NE(cap.text.find(r.warning), std::string::npos) << r.name << ": " << cap.text;
  }
}

// Every cut of a valid file, and files with single bytes changed, load or
// fail without touching memory outside the file and the grid (the
// sanitizers watch).
TEST_F(VoxelModelTest, CutAndChangedFilesNeverReadOutside) {
  env.Start();
  std::vector<voxel_t> some = {{0, 0, 0, 10}, {1, 2, 3, 20}, {3, 3, 3, 30}, {2, 0, 1, 40}};
  struct kind {
    const char* name;
    std::string data;
    bool (*parse)(std::string_view, const std::string&, voxelsink_t&, std::string_view);
  } kinds[] = {
      {"K.KVX", KvxFile(4, 4, 4, 512, 512, 1024, some), nullptr},
      {"V.VOX", VoxFile(4, 4, 4, some), VX_ParseVOX},
      {"M.PHMESH", PhmeshFile(4, {{0, 1, 2, 0x112233}, {3, 3, 3, 0x445566}}, 1, 1), VX_ParsePHMESH},
      {"T.PHVOX", PhvoxText(4, [](int a, int b, int c) { return uint32_t((a + b + c) % 3 ? 0x10 : 0); }), VX_ParsePHVOX},
  };
  struct countsink_t : voxelsink_t {
    int n = -1, sets = 0;
    void Begin(int32_t e) override { n = e; }
    void Set(int32_t a, int32_t b, int32_t c, uint32_t) override {
      EXPECT_TRUE(a >= 0 && b >= 0 && c >= 0 && a < n && b < n && c < n) << a << "," << b << "," << c;
      sets++;
    }
  };
  for (const kind& k : kinds) {
    auto parse = [&](const std::string& d) {
      countsink_t sink;
      return k.parse ? k.parse(k.name, d, sink, "R_Test") : VX_ParseKVX(k.name, d, sink, "R_Test", false);
    };
    ASSERT_TRUE(parse(k.data)) << k.name;
    for (size_t cut = 0; cut < k.data.size(); cut += 1 + cut / 64) parse(k.data.substr(0, cut));
    for (size_t at = 0; at < std::min<size_t>(k.data.size(), 120); at++)
      for (uint8_t v : {uint8_t(0), uint8_t(0x7F), uint8_t(0xFF)}) {
        std::string d = k.data;
        d[at] = char(v);
        parse(d);
      }
  }
}

TEST_F(VoxelModelTest, PhvoxSkipsEndTheirRunAndTheTextMayEndEarly) {
  // Edge 3: row (0, 0) skips 5 (ends at the run's end), row (0, 1) has one
  // voxel at c = 2 after a skip of 2, the text ends there.
  auto m = Load("S.PHVOX", {{"voxels/S.PHVOX", "3 skip 5 skip 2 0x0000FF"}});
  ASSERT_EQ(m->FrameCount(), 1);
  const voxelmip_t& full = m->Frame(0)->mips[0];
  ASSERT_EQ(full.numcolumns, 1);
  EXPECT_EQ(full.columns[0]->cx, 0 - 1);
  EXPECT_EQ(full.columns[0]->start, 1);
  EXPECT_EQ(full.columns[0]->cz, 2 - 1);
  EXPECT_EQ(full.columns[0]->color, 0x00FF0000u);  // red and blue swapped
}

}  // namespace
