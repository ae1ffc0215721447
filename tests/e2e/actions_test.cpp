// Actor definitions that steer their own state chains in the real program:
// jumps, a countdown, spawned debris and missiles, and console commands, of
// which only the harmless ones run.
#include <gtest/gtest.h>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

const char* const defs =
    "ACTOR TestDebris 3401\r\n{\r\n  Radius 4\r\n  Height 4\r\n  States\r\n  {\r\n  Spawn:\r\n"
    "    TDEB A -1\r\n    Stop\r\n  }\r\n}\r\n"
    "ACTOR TestBall 3402\r\n{\r\n  Radius 6\r\n  Height 8\r\n  Speed 10\r\n  PROJECTILE\r\n  States\r\n  {\r\n"
    "  Spawn:\r\n    TBAL A 4\r\n    Loop\r\n  Death:\r\n    TBAL B 4\r\n    Stop\r\n  }\r\n}\r\n"
    "ACTOR TestSpawner 3400\r\n{\r\n  Radius 16\r\n  Height 56\r\n  States\r\n  {\r\n  Spawn:\r\n"
    "    TSPW A 2\r\n"  // the spawn state's own action does not run at spawning
    "    TSPW A 2 A_ConsoleCommand(\"printf\", \"hello\")\r\n"
    "  Cycle:\r\n"
    "    TSPW A 4 A_SpawnItemEx(\"TestDebris\", 16, 8, 0, 1, 0, 2, 0, 0, 128)\r\n"
    "    TSPW A 4 A_CustomMissile(\"TestBall\", 32, 0, 45, 2, 10)\r\n"
    "    TSPW A 4 A_CountdownArg(C_ARG1, \"Cycle\")\r\n"
    "    TSPW A 4 A_Jump(128, \"Cycle\")\r\n"
    "    TSPW A 4 A_ConsoleCommand(\"quit\")\r\n"
    "    Goto Cycle\r\n  }\r\n}\r\n";

}  // namespace

TEST(ActorActions, FlowSpawnsAndHarmlessConsoleCommandsTheSameEveryRun) {
  TempDir dir;
  MapBuilder map = TwoRooms();
  map.thing(64, 128, 1);
  map.thing(160, 128, 3400);
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
  wad.lump("ACTORDEF", defs);
  AddRendererLumps(wad);
  AddMapWithResources(wad, map, "E1M1");
  wad.save(dir, "map.wad");
  std::string summaries[2];
  for (std::string& summary : summaries) {
    const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file map.wad", "ZORV_TEST_PLAYLEVEL=1,1,350");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Definitions reach the tables as patch lines, which are upper case.
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"HELLO"}, true)) << r.out;
    const std::string refusal = "A_ConsoleCommand(): Console command \"QUIT\" of actor \"TESTSPAWNER\" not run";
    const size_t first = r.out.find(refusal);
    EXPECT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(first, r.out.rfind(refusal));
    // The game did not quit: the level ran its tics and reported them.
    const size_t at = r.out.find("ZORV_TEST_PLAYLEVEL: 350 tics");
    ASSERT_NE(at, std::string::npos) << r.out;
    summary = r.out.substr(at, r.out.find('\r', at) - at);
    int tics = 0, thinkers = 0;
    ASSERT_EQ(std::sscanf(summary.c_str(), "ZORV_TEST_PLAYLEVEL: %d tics, %d thinkers", &tics, &thinkers), 2);
    EXPECT_GT(thinkers, 3) << summary;  // debris and missiles beside the player and the spawner
  }
  EXPECT_EQ(summaries[0], summaries[1]);
}
