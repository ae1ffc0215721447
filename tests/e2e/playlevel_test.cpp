// Level set-up in the real program: with the test seam ZORV_TEST_PLAYLEVEL
// the program sets up a map of a fixture WAD after its start-up, runs the
// play ticker, and shuts down; a damaged map ends the run with its message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/renderer.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

void WriteMapWad(const TempDir& dir, const MapBuilder& map, const std::string& actordef = "") {
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
  if (!actordef.empty()) wad.lump("ACTORDEF", actordef);
  AddRendererLumps(wad);
  AddMapWithResources(wad, map, "E1M1");
  wad.save(dir, "map.wad");
}

}  // namespace

TEST(PlayLevel, SetsUpTheLevelRunsTicsAndShutsDown) {
  TempDir dir;
  MapBuilder map = TwoRooms();
  map.thing(64, 64, 1);
  WriteMapWad(dir, map);
  const e2e::programrun_t r = e2e::RunProgramIn(dir, "-devparm -file map.wad", "ZORV_TEST_PLAYLEVEL=1,1,3");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines,
                                {"P_Init: Init Playloop state.", "-------------", "Loading E1M1", "P_LoadThings()",
                                 "P_SpawnSpecials()", "P_GlobalAdjustSwimming()", "R_Clear32Cache()",
                                 "P_ShutDown: Shut down Playloop state."},
                                true))
      << r.out;
}

// The game's precache flag is on by default: the level's graphics and
// sounds are loaded in the set-up, after the specials and before its first
// tic runs.
TEST(PlayLevel, TheSetUpPrecachesTheLevelBeforeItsFirstTic) {
  TempDir dir;
  MapBuilder map = TwoRooms();
  map.thing(64, 64, 1);
  WriteMapWad(dir, map);
  const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file map.wad", "ZORV_TEST_PLAYLEVEL=1,1,3");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines,
                                {"Loading E1M1", "R_PrecacheLevel()", " Precaching flats", " Precaching textures",
                                 " Precaching sprites", "S_PrecacheSounds()", "ZORV_TEST_PLAYLEVEL: 3 tics"},
                                false))
      << r.out;
  EXPECT_NE(r.out.find("KB memory usage for sound cache"), std::string::npos) << r.out;
}

TEST(PlayLevel, WithoutDevparmNoStepLines) {
  TempDir dir;
  WriteMapWad(dir, ConvexRoom());
  const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file map.wad", "ZORV_TEST_PLAYLEVEL=1,1");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1"}, true)) << r.out;
  EXPECT_EQ(r.out.find("P_LoadThings()"), std::string::npos);
}

