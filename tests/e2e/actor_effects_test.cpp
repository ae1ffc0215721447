// Actor effects in the real program: a summoner spawns minions as their
// master, kills them and raises them, a ghost fades out and is gone, a
// quake shakes the player, and two things fire door specials through the
// line effect of their states: a repeatable one that reopens its door and a
// one-shot one whose door opens once. A second run prints the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

const char* const defs =
    "ACTOR TestMinion 3411\r\n{\r\n  Health 20\r\n  Radius 12\r\n  Height 40\r\n  MONSTER\r\n  States\r\n  {\r\n"
    "  Spawn:\r\n    TMIN A -1\r\n    Stop\r\n"
    "  Death:\r\n    TMIN B 4 A_ConsoleCommand(\"printf\", \"minion down\")\r\n    TMIN C -1\r\n    Stop\r\n"
    "  Raise:\r\n    TMIN B 4 A_ConsoleCommand(\"printf\", \"minion up\")\r\n    Goto Spawn\r\n  }\r\n}\r\n"
    "ACTOR TestSummoner 3410\r\n{\r\n  Radius 16\r\n  Height 56\r\n  States\r\n  {\r\n  Spawn:\r\n"
    "    TSUM A 2\r\n"  // the spawn state's own action does not run at spawning
    "    TSUM A 5 A_SpawnItemEx(\"TestMinion\", 0, 40, 0, 0, 0, 0, 0, 16)\r\n"  // SXF_SETMASTER
    "    TSUM A 5 A_SpawnItemEx(\"TestMinion\", 0, -40, 0, 0, 0, 0, 0, 16)\r\n"
    "    TSUM A 10 A_Quake(40, 2.0)\r\n"
    "    TSUM A 10 A_KillChildren\r\n"
    "    TSUM A 20 A_RaiseChildren\r\n"
    "    TSUM A -1\r\n    Stop\r\n  }\r\n}\r\n"
    "ACTOR TestGhost 3412\r\n{\r\n  Radius 16\r\n  Height 56\r\n  States\r\n  {\r\n  Spawn:\r\n"
    "    TGHO A 3 A_ConsoleCommand(\"printf\", \"ghost\")\r\n    TGHO A 3 A_FadeOut(0.25)\r\n    Loop\r\n  }\r\n}\r\n";

// The line effect takes its special and tag from the state's misc values,
// which patches set: one thing with the repeatable door (63, tag 5), one
// with the one-shot door (29, tag 6).
const char* const patch =
    "Frame NewFrame 0\nDuration = 10\nNext Frame = NewFrame 0\nCodep Frame = A_LineEffect\n"
    "Unknown 1 = 63\nUnknown 2 = 5\n\n"
    "Frame NewFrame 1\nDuration = 10\nNext Frame = NewFrame 1\nCodep Frame = A_LineEffect\n"
    "Unknown 1 = 29\nUnknown 2 = 6\n\n"
    "Thing RepeatFirer\nID # = 3420\nInitial Frame = NewFrame 0\n\n"
    "Thing OnceFirer\nID # = 3421\nInitial Frame = NewFrame 1\n";

MapSector Sec(int16_t ceiling, int16_t tag = 0) {
  MapSector s;
  s.ceiling = ceiling;
  s.tag = tag;
  return s;
}

// Sections from the west: 0 the start with the firers, 1 a door (tag 5),
// 2 the summoner's room, 3 a door (tag 6), 4 the ghost's room.
void WriteWad(const TempDir& dir) {
  CellMap map = Corridor({Sec(128), Sec(0, 5), Sec(128), Sec(0, 6), Sec(128)});
  map.thing(32, 64, 1, 0);
  map.thing(96, 32, 3420);
  map.thing(96, 96, 3421);
  map.thing(320, 64, 3410);
  map.thing(576, 64, 3412);
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
  wad.lump("ACTORDEF", defs);
  wad.lump("DEHACKED", patch);
  AddRendererLumps(wad);
  AddMapWithResources(wad, map, "E1M1");
  wad.save(dir, "effects.wad");
}

// The ceilings of a watched sector, in order.
std::vector<int> Ceilings(const std::vector<std::string>& lines, int sector) {
  std::vector<int> out;
  const std::string key = "sector " + std::to_string(sector) + " floor 0 ceiling ";
  for (const std::string& l : lines) {
    const int v = e2e::LineValue(l, key);
    if (v >= 0) out.push_back(v);
  }
  return out;
}

}  // namespace

TEST(ActorEffects, SummonerGhostQuakeAndLineEffectsTheSameEveryRun) {
  TempDir dir;
  WriteWad(dir);
  std::string summaries[2];
  std::vector<std::string> watched[2];
  for (int run = 0; run < 2; run++) {
    const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file effects.wad",
                                                  "ZORV_TEST_PLAYLEVEL=1,1,455 ZORV_TEST_SECTORWATCH=1,3");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Printed text reaches the tables as patch lines, which are upper case.
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"MINION DOWN", "MINION DOWN", "MINION UP", "MINION UP"}, true)) << r.out;
    int ghosts = 0, ups = 0;
    for (const std::string& l : r.lines) {
      ghosts += l == "GHOST";
      ups += l == "MINION UP";
    }
    EXPECT_EQ(ghosts, 3) << r.out;  // removed by its fourth fade
    EXPECT_EQ(ups, 2) << r.out;
    const size_t at = r.out.find("ZORV_TEST_PLAYLEVEL: 455 tics");
    ASSERT_NE(at, std::string::npos) << r.out;
    summaries[run] = r.out.substr(at, r.out.find('\r', at) - at);
    watched[run] = e2e::WatchedLines(r.lines);
  }
  EXPECT_EQ(summaries[0], summaries[1]);
  EXPECT_EQ(watched[0], watched[1]);
  std::string all;
  for (const std::string& l : watched[0]) all += l + "\n";

  // The repeatable door opened, began to close and opened again.
  const std::vector<int> repeat = Ceilings(watched[0], 1);
  bool opened = false, fell = false, reopened = false;
  for (size_t i = 1; i < repeat.size(); i++) {
    if (repeat[i] == 124) opened = true;
    if (opened && repeat[i] < repeat[i - 1]) fell = true;
    if (fell && repeat[i] > repeat[i - 1]) reopened = true;
  }
  EXPECT_TRUE(reopened) << all;
  // The one-shot door opened once and stayed shut after it closed.
  const std::vector<int> once = Ceilings(watched[0], 3);
  ASSERT_GE(once.size(), 10u) << all;
  bool onceopened = false;
  size_t closedat = 0;
  for (size_t i = 0; i < once.size(); i++) {
    if (once[i] == 124) onceopened = true;
    if (onceopened && once[i] == 0 && closedat == 0) closedat = i;
  }
  EXPECT_TRUE(onceopened) << all;
  ASSERT_GT(closedat, 0u) << all;
  for (size_t i = closedat; i < once.size(); i++) EXPECT_EQ(once[i], 0) << all;
}
