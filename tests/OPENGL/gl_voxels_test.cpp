// Voxel models on the recording back end: the mesh optimizer's merges, the
// four file loaders and the VOXELDEF models of GLZorv3D.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_voxelmesh.h"
#include "OPENGL/gl_voxels.h"
#include "actordef/info.h"
#include "actordef/sc_states.h"
#include "play/p_mobj_h.h"
#include "actordef/sc_voxeldefs.h"
#include "resources/vx_voxelmodel.h"
#include "support/capture.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

// A unit square in the plane z = 0 with its low corner at (x, y).
void Square(TVoxelMeshOptimizer& o, float x, float y, uint32_t color = 7) {
  o.AddQuad(color, x, y, 0, x, y + 1, 0, x + 1, y + 1, 0, x + 1, y, 0);
}

struct Extent {
  float x0, x1, y0, y1;
};
Extent Of(const voxelquad_t& q) {
  Extent e{q.v[0][0], q.v[0][0], q.v[0][1], q.v[0][1]};
  for (const auto& c : q.v) {
    e.x0 = std::min(e.x0, c[0]), e.x1 = std::max(e.x1, c[0]);
    e.y0 = std::min(e.y0, c[1]), e.y1 = std::max(e.y1, c[1]);
  }
  return e;
}

class GLVoxelMesh : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    saved = vx_maxoptimizerpasscount;
  }
  void TearDown() override {
    vx_maxoptimizerpasscount = saved;
    GL_UseNullDriver();
  }
  glrecorder_t rec;
  PrintCapture cap;
  int32_t saved = 0;
};

TEST_F(GLVoxelMesh, MergesCoplanarSquaresOfOneColour) {
  vx_maxoptimizerpasscount = 1;
  TVoxelMeshOptimizer two;
  Square(two, 0, 0), Square(two, 1, 0);
  two.Optimize();
  ASSERT_EQ(two.Count(), 1);
  const Extent e = Of(two.Quad(0));
  EXPECT_EQ(e.x0, 0);
  EXPECT_EQ(e.x1, 2);
  EXPECT_EQ(e.y0, 0);
  EXPECT_EQ(e.y1, 1);
  EXPECT_EQ(cap.take(), "    TVoxelMeshOptimizer.Optimize(): Mesh reduced from 2 to 1 quads, pass count = 1.\r\n");
  // Sorted corners: (low, low), (low, high), (high, high), (high, low).
  EXPECT_EQ(two.Quad(0).v[1][1], 1.0f);
  EXPECT_EQ(two.Quad(0).v[2][0], 2.0f);

  TVoxelMeshOptimizer colours;
  Square(colours, 0, 0, 1), Square(colours, 1, 0, 2);
  colours.Optimize();
  EXPECT_EQ(colours.Count(), 2);
  EXPECT_EQ(cap.take(), "    TVoxelMeshOptimizer.Optimize(): Can not reduce mesh complexity, size is 2 quads.\r\n");

  TVoxelMeshOptimizer row;  // left, middle, right: one pass
  Square(row, 0, 0), Square(row, 1, 0), Square(row, 2, 0);
  row.OptimizePass();
  ASSERT_EQ(row.Count(), 1);
  EXPECT_EQ(Of(row.Quad(0)).x1, 3);

  TVoxelMeshOptimizer apart;  // left, right, middle: two passes
  Square(apart, 0, 0), Square(apart, 2, 0), Square(apart, 1, 0);
  apart.OptimizePass();
  EXPECT_EQ(apart.Count(), 2);
  vx_maxoptimizerpasscount = 7;  // clamped to 3 and written back
  apart.Optimize();
  EXPECT_EQ(vx_maxoptimizerpasscount, 3);
  ASSERT_EQ(apart.Count(), 1);
  EXPECT_EQ(Of(apart.Quad(0)).x1, 3);
  cap.take();

  TVoxelMeshOptimizer skew;  // no shared coordinate: stored disabled
  skew.AddQuad(1, 0, 0, 0, 1, 1, 0, 2, 0, 1, 0, 1, 1);
  EXPECT_EQ(skew.Quad(0).axis, ' ');
  EXPECT_EQ(skew.EnabledCount(), 0);
}

