/*
 * Turns a grid of coloured cells into a model of vertical slabs and checks the result at several
 * levels of detail and in eight drawing orders. The fixture's tests share one working grid, so
 * each clears or fills the edge it needs before relying on it. After the colours come the optional
 * removal of hidden cells, the marking of empty columns and the build, which leaves marked columns
 * out. A separate test follows the memory behind the grid from its first use to its release.
 */
#include "renderer/r_voxels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Base/m_defaults.h"
#include "support/tempdir.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

class VoxelGridTest : public testing::Test {
 protected:
  void SetUp() override {
    usemultithread = false;
    env.Start();
    grid = R_VoxelGrid();
  }
  void Fill(int n, uint32_t color) {
    R_VoxelClearBuffer(grid, n);
    for (int x = 0; x < n; x++)
      for (int y = 0; y < n; y++)
        for (int z = 0; z < n; z++) R_VoxelSetColor(R_VoxelCell(grid, x, y, z), color);
  }
  uint32_t At(int x, int y, int z) { return R_VoxelGetColor(R_VoxelCell(grid, x, y, z)); }
  // Finds a column by its centred coordinates, cell minus half the edge, so cell 3 of an 8-edged
  // model is -1. The columns array holds first slabs and the rest hang on next, from the top row
  // down; a column without slabs is not listed and gives an empty result.
  std::vector<const voxelslab_t*> Column(const voxelmip_t& mip, int cx, int cz) {
    std::vector<const voxelslab_t*> out;
    for (int32_t i = 0; i < mip.numcolumns; i++)
      if (mip.columns[i]->cx == cx && mip.columns[i]->cz == cz)
        for (const voxelslab_t* s = mip.columns[i]; s; s = s->next) out.push_back(s);
    return out;
  }
  TempDir dir;
  VoxelEnv env{dir};
  uint8_t* grid = nullptr;
};

TEST_F(VoxelGridTest, ClearTouchesOnlyTheCellsOfTheEdge) {
  // Mark a 6-edged region, clear a 4-edged model: rows -1..3 of columns
  // x, z < 4 are empty, everything beyond keeps its bytes.
  for (int x = 0; x < 6; x++)
    for (int y = -1; y < 6; y++) std::memset(R_VoxelCell(grid, x, y, 0), 0xAB, 6 * VOXELCELLSIZE);
  R_VoxelClearBuffer(grid, 4);
  for (int x = 0; x < 6; x++)
    for (int y = -1; y < 6; y++)
      for (int z = 0; z < 6; z++) {
        const uint8_t* c = R_VoxelCell(grid, x, y, z);
        // The test on y also holds for row -1, so the row above the model must come out as zeros
        // too.
        const bool inside = x < 4 && y < 4 && z < 4;
        for (int k = 0; k < VOXELCELLSIZE; k++) ASSERT_EQ(c[k], inside ? 0 : 0xAB) << x << "," << y << "," << z;
      }
  // The full edge clears the whole grid, the last plane's last cell too.
  std::memset(R_VoxelCell(grid, 255, 255, 255), 0xCD, VOXELCELLSIZE);
  R_VoxelClearBuffer(grid, 256);
  EXPECT_EQ(At(255, 255, 255), 0u);
  EXPECT_EQ(R_VoxelFlag(R_VoxelCell(grid, 255, 255, 255)), 0);
}

TEST_F(VoxelGridTest, SolidCubeKeepsItsShell) {
  const int n = 8;
  Fill(n, 0x808080);
  R_VoxelRemoveHiddenCells(grid, n);
  int filled = 0;
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++) {
        const bool shell = x == 0 || y == 0 || z == 0 || x == n - 1 || y == n - 1 || z == n - 1;
        ASSERT_EQ(At(x, y, z) != 0, shell) << x << "," << y << "," << z;
        ASSERT_EQ(R_VoxelFlag(R_VoxelCell(grid, x, y, z)), 0);
        filled += At(x, y, z) != 0;
      }
  // 512 cells less the 6 * 6 * 6 = 216 that have neighbours on all six sides leaves 296.
  EXPECT_EQ(filled, n * n * n - 6 * 6 * 6);
  R_VoxelMarkEmptyColumns(grid, n);
  voxelmodel_t* m = R_VoxelBuildModel(grid, n, FRACUNIT);
  ASSERT_NE(m, nullptr);
  const voxelmip_t& full = m->mips[0];
  EXPECT_EQ(full.divisor, 1);
  // Hollowing out empties no column, as an inner one keeps its two end cells, so all 64 are
  // listed.
  EXPECT_EQ(full.numcolumns, n * n);
  // An inner column: the top and bottom faces with a gap between them.
  auto inner = Column(full, 3 - 4, 3 - 4);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0]->start, 0);
  EXPECT_EQ(inner[0]->length, 1);
  EXPECT_EQ(inner[1]->start, n - 1);
  EXPECT_EQ(inner[1]->length, 1);
  // The removed cells between the slabs leave both facing ends open, as well as the outer ones.
  EXPECT_TRUE(inner[0]->opentop && inner[0]->openbottom && inner[1]->opentop && inner[1]->openbottom);
  // start counts rows from the top while top measures height from the bottom: row 7 of 8 has its
  // upper face 1 unit up.
  EXPECT_EQ(inner[1]->top, FRACUNIT);
  EXPECT_EQ(inner[0]->index, 128);
  // The value belongs to the column: the sides of this model have slabs of 8, yet this one says 1.
  EXPECT_EQ(inner[0]->maxlength, 1);
  // A side-face column stays one slab.
  auto side = Column(full, 0 - 4, 3 - 4);
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(side[0]->length, n);
  EXPECT_EQ(side[0]->lengthfrac, n * FRACUNIT);
  EXPECT_EQ(side[0]->height, n * FRACUNIT);
  // Offsets are the centred coordinates times the voxel size: (0 - 4) * 1 and (3 - 4) * 1 units.
  EXPECT_EQ(side[0]->dx, -4 * FRACUNIT);
  EXPECT_EQ(side[0]->dz, -1 * FRACUNIT);
  // Corner (-4, -4): sqrt(32) + 1 rounds to 7.
  EXPECT_EQ(m->radius, 7 * FRACUNIT);
  // A model built here belongs to the test, which has to free it.
  R_VoxelFreeModel(m);
}