TEST(PlayLevel, ADamagedMapEndsTheRunWithItsMessage) {
  TempDir dir;
  MapBuilder map = TwoRooms();
  map.lines[3].v1 = 311;
  WriteMapWad(dir, map);
  const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file map.wad", "ZORV_TEST_PLAYLEVEL=1,1,1");
  EXPECT_EQ(r.code, 1);
  const std::string message = "P_SetupLevel(): E1M1 LINEDEFS entry 3: start vertex 311 out of range 0..5";
  EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// Scripted input: player 1 runs forward (east) for two seconds; the printed
// position and view height are the same in a second run.
TEST(PlayLevel, ScriptedInputRunsPlayerOneForwardTheSameEveryRun) {
  TempDir dir;
  MapBuilder map = TwoRooms();
  map.thing(64, 64, 1);
  WriteMapWad(dir, map);
  std::string lines[2];
  for (std::string& line : lines) {
    const e2e::programrun_t r =
        e2e::RunProgramIn(dir, "-file map.wad", "ZORV_TEST_PLAYLEVEL=1,1,70 ZORV_TEST_PLAYERINPUT=50");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const size_t at = r.out.find("Player 1: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    line = r.out.substr(at, r.out.find('\n', at) - at);
    int x = 0, y = 0, z = 0, viewz = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Player 1: x=%d y=%d z=%d viewz=%d", &x, &y, &z, &viewz), 4) << line;
    EXPECT_GT(x, 64 * 65536 + 100 * 65536) << line;  // ran well ahead
    EXPECT_LT(std::abs(y - 64 * 65536), 2 * 65536) << line;  // along its facing
    EXPECT_GT(viewz, z + 40 * 65536) << line;
    EXPECT_LE(viewz, z + 52 * 65536) << line;
  }
  EXPECT_EQ(lines[0], lines[1]);
}

// A level with items, decorations, pushables and monsters of its own
// definitions, and one thing of an unknown number (which spawns nothing, as
// no "UNKNOWN" actor is defined), runs ten seconds of play.
TEST(PlayLevel, ThingsOfEveryKindRunTenSecondsOfPlay) {
  const char* const defs =
      "ACTOR TestMedkit 3200\r\n{\r\n  +COUNTITEM\r\n  States\r\n  {\r\n  Spawn:\r\n    TMED A -1\r\n    Stop\r\n  }\r\n}\r\n"
      "ACTOR TestLamp 3201\r\n{\r\n  Radius 16\r\n  Height 48\r\n  +SOLID\r\n  States\r\n  {\r\n  Spawn:\r\n"
      "    TLMP AB 4\r\n    Loop\r\n  }\r\n}\r\n"
      "ACTOR TestCrate 3202\r\n{\r\n  Radius 20\r\n  Height 32\r\n  +SOLID\r\n  +PUSHABLE\r\n  States\r\n  {\r\n"
      "  Spawn:\r\n    TCRT A -1\r\n    Stop\r\n  }\r\n}\r\n"
      "ACTOR TestStatue 3203\r\n{\r\n  Health 50\r\n  Radius 20\r\n  Height 56\r\n  MONSTER\r\n  States\r\n  {\r\n"
      "  Spawn:\r\n    TSTA A -1\r\n    Stop\r\n  }\r\n}\r\n";
  TempDir dir;
  // No player start: the count below holds the map's own things only.
  MapBuilder map = TwoRooms();
  for (int16_t x : {100, 140, 180}) map.thing(x, 200, 3200);  // three items
  map.thing(200, 100, 3201);                                  // a decoration
  map.thing(300, 100, 3202);                                  // two pushables
  map.thing(300, 200, 3202);
  for (int16_t x : {160, 220}) map.thing(x, 300, 3203);       // two monsters
  map.thing(250, 250, 4321);                                  // a number nobody defines
  WriteMapWad(dir, map, defs);
  const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file map.wad", "ZORV_TEST_PLAYLEVEL=1,1,350");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("P_SpawnMapThing(): Unknown type 4321 at (250, 250)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ZORV_TEST_PLAYLEVEL: 350 tics, 8 thinkers, 2 kills, 3 items"), std::string::npos) << r.out;
}

// A player in the left room and five hitscan monsters of an add-on's own
// definition in the right one: in twenty seconds they wake, chase and
// shoot, and a second run ends with the same health, kills and checksum.
TEST(PlayLevel, MonstersWakeChaseAndAttackTheSameEveryRun) {
  const char* const defs =
      "ACTOR TestGunner 3300\r\n{\r\n  Health 40\r\n  Radius 20\r\n  Height 56\r\n  Speed 8\r\n  PainChance 200\r\n"
      "  MONSTER\r\n  States\r\n  {\r\n  Spawn:\r\n    TGUN AB 10 A_Look\r\n    Loop\r\n  See:\r\n"
      "    TGUN AABBCCDD 4 A_Chase\r\n    Loop\r\n  Missile:\r\n    TGUN E 10 A_FaceTarget\r\n"
      "    TGUN F 8 A_PosAttack\r\n    TGUN E 8\r\n    Goto See\r\n  Pain:\r\n    TGUN G 3\r\n"
      "    TGUN G 3 A_Pain\r\n    Goto See\r\n  Death:\r\n    TGUN H 5 A_Scream\r\n    TGUN I 5 A_Fall\r\n"
      "    TGUN J -1\r\n    Stop\r\n  }\r\n}\r\n";
  TempDir dir;
  MapBuilder map = TwoRooms();
  map.thing(64, 128, 1);
  for (int16_t y : {40, 80, 128, 176, 216}) map.thing(440, y, 3300, 180);
  WriteMapWad(dir, map, defs);
  std::string lines[2];
  for (std::string& line : lines) {
    const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file map.wad -skill 3", "ZORV_TEST_PLAYLEVEL=1,1,700");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const size_t at = r.out.find("ZORV_TEST_PLAYLEVEL: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    line = r.out.substr(at, r.out.find('\r', at) - at);
    int tics = 0, thinkers = 0, kills = 0, items = 0, health = 0, killed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "ZORV_TEST_PLAYLEVEL: %d tics, %d thinkers, %d kills, %d items, player health %d, %d killed",
                          &tics, &thinkers, &kills, &items, &health, &killed),
              6)
        << line;
    EXPECT_EQ(tics, 700);
    EXPECT_EQ(kills, 5);
    EXPECT_LT(health, 100) << line;  // they saw the player and shot
  }
  EXPECT_EQ(lines[0], lines[1]);
}