TEST_F(GLVoxelMesh, FastLevelWindowAndCompaction) {
  vx_maxoptimizerpasscount = 0;
  TVoxelMeshOptimizer few;  // 128 squares in a row: never merged at level 0
  for (int i = 0; i < 128; i++) Square(few, float(i), 0);
  few.Optimize();
  EXPECT_EQ(few.Count(), 128);
  EXPECT_EQ(cap.take(), "    TVoxelMeshOptimizer.FastOptimize(): Can not reduce mesh complexity, size is 128 quads.\r\n");
  TVoxelMeshOptimizer many;
  for (int i = 0; i < 300; i++) Square(many, float(i), 0);
  EXPECT_EQ(many.Capacity(), 512);
  many.Optimize();
  EXPECT_LT(many.Count(), 300);
  EXPECT_NE(cap.take().find("FastOptimize(): Mesh reduced from 300 to"), std::string::npos);
  // 300 of 300 kept: the same storage; 255 kept: a new one of 256.
  TVoxelMeshOptimizer keep;
  for (int i = 0; i < 300; i++) Square(keep, float(2 * i), float(i % 3 ? 0 : 5), uint32_t(i));
  keep.OptimizePass();
  EXPECT_EQ(keep.Count(), 300);
  EXPECT_EQ(keep.Capacity(), 512);
  EXPECT_EQ(Of(keep.Quad(299)).x0, 598);
  TVoxelMeshOptimizer shrink;
  for (int i = 0; i < 255; i++) Square(shrink, float(2 * i), 0, uint32_t(i));
  for (int i = 0; i < 45; i++) Square(shrink, float(2 * i + 1), 0, uint32_t(i));  // joins square i
  shrink.OptimizePass();
  EXPECT_EQ(shrink.Count(), 255);
  EXPECT_EQ(shrink.Capacity(), 256);
}

TEST_F(GLVoxelMesh, RendersTexelCentresOfTheColourCube) {
  TVoxelMeshOptimizerPHVOX o;
  o.s = 2, o.ox = 10, o.oy = 1, o.oz = 3;
  o.AddQuad(0xFFFFFF, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 2);
  o.Render();
  ASSERT_EQ(rec.vertices.size(), 4u);
  EXPECT_FLOAT_EQ(rec.vertices[0].s, 511.0f / 512 + 1.0f / 1024);
  EXPECT_FLOAT_EQ(rec.vertices[0].t, 511.0f / 512 + 1.0f / 1024);
  EXPECT_FLOAT_EQ(rec.vertices[0].x, 10 - 2);
  EXPECT_FLOAT_EQ(rec.vertices[0].y, 2 - 1);
  EXPECT_FLOAT_EQ(rec.vertices[0].z, 2 - 3);
  rec.Clear();
  TVoxelMeshOptimizerKVX k;
  k.AddQuad(0, 1, 2, 3, 1, 5, 3, 1, 5, 6, 1, 2, 6);
  k.Render();
  EXPECT_FLOAT_EQ(rec.vertices[0].y, 3);
  EXPECT_FLOAT_EQ(rec.vertices[0].z, -2);
}

// ---- the loaders ------------------------------------------------------------------

int32_t QuadsOf(const glrecorder_t& rec) { return int32_t(rec.vertices.size() / 4); }

TEST_F(GLVoxelMesh, VoxFilesOfOneVoxel) {
  EXPECT_GT(glh_BuildVOX("E.VOX", VoxFile(1, 1, 1, {}), 0, 1), 0);
  EXPECT_EQ(QuadsOf(rec), 0);  // index 255: an empty list
  EXPECT_EQ(rec.Count("NewList"), 1);
  rec.Clear();
  EXPECT_GT(glh_BuildVOX("O.VOX", VoxFile(1, 1, 1, {{0, 0, 0, 9}}), 0, 1), 0);
  EXPECT_EQ(QuadsOf(rec), 6);
  rec.Clear();
  // A 2 x 2 x 2 block on the outer layer keeps the faces between its cells;
  // the optimizer then joins the coplanar ones.
  std::vector<voxel_t> block;
  for (int i = 0; i < 8; i++) block.push_back({i & 1, i >> 1 & 1, i >> 2, 9});
  vx_maxoptimizerpasscount = 3;
  glh_BuildVOX("B.VOX", VoxFile(2, 2, 2, block), 0, 1);
  EXPECT_NE(cap.take().find("Mesh reduced from 48 to"), std::string::npos);
}

