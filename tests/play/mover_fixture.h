// Tests of the movers and line specials on maps loaded through the level
// loader: rows of sections (Corridor) with tags and specials, tics run by
// hand, and the sounds of the sectors recorded as "sfx <sector> <n>" (built-in
// sounds) and "game <sector> <n>" (the game's sound table).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_argv.h"
#include "mapplay_fixture.h"
#include "play/p_spec.h"

class MoverTest : public MapPlayTest {
 protected:
  void SetUp() override {
    MapPlayTest::SetUp();
    compatibilitymode = false;
    playhooks.startsoundfrom = [](const soundorigin_t* o, int32_t sfx) {
      hookcalls.push_back("sfx " + std::to_string(OriginSector(o)) + " " + std::to_string(sfx));
    };
    playhooks.startgamesoundfrom = [](const soundorigin_t* o, int32_t n) {
      hookcalls.push_back("game " + std::to_string(OriginSector(o)) + " " + std::to_string(n));
    };
    playhooks.exitlevel = [] { hookcalls.push_back("exit"); };
    playhooks.secretexitlevel = [] { hookcalls.push_back("secretexit"); };
  }
  void TearDown() override {
    M_ResetArgvForTesting();
    myargc = 0;
    deathmatch = 0;
    usetagindex = true;
    MapPlayTest::TearDown();
  }

  static int32_t OriginSector(const soundorigin_t* o) {
    for (int32_t i = 0; i < numsectors; i++)
      if (&sectors[i].soundorg == o) return i;
    return -1;
  }

  // Loads the map and starts its specials as a level start does.
  void Start(const testsupport::MapBuilder& map) {
    LoadMap(map);
    for (player_t& p : players) p = player_t{};
    for (bool& b : playeringame) b = false;
    P_SpawnSpecials();
    hookcalls.clear();
  }

  // n play tics of thinkers and specials.
  void Run(int32_t n) {
    for (int32_t i = 0; i < n; i++) {
      P_RunThinkers();
      P_UpdateSpecials();
      leveltime++;
    }
  }
  // Tics until the predicate holds (at most `limit`); the count, or -1.
  template <typename Pred>
  int32_t RunUntil(Pred done, int32_t limit = 5000) {
    for (int32_t i = 0; i < limit; i++) {
      if (done()) return i;
      Run(1);
    }
    return done() ? limit : -1;
  }

  static int32_t Floor(int32_t s) { return sectors[s].floorheight >> FRACBITS; }
  static int32_t Ceiling(int32_t s) { return sectors[s].ceilingheight >> FRACBITS; }
  static bool Idle(int32_t s) { return !sectors[s].floordata && !sectors[s].ceilingdata; }
  // Runs until the sector has no mover left.
  int32_t Settle(int32_t s, int32_t limit = 5000) {
    return RunUntil([s] { return Idle(s); }, limit);
  }

  // A line record with a special and a tag, on no map (for the handlers that
  // read only those and the front sector).
  line_t* Line(int16_t special, int16_t tag, sector_t* front = nullptr) {
    scratchline = line_t{};
    scratchline.special = special;
    scratchline.tag = tag;
    scratchline.frontsector = front;
    return &scratchline;
  }

  // A monster body (solid, shootable, 56 high) in a sector's middle.
  mobj_t* Monster(int32_t x, int32_t y) {
    const int32_t type = NewType(MF_SOLID | MF_SHOOTABLE);
    return Spawn(type, x, y);
  }

  // Command-line switches for the next level start.
  static void Args(const std::vector<std::string>& args) {
    myargv[0] = "ZORV3D";
    myargc = 1;
    for (const std::string& a : args) myargv[myargc++] = UpperCaseText(a);
  }

  line_t scratchline;
};

// Sections of a row: floor, ceiling, tag, special; each 128 units long.
inline testsupport::MapSector Section(int16_t floor, int16_t ceiling, int16_t tag = 0, int16_t special = 0,
                                      const std::string& floorpic = "FLOOR0") {
  testsupport::MapSector s;
  s.floor = floor;
  s.ceiling = ceiling;
  s.tag = tag;
  s.special = special;
  s.floorpic = floorpic;
  return s;
}