TEST_F(VoxelGridTest, EmptyColumnsAreMarkedAndSkipped) {
  const int n = 4;
  Fill(n, 0x404040);
  // A column counts as empty only when its cells in every row are 0, so the whole height is
  // cleared.
  for (int y = 0; y < n; y++) R_VoxelSetColor(R_VoxelCell(grid, 1, y, 2), 0);
  R_VoxelColumnMark(grid, 0, 0) = 1;  // stale mark, cleared by the pass
  R_VoxelMarkEmptyColumns(grid, n);
  for (int x = 0; x < n; x++)
    for (int z = 0; z < n; z++) EXPECT_EQ(R_VoxelColumnMark(grid, x, z), x == 1 && z == 2 ? 1 : 0) << x << "," << z;
  voxelmodel_t* m = R_VoxelBuildModel(grid, n, FRACUNIT);
  EXPECT_EQ(m->mips[0].numcolumns, n * n - 1);
  EXPECT_TRUE(Column(m->mips[0], 1 - 2, 2 - 2).empty());
  R_VoxelFreeModel(m);
}

TEST_F(VoxelGridTest, ColoursOfTwoIndexesGiveTwoSlabs) {
  const int n = 4;
  R_VoxelClearBuffer(grid, n);
  // Neighbouring greys that fall on different palette indexes, 64 and 65, must not be merged into
  // one slab.
  const uint32_t colors[4] = {0x404040, 0x414141, 0, 0};
  for (int y = 0; y < n; y++) R_VoxelSetColor(R_VoxelCell(grid, 2, y, 2), colors[y]);
  R_VoxelMarkEmptyColumns(grid, n);
  voxelmodel_t* m = R_VoxelBuildModel(grid, n, 2 * FRACUNIT);
  ASSERT_EQ(m->mips[0].numcolumns, 1);
  auto col = Column(m->mips[0], 0, 0);
  ASSERT_EQ(col.size(), 2u);
  EXPECT_EQ(col[0]->index, 64);
  EXPECT_EQ(col[0]->color, 0x404040u);
  EXPECT_EQ(col[0]->length, 1);  // 0x414141 is index 65
  ASSERT_EQ(Column(m->mips[0], 0, 0).size(), 2u);
  EXPECT_EQ(col[1]->index, 65);
  EXPECT_EQ(col[1]->start, 1);
  EXPECT_EQ(col[1]->next, nullptr);
  R_VoxelFreeModel(m);

  // Rows 0..1 one index, row 2 another, touching: the faces between them
  // are closed.
  const uint32_t joined[4] = {0x404040, 0x404040, 0x808080, 0};
  // The grid is not cleared again. The same single column is filled as before, so the column marks
  // from the first half still hold.
  for (int y = 0; y < n; y++) R_VoxelSetColor(R_VoxelCell(grid, 2, y, 2), joined[y]);
  m = R_VoxelBuildModel(grid, n, FRACUNIT);
  col = Column(m->mips[0], 0, 0);
  ASSERT_EQ(col.size(), 2u);
  EXPECT_EQ(col[0]->length, 2);
  EXPECT_TRUE(col[0]->opentop);
  EXPECT_FALSE(col[0]->openbottom);
  EXPECT_FALSE(col[1]->opentop);
  EXPECT_TRUE(col[1]->openbottom);
  // Both slabs carry the longest length of their column, 2, though the second is only one row
  // long.
  EXPECT_EQ(col[0]->maxlength, 2);
  EXPECT_EQ(col[1]->maxlength, 2);
  R_VoxelFreeModel(m);
}