TEST_F(GLVoxelMesh, PhvoxWithSkipsAndOffset) {
  // Edge 3, one cell in the middle: interior, so all six faces show (its
  // neighbours are empty).
  const std::string text = PhvoxText(3, [](int a, int b, int c) { return a == 1 && b == 1 && c == 1 ? 0x0000FFu : 0u; });
  ASSERT_NE(text.find("skip"), std::string::npos);
  EXPECT_GT(glh_BuildPHVOX("P.PHVOX", text, 16, 1), 0);
  ASSERT_EQ(QuadsOf(rec), 6);
  // s = -1/128, N = 3: oy = 3s + 16/128; the cell's low corner b = 1 goes to
  // y = 1*s - oy.
  const float s = -1.0f / 128;
  float miny = 1e9f;
  for (const auto& v : rec.vertices) miny = std::min(miny, v.y);
  EXPECT_FLOAT_EQ(miny, 2 * s - (3 * s + 0.125f));
  // The file's red is in its lowest byte: a pure red cell.
  float s0, t0;
  TVoxelMeshOptimizer::ColorTexCoord(0xFF0000, s0, t0);
  EXPECT_FLOAT_EQ(rec.vertices[0].s, s0);
}

TEST_F(GLVoxelMesh, KvxRunsAndPivots) {
  // A column of three cells of one index: the first alone (its flags differ
  // from the start flags), the other two as one run.
  const std::string kvx = KvxFile(1, 1, 3, 0, 0, 0, {{0, 0, 0, 5}, {0, 0, 1, 5}, {0, 0, 2, 5}});
  vx_maxoptimizerpasscount = 1;
  EXPECT_GT(glh_BuildKVX("K.KVX", kvx, 0, 1), 0);
  EXPECT_GT(QuadsOf(rec), 0);
  EXPECT_EQ(rec.errors, 0);
}

TEST_F(GLVoxelMesh, PhmeshQuads) {
  Bytes f;
  f.str("PHMS").i32(1).i32(4).i32(1);
  f.u32(0x0000FF);  // red
  for (int k = 0; k < 4; k++) f.i32(k & 1).i32(k >> 1).i32(0);
  f.i32(0);
  EXPECT_GT(glh_BuildPHMESH("M.PHMESH", f.text(), 0, 1), 0);
  EXPECT_EQ(QuadsOf(rec), 1);
}

TEST_F(GLVoxelMesh, MalformedFilesAreRefusedByName) {
  const std::string kvx = KvxFile(2, 2, 2, 0, 0, 0, {{0, 0, 0, 5}, {1, 1, 1, 5}});
  std::string bigkvx = kvx;
  bigkvx[4] = char(0x01), bigkvx[5] = char(0x01);  // xsiz 257
  std::string slab = kvx;
  slab[size_t(28 + 4 * 3 + 2 * 2 * 3)] = char(40);  // ztop past zsiz
  std::string pastfile = kvx;
  pastfile[0] = char(0x7F), pastfile[1] = char(0x7F);
  struct bad_t {
    const char* name;
    int32_t (*build)(std::string_view, const std::string&, float, float);
    std::string data;
  };
  std::string vox = VoxFile(2, 2, 2, {{0, 0, 0, 1}});
  std::string shortvox = vox.substr(0, vox.size() - 10);
  std::string bigvox = vox;
  bigvox[0] = char(0), bigvox[1] = char(2);  // x 512
  Bytes badmesh;
  badmesh.str("PHMS").i32(1).i32(4).i32(1000);
  Bytes wrongmagic;
  wrongmagic.str("PHMX").i32(1).i32(4).i32(0);
  Bytes version;
  version.str("PHMS").i32(2).i32(4).i32(0);
  const bad_t cases[] = {
      {"BIG.KVX", glh_BuildKVX, bigkvx},        {"SLAB.KVX", glh_BuildKVX, slab},
      {"PAST.KVX", glh_BuildKVX, pastfile},     {"SHORT.KVX", glh_BuildKVX, kvx.substr(0, 700)},
      {"SHORT.VOX", glh_BuildVOX, shortvox},    {"BIG.VOX", glh_BuildVOX, bigvox},
      {"BIG.PHVOX", glh_BuildPHVOX, "300 1 2 3"}, {"COUNT.PHMESH", glh_BuildPHMESH, badmesh.text()},
      {"MAGIC.PHMESH", glh_BuildPHMESH, wrongmagic.text()}, {"VERSION.PHMESH", glh_BuildPHMESH, version.text()},
  };
  for (const bad_t& b : cases) {
    EXPECT_EQ(b.build(b.name, b.data, 0, 1), -1) << b.name;
    EXPECT_NE(cap.take().find(b.name), std::string::npos) << b.name;
  }
  EXPECT_EQ(rec.Count("NewList"), 0);
  // Skips past the end of the grid end the fill inside it.
  EXPECT_GT(glh_BuildPHVOX("SKIP.PHVOX", "2 skip 99999 1 skip -5 7 skip 3", 0, 1), 0);
}

