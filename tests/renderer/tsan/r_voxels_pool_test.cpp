/*
 * Checks that the two voxel clean-up passes, removing hidden cells and marking empty columns,
 * leave the same bytes with multithreading on as with it off. Both passes change the grid in
 * place, so it is refilled from the same seed before each mode, and a snapshot keeps the serial
 * result for comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/i_system.h"
#include "renderer/r_voxels.h"

namespace {

std::vector<uint8_t> Snapshot(uint8_t* grid, int n) {
  std::vector<uint8_t> out;
  for (int x = 0; x < n; x++)
    for (int y = -1; y < n; y++) {
      // Row -1 is copied too, so whatever the passes leave just before the first filled row is
      // compared as well.
      const uint8_t* row = R_VoxelCell(grid, x, y, 0);
      out.insert(out.end(), row, row + n * VOXELCELLSIZE);
    }
  return out;
}

void RandomFill(uint8_t* grid, int n, unsigned seed) {
  std::mt19937 rng(seed);
  R_VoxelClearBuffer(grid, n);
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++)
        // Mostly filled, with a few empty columns, so that both passes work.
        if (rng() % 8 != 0 && (x + z) % 11 != 0) R_VoxelSetColor(R_VoxelCell(grid, x, y, z), 0x010101u + rng() % 0xFFFFFF);
}

TEST(VoxelPool, PooledPassesEqualTheSerialOnes) {
  const bool saved = usemultithread;
  const int32_t savedcpus = numcpus;
  numcpus = 4;
  MT_Init();
  R_AllocVoxelBuffer();
  uint8_t* grid = R_VoxelGrid();
  // 45 is the uneven case: it does not divide by the four cpus, while 32 and 64 do.
  for (int n : {32, 45, 64}) {
    usemultithread = false;
    RandomFill(grid, n, unsigned(n));
    R_VoxelRemoveHiddenCells(grid, n);
    R_VoxelMarkEmptyColumns(grid, n);
    const auto serial = Snapshot(grid, n);
    usemultithread = true;
    RandomFill(grid, n, unsigned(n));
    R_VoxelRemoveHiddenCells(grid, n);
    R_VoxelMarkEmptyColumns(grid, n);
    EXPECT_EQ(Snapshot(grid, n), serial) << "edge " << n;
  }
  usemultithread = saved;
  R_FreeVoxelBuffer();
  MT_ShutDown();
  numcpus = savedcpus;
}

}  // namespace
