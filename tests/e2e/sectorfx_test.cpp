// Sector effects in the real program: a scripted player walks over a
// teleport line, rides a conveyor floor and drops into a pool whose
// underwater partner lies in a separate part of the map; a glowing light is
// watched and an ANIMDEFS animation runs. A second run prints the same
// positions, lights and play-state checksum.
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
  wad.save(dir, "pool.wad");
}

}  // namespace

TEST(SectorEffects, ThroughTeleportConveyorAndWaterTheSameEveryRun) {
  TempDir dir;
  WritePoolWad(dir);
  // Walking east, crouched so that the view dips under the pool's surface.
  const std::string input = "25,0,0,0,8";
  std::vector<std::string> runs[2];
  for (auto& printed : runs) {
    const e2e::programrun_t r = e2e::RunProgramIn(
        dir, "-file pool.wad", "ZORV_TEST_PLAYLEVEL=1,1,420 ZORV_TEST_SECTORWATCH=0,5 ZORV_TEST_PLAYERINPUT='" + input + "'");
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
}
