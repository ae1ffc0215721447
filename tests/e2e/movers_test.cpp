// Doors, lifts and key doors in the real program: a scripted player walks a
// corridor across a walk-over door line, presses the switch of the lift it
// stands on, and tries a blue door without the key; the door's ceiling and
// the lift's floor are printed every second, with the key message, and a
// second run prints the same.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

MapSector Sec(int16_t floor, int16_t ceiling, int16_t tag = 0) {
  MapSector s;
  s.floor = floor;
  s.ceiling = ceiling;
  s.tag = tag;
  return s;
}

// Sections east of the start: 1 open, 2 a door (tag 5), 3 a lift 16 units up
// (tag 7), 4 open, 5 a blue door, 6 a room.
void WriteCorridorWad(const TempDir& dir) {
  CellMap map = Corridor({Sec(0, 128), Sec(0, 128), Sec(0, 0, 5), Sec(16, 128, 7), Sec(0, 128), Sec(0, 0), Sec(0, 128)});
  const int walkline = map.joinLine(0, 0, true);
  map.lines[size_t(walkline)].special = 2;  // W1: open the door
  map.lines[size_t(walkline)].tag = 5;
  const int liftswitch = map.joinLine(3, 0, true);
  FlipLine(map, liftswitch);  // its front faces the lift
  map.lines[size_t(liftswitch)].special = 62;  // SR: lower the lift, wait, raise
  map.lines[size_t(liftswitch)].tag = 7;
  const int bluedoor = map.joinLine(4, 0, true);
  FlipLine(map, bluedoor);  // the door behind it
  map.lines[size_t(bluedoor)].special = 26;
  map.thing(32, 64, 1, 0);
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
  AddRendererLumps(wad);
  AddMapWithResources(wad, map, "E1M1");
  wad.save(dir, "corridor.wad");
}

// Walking east, the use key pressed for one tic in every four.
std::string WalkAndUse(int tics) {
  std::string script;
  for (int t = 0; t < tics; t += 4) script += "25,0,0,0*3;25,0,0,2*1;";
  return script + "0,0,0,0";
}


}  // namespace

TEST(Movers, WalkOverDoorLiftSwitchAndKeyDoorTheSameEveryRun) {
  TempDir dir;
  WriteCorridorWad(dir);
  std::vector<std::string> runs[2];
  for (auto& watched : runs) {
    const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file corridor.wad",
                                                  "ZORV_TEST_PLAYLEVEL=1,1,350 ZORV_TEST_SECTORWATCH=2,3 "
                                                  "ZORV_TEST_PLAYERINPUT='" +
                                                      WalkAndUse(300) + "'");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    watched = e2e::WatchedLines(r.lines);
  }
  EXPECT_EQ(runs[0], runs[1]);
  const std::vector<std::string>& w = runs[0];
  // The door opened to 4 below its neighbours' ceilings; the lift went down
  // to the corridor's floor and came back up.
  bool dooropen = false, liftdown = false, liftbackup = false, keymessage = false;
  for (const std::string& l : w) {
    if (e2e::LineValue(l, "sector 2 floor 0 ceiling ") == 124) dooropen = true;
    if (e2e::LineValue(l, "sector 3 floor ") == 0) liftdown = true;
    if (liftdown && e2e::LineValue(l, "sector 3 floor ") == 16) liftbackup = true;
    if (l.find("message You need a blue key to open this door") != std::string::npos) keymessage = true;
  }
  std::string all;
  for (const std::string& l : w) all += l + "\n";
  EXPECT_TRUE(dooropen) << all;
  EXPECT_TRUE(liftdown) << all;
  EXPECT_TRUE(liftbackup) << all;
  EXPECT_TRUE(keymessage) << all;
  // The player stopped at the blue door: section 4 ends at x = 640.
  const std::string& player = w.back();
  ASSERT_EQ(player.rfind("Player 1:", 0), 0u) << all;
  const int x = e2e::LineValue(player, "x=");
  EXPECT_GT(x, 560 * 65536) << all;
  EXPECT_LE(x, 624 * 65536) << all;
}