// A filled checkerboard of edge n: no two cells touch, so each shows six
// faces.
std::string Checkerboard(int n) {
  std::vector<voxel_t> cells;
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++)
        if ((x + y + z) % 2 == 0) cells.push_back({x, y, z, 9});
  return VoxFile(n, n, n, cells);
}

// A 2 MB file of 128^3 cells would make 6.3 million quads: it stops at the
// cap with a warning and no list, and the quads kept stay at the cap. A mesh
// too big for the full passes gets the fast one.
TEST_F(GLVoxelMesh, QuadsAreCappedAndBigMeshesGetTheFastPass) {
  const std::string big = Checkerboard(128);
  ASSERT_GT(big.size(), size_t(2000000));
  EXPECT_EQ(glh_BuildVOX("HUGE.VOX", big, 0, 1), -1);
  EXPECT_EQ(cap.take(), "I_Warning: glh_LoadVOX(): File HUGE.VOX makes more than 1000000 quads (vx_maxquads), the model is left out\r\n");
  EXPECT_EQ(rec.Count("NewList"), 0);
  TVoxelMeshOptimizer capped;
  capped.SetLimit(3);
  for (int i = 0; i < 5; i++) Square(capped, float(2 * i), 0);
  EXPECT_TRUE(capped.Overflowed());
  EXPECT_EQ(capped.Count(), 3);
  EXPECT_EQ(capped.Capacity(), 256);

  // 13^3 / 2 cells of six faces: 6,594 quads take the full passes, 17^3 / 2
  // (14,742) the fast one. The KVX reader caps its quads too.
  vx_maxoptimizerpasscount = 3;
  EXPECT_GT(glh_BuildVOX("MID.VOX", Checkerboard(13), 0, 1), 0);
  std::string out = cap.take();
  EXPECT_EQ(out.rfind("    TVoxelMeshOptimizer.Optimize(): Mesh reduced from 6594 to ", 0), 0u) << out;
  EXPECT_GT(glh_BuildVOX("WIDE.VOX", Checkerboard(17), 0, 1), 0);
  out = cap.take();
  EXPECT_EQ(out.rfind("I_Warning: glh_LoadVOX(): File WIDE.VOX makes 14742 quads, more than 8192: its mesh gets the fast "
                      "optimization\r\n    TVoxelMeshOptimizer.FastOptimize(): Mesh reduced from 14742 to ", 0),
            0u)
      << out;
  const int32_t saved = vx_maxquads;
  vx_maxquads = 100;
  std::vector<voxel_t> column;
  for (int z = 0; z < 40; z += 2) column.push_back({0, 0, z, 5});
  EXPECT_EQ(glh_BuildKVX("TALL.KVX", KvxFile(1, 1, 40, 0, 0, 0, column), 0, 1), -1);
  EXPECT_EQ(cap.take(), "I_Warning: glh_LoadKVX(): File TALL.KVX makes more than 100 quads (vx_maxquads), the model is left out\r\n");
  vx_maxquads = saved;
}

// ---- VOXELDEF models ------------------------------------------------------------------

class GLVoxelDefs : public GLVoxelMesh {
 protected:
  void SetUp() override {
    GLVoxelMesh::SetUp();
    GL_InstallVoxelModels();
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
    C_ClearCommandsForTesting();
  }
  void TearDown() override {
    glh_ShutDownVoxels();
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
    Info_ShutDown();
    C_ClearCommandsForTesting();
    GLVoxelMesh::TearDown();
  }
  void Start(const std::vector<std::pair<std::string, std::string>>& files, const std::string& voxeldef) {
    PAK_InitFileSystem();
    ZipBuilder z;
    for (const auto& f : files) z.stored(f.first, f.second);
    PAK_AddFile(z.save(dir, "voxels.pk3"));
    WadBuilder w;
    w.lump("PLAYPAL", GreyPalette());
    w.lump("VOXELDEF", voxeldef);
    list.Add(w.save(dir, "voxels.wad"));
    W_InitMultipleFiles(&list);
    cap.take();
  }
  TempDir dir;
  TKStringList list;
};

