// The play-state checksum is one figure for both programs: the same map and
// input give the same checksum at every tic in Zorv3D and in GLZorv3D,
// whatever each draws, on the sample's maps and on a map of many small
// sectors with things standing on their lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/d_pelkor_text.h"
#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

using testsupport::TempDir;

// 10 x 10 cells of 64 units, each a sector of its own with its floor, its
// ceiling and its light, in the sample's flats and textures; the player
// starts in a corner cell and monsters and items stand on the lines
// between cells and on their corners.
testsupport::CellMap SmallSectors() {
  std::vector<testsupport::MapSector> sectors;
  for (int i = 0; i < 100; i++) {
    testsupport::MapSector s;
    s.floor = int16_t((i * 37 % 4) * 8);
    s.ceiling = int16_t(128 + (i % 3) * 16);
    s.floorpic = i % 2 ? "ZFLOOR1" : "ZFLOOR2";
    s.ceilingpic = i % 5 ? "ZCEIL1" : "ZCEIL2";
    s.light = int16_t(112 + (i * 53) % 144);
    sectors.push_back(s);
  }
  testsupport::CellMap map(10, 10, 64, sectors, [](int col, int row) { return row * 10 + col; });
  for (testsupport::MapSide& side : map.sides) {
    if (side.middle != "-") side.middle = "ZBRICK1";
    side.top = "ZMETAL1";
    side.bottom = "ZSTEP1";
  }
  map.thing(96, 96, 1, 45);
  // On vertical lines, on horizontal lines and on corners.
  map.thing(320, 352, 3001, 180);
  map.thing(480, 192, 3004, 90);
  map.thing(384, 384, 3001, 225);
  map.thing(192, 160, 2007);
  map.thing(256, 64, 2011);
  map.thing(128, 448, 3004, 0);
  map.thing(576, 576, 3001, 270);
  map.thing(64, 256, 2007);
  return map;
}

// The per-tic checksum lines of a run.
std::vector<std::string> TicLines(const e2e::programrun_t& r) {
  std::vector<std::string> tics;
  for (const std::string& l : r.lines)
    if (l.rfind("tic ", 0) == 0) tics.push_back(l);
  return tics;
}

TEST(PlayState, BothProgramsGiveTheSameChecksumAtEveryTic) {
  TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  // E1M2 starts without its briefing pictures, which wait for a key.
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nshowbriefingscreen=0\r\n");
  testsupport::WadBuilder w;
  SmallSectors().addTo(w, "E1M1");
  w.save(d, "cells.wad");
  // Walk, turn and fire through the first rooms.
  const std::string env =
      "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=70 ZORV_TEST_TICINPUT='20:25,0,200,1;20:0,20,-300,1;30:30,-10,100,0'";
  const std::string common = " -singletics -nosound -nomusic -geom 320x200";
  for (const char* map : {"-warp 1 1", "-warp 1 2", "-warp 1 3", "-file cells.wad -warp 1 1"}) {
    std::vector<std::string> tics[2];
    for (int p = 0; p < 2; p++) {
      const std::string program = p ? "GLZorv3D" : "Zorv3D";
      const e2e::programrun_t r = e2e::RunProgramIn(d, map + common, env, program);
      ASSERT_EQ(r.code, 0) << program << " " << map << "\n" << r.out << r.err;
      tics[p] = TicLines(r);
      ASSERT_EQ(tics[p].size(), 70u) << program << " " << map << "\n" << r.out;
    }
    // The state moves with the play, and alike in both.
    EXPECT_NE(tics[0][5].substr(tics[0][5].find(" crc")), tics[0][69].substr(tics[0][69].find(" crc"))) << map;
    for (size_t t = 0; t < tics[0].size(); t++)
      if (tics[0][t] != tics[1][t]) {
        ADD_FAILURE() << map << ": Zorv3D " << tics[0][t] << ", GLZorv3D " << tics[1][t];
        break;
      }
  }
}

}  // namespace
