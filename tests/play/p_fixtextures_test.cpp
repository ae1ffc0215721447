#include "play/p_fixtextures.h"

#include <gtest/gtest.h>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "level_fixture.h"

using namespace testsupport;

namespace {

using FixTexturesTest = LevelTest;

int16_t Tex(const char* name) { return int16_t(rendererhooks.R_CheckTextureNumForName(name)); }

// Three rooms in a row; the middle one is a raised step with a lower
// ceiling, so both sides of its two joins show upper and lower walls.
CellMap Steps() {
  MapSector room, step;
  step.floor = 16;
  step.ceiling = 96;
  CellMap m = Corridor({room, step, room});
  for (MapSide& s : m.sides) s.middle = "-";
  return m;
}

}  // namespace

TEST_F(FixTexturesTest, FromTheOtherSideAndFromNeighbours) {
  CellMap m = Steps();
  // Join 0 (room | step): the step is in front. Its front side has both
  // textures, the back side (room) none: they are copied across.
  const MapLine& j0 = m.lines[size_t(m.joinLine(0, 0, true))];
  m.sides[j0.front].top = "UPPER1";
  m.sides[j0.front].bottom = "LOWER1";
  // Join 1 (step | room, the room in front): neither side has an upper
  // texture; the room's walls have one on their front sides.
  for (const MapLine& l : m.lines)
    if (l.back == 0xFFFF && m.sides[l.front].sector == 2) m.sides[l.front].top = "WALLUP";
  const std::vector<std::string> textures{"LOWER1", "UPPER1", "WALLUP"};
  LoadLumps(m, &textures);
  const line_t& a = lines[m.joinLine(0, 0, true)];
  const line_t& b = lines[m.joinLine(1, 0, true)];
  const line_t& wall = lines[0];
  const int16_t wallmid = sides[wall.sidenum[0]].midtexture;
  C_AddCmd("doadjustmissingtextures", Cmd_doadjustmissingtextures);
  ASSERT_TRUE(C_ExecuteCmd("doadjustmissingtextures"));
  // Join 0: the room behind sees the step's upper and lower walls.
  EXPECT_EQ(sides[a.sidenum[1]].toptexture, Tex("UPPER1"));
  EXPECT_EQ(sides[a.sidenum[1]].bottomtexture, Tex("LOWER1"));
  // Join 1: the room's side (higher ceiling) takes the first upper
  // texture among the room's own lines.
  EXPECT_EQ(sides[b.sidenum[0]].toptexture, Tex("WALLUP"));
  EXPECT_EQ(sides[b.sidenum[1]].toptexture, 0);
  // One-sided lines are never touched.
  EXPECT_EQ(sides[wall.sidenum[0]].midtexture, wallmid);
  EXPECT_EQ(sides[wall.sidenum[0]].bottomtexture, 0);
}

TEST_F(FixTexturesTest, SetUpRunsItWhenTheSettingIsOn) {
  CellMap m = Steps();
  const MapLine& j0 = m.lines[size_t(m.joinLine(0, 0, true))];
  m.sides[j0.front].bottom = "LOWER1";
  const std::vector<std::string> textures{"LOWER1"};
  autoadjustmissingtextures = false;
  LoadLumps(m, &textures);
  EXPECT_EQ(sides[lines[m.joinLine(0, 0, true)].sidenum[1]].bottomtexture, 0);
  autoadjustmissingtextures = true;
  LoadLumps(m, &textures);
  autoadjustmissingtextures = false;
  EXPECT_EQ(sides[lines[m.joinLine(0, 0, true)].sidenum[1]].bottomtexture, Tex("LOWER1"));
}
