/*
 * Checks that the terrain lookup by flat name ignores case, matches whole names and yields 0 for
 * names outside the table, whose rows end at a terrain of -1.
 */
#include "play/p_terrain.h"

#include <gtest/gtest.h>

namespace {

TEST(TerrainTable, KindsByName) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"BLOOD1", 1}, {"blood8", 1}, {"FWATER4", 1}, {"LAVA2", 2},  {"SLIME01", 3}, {"slime12", 3},
               {"SLIME1", 0}, {"SLIME13", 0}, {"nukage3", 4}, {"NUKAGE8", 4}, {"NUKAGE9", 0}, {"END", 0},
               {"", 0},       {"FLOOR4_8", 0}};
  for (const auto& c : cases) EXPECT_EQ(P_TerrainTypeForName(c.name), c.kind) << c.name;
  int rows = 0;
  while (terraintypedefs[rows].terrain != -1) rows++;
  EXPECT_EQ(rows, 36);
}

}  // namespace