TEST_F(GLVoxelDefs, VoxeldefBuildsDisplayListsAndTheSceneDrawsThem) {
  Start({{"voxels/box.kvx", KvxFile(2, 2, 2, 256, 256, 256, {{0, 0, 0, 5}, {1, 1, 1, 9}})},
         {"dot.vox", VoxFile(1, 1, 1, {{0, 0, 0, 3}})}},
        "VOXELDEF box.kvx SCALE 0 OFFSET 16\nSTATE S_PLAY VOXEL box.kvx\nVOXELDEF dot.vox SCALE 0.5\n"
        "VOXELDEF box.kvx\nSTATE S_PLAY_RUN1 VOXEL dot.vox FRAME 3\nVOXELDEF what.obj");
  const std::string fatal = FatalMessageOf([] { glh_InitVoxels(); });
  EXPECT_EQ(fatal, "TVoxelModel.Create(): Can not identify voxel type \".OBJ\"");
  const std::string out = cap.take();
  EXPECT_NE(out.find("  Found external voxel BOX.KVX\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Found external voxel DOT.VOX\r\n"), std::string::npos);
  EXPECT_EQ(out.find("  Found external voxel BOX.KVX\r\n", out.find("BOX.KVX") + 1), std::string::npos);
  EXPECT_NE(glh_voxelcolortexture, 0u);
  ASSERT_GE(VX_NumVoxelDefs(), 2);
  const voxeldef_t* box = VX_GetVoxelDef(0);
  EXPECT_GT(glh_VoxelModelList(box->model, 0), 0);
  // The colour cube: texel 262143 is (254, 254, 254).
  ASSERT_FALSE(rec.uploads.empty());
  EXPECT_EQ(rec.uploads[0].width, 512);

  mobj_t mo;
  mo.state = &states[S_PLAY];
  glsprite_t sp;
  sp.voxels = states[S_PLAY].voxels;
  sp.mo = &mo;
  sp.light = 1;
  rec.Clear();
  EXPECT_TRUE(glh_DrawVoxels(&sp));
  EXPECT_EQ(rec.Count("CallList"), 1);
  EXPECT_EQ(rec.BoundTexture(), glh_voxelcolortexture);
  EXPECT_EQ(rec.Count("PushMatrix"), rec.Count("PopMatrix"));
  gl_drawvoxels = false;
  EXPECT_FALSE(glh_DrawVoxels(&sp));
  gl_drawvoxels = true;
  // A frame beyond the model draws its only frame; an angle turns it.
  rec.Clear();
  glh_DrawVoxelFrame(VX_GetVoxelDef(1)->model, 3, 0x40000000);
  EXPECT_EQ(rec.Count("CallList"), 1);
  ASSERT_EQ(rec.Count("Rotatef"), 1);
  EXPECT_NEAR(rec.Calls("Rotatef")[0]->args[0], 90.0, 1e-3);
}

// A voxel whose file is missing is warned about once, not at each of its
// draws; an OFFSET of 256 or more keeps its value (no 16.16 wrap).
TEST_F(GLVoxelDefs, MissingVoxelWarnsOnceAndLargeOffsetsKeepTheirValue) {
  Start({{"dot.vox", VoxFile(1, 1, 1, {{0, 0, 0, 3}})}},
        "VOXELDEF gone.vox\nSTATE S_PLAY VOXEL gone.vox\nVOXELDEF dot.vox OFFSET 300\n");
  glh_InitVoxels();
  ASSERT_EQ(VX_NumVoxelDefs(), 2);
  const voxeldef_t* dot = VX_GetVoxelDef(1);
  EXPECT_EQ(dot->unitoffset, 300.0f);
  EXPECT_EQ(dot->offset, INT32_MAX);  // the software form holds at its end
  // One cell of scale 1: its lowest vertex is 300/128 below the origin.
  float miny = 1e9f;
  for (const auto& v : rec.vertices) miny = std::min(miny, v.y);
  EXPECT_FLOAT_EQ(miny, -300.0f / 128);
  cap.take();

  mobj_t mo;
  mo.state = &states[S_PLAY];
  glsprite_t sp;
  sp.voxels = states[S_PLAY].voxels;
  sp.mo = &mo;
  sp.light = 1;
  for (int frame = 0; frame < 100; frame++) EXPECT_FALSE(glh_DrawVoxels(&sp));
  const std::string out = cap.take();
  const std::string line = "glh_DrawVoxel(): Can not load voxel GONE.VOX\r\n";
  ASSERT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << out;
}

}  // namespace
