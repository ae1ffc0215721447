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

void WriteMapWad(const TempDir& dir, const MapBuilder& map) {
  WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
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
