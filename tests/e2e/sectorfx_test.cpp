// Sector effects in the real program: a scripted player shoots a pane of
// glass out of the way, walks over a teleport line, rides a conveyor floor
// and drops into a pool whose underwater partner lies in a separate part of
// the map; a glowing light is watched and an ANIMDEFS animation runs. A
// second run prints the same positions, lights and play-state checksum.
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

MapSector Sec(int16_t floor, int16_t ceiling, int16_t tag = 0, int16_t special = 0, int16_t light = 160) {
  MapSector s;
  s.floor = floor;
  s.ceiling = ceiling;
  s.tag = tag;
  s.special = special;
  s.light = light;
  return s;
}

// West: 0 the start (glowing), 1 before the teleport line, 2 past it, 3 the destination room (tag 5), 4 a conveyor east, 5 the pool's
// surface 64 below (tag 2). East, apart: the underwater room (tag 2).
void WritePoolWad(const TempDir& dir) {
  CellMap west = Corridor({Sec(0, 128, 0, 8, 200), Sec(0, 128, 0, 0, 120), Sec(0, 128), Sec(0, 128, 5), Sec(0, 128, 0, 74),
                           Sec(-64, 128, 2, 14)});
  // Glass between the start and the next section holds the player back
  // until a shot shatters it.
  const int glass = west.joinLine(0, 0, true);
  MapLine& pane = west.lines[size_t(glass)];
  pane.special = 121;
  pane.flags |= MAPLINE_BLOCKING;
  west.sides[pane.front].middle = west.sides[pane.back].middle = "WALL0";
  const int teleport = west.joinLine(1, 0, true);
  FlipLine(west, teleport);  // crossed eastward from its front
  west.lines[size_t(teleport)].special = 97;
  west.lines[size_t(teleport)].tag = 5;
  west.thing(32, 64, 1, 0);
  west.thing(3 * 128 + 16, 64, 14, 0);  // the teleport destination, facing east
  CellMap east = Corridor({Sec(-512, -64, 2, 10)}, 128);
  for (MapVertex& v : east.vertexes) v.x = int16_t(v.x + 2048);
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
  AddRendererLumps(wad);
  const MapBuilder map = SideBySide(west, east);
  AddMapWithResources(wad, map, "E1M1");
  wad.lump("ANIMDEFS", "flat FLOOR0\r\n  pic 1 tics 3\r\n  pic 2 rand 2 6\r\n");
  // The pistol the player starts with, for the shot at the glass.
  wad.lump("ACTORDEF",
           "WEAPON Pistol\r\n  ammo Bullet\r\n  states\r\n  {\r\n  Up:\r\n    PISG A 1 A_Raise\r\n    Loop\r\n"
           "  Down:\r\n    PISG A 1 A_Lower\r\n    Loop\r\n  Ready:\r\n    PISG A 1 A_WeaponReady\r\n    Loop\r\n"
           "  Attack:\r\n    PISG B 4 A_FirePistol\r\n    PISG A 4 A_ReFire\r\n    Goto Ready\r\n  }\r\n");
  wad.save(dir, "pool.wad");
}

}  // namespace

TEST(SectorEffects, ThroughTeleportConveyorAndWaterTheSameEveryRun) {
  TempDir dir;
  WritePoolWad(dir);
  // Firing the pistol at the glass, then walking east, crouched so that the
  // view dips under the pool's surface.
  const std::string input = "0*20;0,0,0,1*10;25,0,0,0,8";
  std::vector<std::string> runs[2];
  for (auto& printed : runs) {
    const e2e::programrun_t r = e2e::RunProgramIn(
        dir, "-file pool.wad", "ZORV_TEST_PLAYLEVEL=1,1,450 ZORV_TEST_SECTORWATCH=0,5 ZORV_TEST_PLAYERINPUT='" + input + "'");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("P_InitFTAnims"), std::string::npos) << r.out;
    printed = e2e::WatchedLines(r.lines);
  }
  EXPECT_EQ(runs[0], runs[1]);
  std::string all;
  for (const std::string& l : runs[0]) all += l + "\n";
  // The glow of the start room moves between its darker neighbour + 8 and
  // its own light - 8.
  int lowest = 255, highest = 0;
  for (const std::string& l : runs[0]) {
    const int light = e2e::LineValue(l, "sector 0 floor 0 ceiling 128 light ");
    if (light < 0) continue;
    lowest = std::min(lowest, light);
    highest = std::max(highest, light);
  }
  EXPECT_GE(lowest, 128) << all;
  EXPECT_LE(highest, 192) << all;
  EXPECT_LT(lowest, highest) << all;
  // The player ends in the underwater room, far east of the pool.
  const std::string& player = runs[0].back();
  ASSERT_EQ(player.rfind("Player 1:", 0), 0u) << all;
  EXPECT_GT(e2e::LineValue(player, "x="), 2048 * 65536) << all;
  EXPECT_LT(e2e::LineValue(player, "z="), -64 * 65536) << all;

  // Unshot, the glass holds the player in the start section.
  const e2e::programrun_t unshot =
      e2e::RunProgramIn(dir, "-file pool.wad", "ZORV_TEST_PLAYLEVEL=1,1,60 ZORV_TEST_PLAYERINPUT=25");
  ASSERT_EQ(unshot.code, 0) << unshot.out << unshot.err;
  const std::vector<std::string> stopped = e2e::WatchedLines(unshot.lines);
  ASSERT_FALSE(stopped.empty()) << unshot.out;
  EXPECT_LE(e2e::LineValue(stopped.back(), "x="), (128 - 16) * 65536) << unshot.out;
}

namespace {

// An add-on whose ANIMDEFS holds a one-frame animation and then 200 of two
// frames: the game starts with a warning for the one-frame animation and
// for each one past the 128 it keeps, and its map plays and draws.
TEST(SectorEffects, AnAddOnWithTooManyAnimationsStartsWithWarningsAndPlays) {
  TempDir dir;
  std::string animdefs = "flat FLOOR0 pic 1 tics 5\r\n";
  for (int i = 0; i < 200; i++) animdefs += "flat CEIL0 pic 1 tics 2 pic 2 tics 3\r\n";
  MapBuilder room = ConvexRoom();
  room.thing(128, 128, 1);
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
  AddRendererLumps(wad);
  AddMapWithResources(wad, room, "E1M1");
  wad.lump("ANIMDEFS", animdefs);
  wad.save(dir, "anims.wad");
  const e2e::programrun_t r = e2e::RunProgramIn(dir, "-file anims.wad -warp 1 1 -singletics", "ZORV_TEST_EXIT_TIC=70");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  int skipped = 0;
  for (const std::string& l : r.lines) skipped += l.find("more than 128 animations, CEIL0 skipped") != std::string::npos;
  EXPECT_EQ(skipped, 200 - 128) << r.out;
  // The warnings name the lump, its file and the line.
  EXPECT_NE(r.out.find("ANIMDEFS of " + dir.path()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("anims.wad, line 1: animation of FLOOR0 has fewer than 2 frames, skipped"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("anims.wad, line 130: more than 128 animations, CEIL0 skipped"), std::string::npos) << r.out;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", "gametic 70 gamestate gs_level map E1M1 "}))
      << r.out;
}

}  // namespace