TEST_F(VoxelGridTest, ReducedLevelsAverageBlocks) {
  const int n = 6;
  Fill(n, 0x606060);
  // One cell of the block ending at (1, 1) brighter: the half level averages
  // the four cells of each row, then pairs of rows.
  R_VoxelSetColor(R_VoxelCell(grid, 0, 0, 0), 0xA0A0A0);
  R_VoxelMarkEmptyColumns(grid, n);
  voxelmodel_t* m = R_VoxelBuildModel(grid, n, FRACUNIT);
  const voxelmip_t& half = m->mips[1];
  const voxelmip_t& third = m->mips[2];
  EXPECT_EQ(half.divisor, 2);
  // An edge of 6 gives 6 / 2 = 3 blocks a side and 9 columns at the half level, 6 / 3 = 2 a side
  // and 4 columns at the third.
  EXPECT_EQ(half.numcolumns, 9);
  EXPECT_EQ(third.divisor, 3);
  EXPECT_EQ(third.numcolumns, 4);
  // A block is filed under its last cell, so the one over cells 0 and 1 is found at 1 - 3 = -2.
  auto col = Column(half, 1 - 3, 1 - 3);
  ASSERT_EQ(col.size(), 2u);
  // Rows 0..1: (0xA0 + 7 * 0x60) / 8 = 0x68.
  EXPECT_EQ(col[0]->color, 0x686868u);
  EXPECT_EQ(col[0]->start, 0);
  EXPECT_EQ(col[0]->length, 2);
  EXPECT_EQ(col[1]->start, 2);
  EXPECT_EQ(col[1]->length, 4);
  // The brighter cell is now one of 27 and lifts the average by about 2, still enough to split
  // rows 0 to 2 from rows 3 to 5.
  auto t = Column(third, 2 - 3, 2 - 3);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1]->start, 3);
  EXPECT_EQ(t[1]->length, 3);
  R_VoxelFreeModel(m);
}

TEST_F(VoxelGridTest, DrawingOrdersRunFromTheReferencePoint) {
  const int n = 4;
  Fill(n, 0x808080);
  R_VoxelMarkEmptyColumns(grid, n);
  voxelmodel_t* m = R_VoxelBuildModel(grid, n, FRACUNIT);
  for (const voxelmip_t& mip : m->mips)
    for (int r = 0; r < 8; r++) {
      // Eight points around the model, 256 away along one or both axes. Each order must list the
      // columns by rising distance from its point.
      static const int refs[8][2] = {{0, 256}, {-256, 256}, {-256, 0}, {-256, -256},
                                     {0, -256}, {256, -256}, {256, 0}, {256, 256}};
      uint32_t last = 0;
      std::vector<bool> seen(size_t(mip.numcolumns));
      for (int32_t i = 0; i < mip.numcolumns; i++) {
        const voxelslab_t* c = mip.sorted[r][i];
        // sorted holds pointers and order holds indexes into columns; both must describe the same
        // sequence.
        ASSERT_EQ(c, mip.columns[mip.order[r][i]]);
        seen[mip.order[r][i]] = true;
        const int ex = refs[r][0] - c->cx, ez = refs[r][1] - c->cz;
        const uint32_t d = uint32_t(ex * ex + ez * ez);
        ASSERT_GE(d, last) << "order " << r << " at " << i;
        last = d;
      }
      // As many entries as columns, with each column seen, means that none is repeated.
      for (bool s : seen) EXPECT_TRUE(s);
    }
  // Towards (0, 256) the nearest columns are those of the largest z.
  EXPECT_EQ(m->mips[0].sorted[0][0]->cz, 1);
  EXPECT_EQ(m->mips[0].sorted[4][0]->cz, -2);
  R_VoxelFreeModel(m);
}

}  // namespace

namespace {

// The start-up's working memory is taken by the first model read, and the
// end of the loading ends that: a start without voxel models takes none.
TEST(VoxelWorkingMemory, TakenByTheFirstUseWhileTheDefinitionsLoad) {
  // Freeing first puts the test in a known state whatever ran before it: without a buffer and
  // without leave to take one, the grid is null.
  R_FreeVoxelBuffer();
  EXPECT_EQ(R_VoxelGrid(), nullptr);
  R_AllocVoxelBufferOnUse();
  // Allowing the allocation takes no memory yet; the first call for the grid does.
  EXPECT_EQ(voxelbuffer, nullptr);
  uint8_t* const g = R_VoxelGrid();
  ASSERT_NE(g, nullptr);
  // The scratch area comes first in the block, so the grid starts VOXELSCRATCHSIZE bytes in.
  EXPECT_EQ(g, voxelbuffer + VOXELSCRATCHSIZE);
  EXPECT_EQ(R_VoxelGrid(), g);
  R_FreeVoxelBuffer();
  EXPECT_EQ(voxelbuffer, nullptr);
  // Freeing also withdraws the permission, otherwise this call would allocate again.
  EXPECT_EQ(R_VoxelGrid(), nullptr);
}

}  // namespace
