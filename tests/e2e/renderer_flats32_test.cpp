// Floors, ceilings and walls of the 32-bit detail levels in the real
// program: the same frame whether the spans and wall batches are drawn at
// once or queued for the worker pool and the wall threads, at each 32-bit
// level, and the 32-bit cache commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/frames.h"
#include "support/images.h"
#include "support/maps.h"
#include "support/tempdir.h"

namespace {

using namespace testsupport;

struct flatsrun_t {
  e2e::programrun_t run;
  std::vector<uint32_t> shot;
};

// Runs the level at a detail level with or without multithreading; the
// console file, run a few frames in, takes a screenshot and works the cache
// commands.
flatsrun_t RunAt(int detail, bool threaded) {
  TempDir d;
  WadBuilder wad;
  AddCodedProgramLumps(wad);
  MapBuilder map = CodedTerraces(8);
  // Every third cell's floor ripples, every fifth cell's ceiling.
  for (size_t i = 0; i < map.sectors.size(); i++) map.sectors[i].tag = int16_t(i % 3 == 0 ? 1 : (i % 5 == 0 ? 2 : 0));
  map.lines[0].special = 279, map.lines[0].tag = 1;
  map.lines[1].special = 280, map.lines[1].tag = 2;
  map.thing(100, 90, 1, 40);
  map.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=" + std::to_string(detail) +
                            "\r\nallowhidetails=1\r\nusemultithread=" + (threaded ? "1" : "0") +
                            "\r\noptimizedcolumnrendering=1\r\nforce_numwallrenderingthreads_32bit=3"
                            "\r\nscreenblocks=13\r\ndisplaydiskbusyicon=0\r\n");
  d.write("flats.con", "screenshot\r\ncachehit\r\nresetcachehit\r\ncachehit\r\nresetcache\r\nclearcache\r\n");
  flatsrun_t r;
  r.run = e2e::RunProgramIn(d, "-warp 1 1 -nosound -nomusic -nointro -geom 320x200 -con flats.con",
                            "ZORV_TEST_INPUT_EVENT=8 ZORV_TEST_EXIT_TIC=12");
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  int width = 0, height = 0;
  if (!shots.empty()) r.shot = ReadPngColors(shots.back(), width, height);
  return r;
}

TEST(RendererFlats32, QueuedSpansDrawTheSerialFrameAtEveryLevel) {
  for (int detail = 3; detail <= 5; detail++) {
    const flatsrun_t serial = RunAt(detail, false);
    const flatsrun_t threaded = RunAt(detail, true);
    ASSERT_EQ(serial.run.code, 0) << serial.run.out << serial.run.err;
    ASSERT_EQ(threaded.run.code, 0) << threaded.run.out << threaded.run.err;
    ASSERT_EQ(serial.shot.size(), 64000u) << detail << serial.run.out;
    EXPECT_TRUE(serial.shot == threaded.shot) << "detail " << detail;
    // Lit floors, ceilings and walls of many shades, not a blank screen.
    EXPECT_GT(std::set<uint32_t>(serial.shot.begin(), serial.shot.end()).size(), 64u) << detail;
    for (const flatsrun_t* r : {&serial, &threaded}) {
      EXPECT_TRUE(e2e::LinesInOrder(r->run.lines, {"R_InitWallsCache32", "R_InitFlatsCache32"})) << r->run.out;
      // Three blocks, the reset line, then nothing looked up; then the two
      // cache commands.
      EXPECT_TRUE(e2e::LinesInOrder(r->run.lines,
                                    {"Columns:", " ", " ", " ", " 32 bit cache hit factor for columns = ", "Flats:",
                                     " ", " ", " ", " 32 bit cache hit factor for flats = ", "Total:", " ", " ", " ",
                                     " 32 bit cache hit factor = ",
                                     "32 bit cache hit factor reset. Re-initializing stats.",
                                     "32 bit cache not yet initialized", "Texture cache reset", "Texture cache clear"}))
          << r->run.out;
    }
  }
}

}  // namespace
