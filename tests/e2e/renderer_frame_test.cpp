// The first frames of the software renderer in the real program: a level of
// coded resources (support/frames.h) seen from its player start, every frame
// saved (-autoscreenshot) at 320 x 200, at detail level 2 on the whole
// screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/frames.h"
#include "support/images.h"
#include "support/maps.h"
#include "support/tempdir.h"

namespace {

using namespace testsupport;

// The last screenshot a run saved (the automatic shots are named by their
// time), with its size; empty when there is none.
std::vector<uint32_t> LastShot(const TempDir& d, int& width, int& height) {
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  width = height = 0;
  return shots.empty() ? std::vector<uint32_t>{} : ReadPngColors(shots.back(), width, height);
}

// Runs the program on the map (and its ACTORDEF lump, when given) for
// twenty tics, past the level's opening wipe, and gives the last frame it
// saved, 320 x 200 (the automatic shots are named by their time); empty
// when there is none.
std::vector<uint32_t> LastFrameOf(const MapBuilder& map, const std::string& actordef = "",
                                  const std::string& settings = "detaillevel=2\r\n") {
  TempDir d;
  WadBuilder wad;
  AddCodedProgramLumps(wad);
  if (!actordef.empty()) wad.lump("ACTORDEF", actordef);
  map.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\n" + settings + "screenblocks=13\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-warp 1 1 -nosound -nomusic -nointro -geom 320x200 -autoscreenshot",
                                                "ZORV_TEST_EXIT_TIC=20");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  int width = 0, height = 0;
  const std::vector<uint32_t> shot = LastShot(d, width, height);
  EXPECT_EQ(width, 320) << r.out;
  EXPECT_EQ(height, 200);
  return shot;
}

TEST(RendererFrame, TheFirstFrameShowsTheRoom) {
  // Two rooms joined by an open line: the player looks east from the left
  // room (ceiling CODEC) through the line into the right one, whose sky
  // ceiling shows the sky above its far wall 448 units away.
  MapSector right;
  right.ceilingpic = "F_SKY1";
  MapBuilder map = Coded(TwoRooms({}, right));
  map.thing(64, 128, 1, 0);
  const std::vector<uint32_t> shot = LastFrameOf(map);
  ASSERT_EQ(shot.size(), 64000u);
  // The eye 51 units over the floor, 77 under the ceiling; centre row 100
  // and 160 rows per unit of height at distance 1: the shared line (192
  // units away) leaves the near ceiling above row 35.8 and the near floor
  // below row 142.5; the far wall (448) spans rows 72.5 to 118.2, the sky
  // above it.
  struct band_t {
    int first, last;
    texelkind_t kind;
  } bands[] = {{0, 34, texelkind_t::ceiling},
               {37, 71, texelkind_t::sky},
               {74, 117, texelkind_t::wall},
               {120, 199, texelkind_t::floor}};
  // Columns that look at the far wall (the whole-screen view without the
  // heads-up display).
  for (int x : {140, 150, 160, 170, 180})
    for (const band_t& b : bands)
      for (int y = b.first; y <= b.last; y++)
        ASSERT_EQ(int(ColorKind(shot[size_t(y * 320 + x)])), int(b.kind))
            << "pixel " << x << "," << y << " is " << std::hex << shot[size_t(y * 320 + x)];
  // The far wall's texture rows run down the wall: row 0 at the ceiling
  // (red 128 + row, give or take the display's gamma).
  EXPECT_LE(int(shot[74 * 320 + 140] >> 16), 128 + 10);
  EXPECT_GE(int(shot[117 * 320 + 140] >> 16), 128 + 118);
}

// With multithreading on, the frame is the serial one, walls, floors,
// ceilings and sky included, at the three 8-bit detail levels and a 32-bit
// one.
TEST(RendererFrame, ThreadedFramesEqualSerialOnes) {
  MapSector right;
  right.ceilingpic = "F_SKY1";
  MapBuilder map = Coded(TwoRooms({}, right));
  map.thing(64, 128, 1, 0);
  for (const char* level : {"detaillevel=0\r\n", "detaillevel=1\r\n", "detaillevel=2\r\n", "detaillevel=3\r\n"}) {
    const std::string base = std::string(level) + "displaydiskbusyicon=0\r\n";
    const std::vector<uint32_t> serial = LastFrameOf(map, "", base + "usemultithread=0\r\n");
    const std::vector<uint32_t> threaded = LastFrameOf(map, "", base + "usemultithread=1\r\n");
    ASSERT_EQ(serial.size(), 64000u) << level;
    EXPECT_TRUE(serial == threaded) << level;
    for (int y : {40, 190}) {
      const texelkind_t kind = y < 100 ? texelkind_t::sky : texelkind_t::floor;
      EXPECT_EQ(int(ColorKind(threaded[size_t(y * 320 + 160)])), int(kind)) << level << " row " << y;
    }
  }
}

// The ledge of the frame harness in the program: the player's room (floor
// 40) above a lower room beyond an open line with a see-through middle
// texture; a thing of the coded sprite stands in the lower room 256 units
// ahead.
TEST(RendererFrame, AThingShowsUnderTheSeeThroughMiddleAndAboveTheLedge) {
  MapSector high;
  high.floor = 40;
  MapBuilder map = Coded(TwoRooms(high, {}));
  for (MapSide& s : map.sides)
    if (s.middle == "-" && s.sector == 0) s.middle = "CODEM";
  map.thing(64, 128, 1, 0);
  map.thing(320, 128, 3200, 0);
  const std::vector<uint32_t> shot = LastFrameOf(
      map, "ACTOR CodedThing 3200\r\n{\r\n  States\r\n  {\r\n  Spawn:\r\n    CODS A -1\r\n    Stop\r\n  }\r\n}\r\n");
  ASSERT_EQ(shot.size(), 64000u);
  // The eye at 91: the middle texture (128 down to 64 on the line, 192
  // ahead) over rows 69.2..122.5, the thing (0..64, 256 ahead) over rows
  // 116.9..156.9, its feet hidden below the ledge's edge at row 142.5.
  const auto at = [&](int y) { return shot[size_t(y * 320 + 160)]; };
  for (int y = 72; y <= 120; y++) {
    ASSERT_EQ(int(ColorKind(at(y))), int(texelkind_t::thing)) << y << " " << std::hex << at(y);
    ASSERT_LT(int(at(y) & 255), 190) << y;
  }
  for (int y = 125; y <= 140; y++) {
    ASSERT_EQ(int(ColorKind(at(y))), int(texelkind_t::thing)) << y << " " << std::hex << at(y);
    ASSERT_GE(int(at(y) & 255), 190) << y;
  }
  for (int y = 145; y <= 160; y++) ASSERT_EQ(int(ColorKind(at(y))), int(texelkind_t::floor)) << y;
}

}  // namespace

// The sample level's opening view (its textures, flats, sky and things)
// with and without multithreading, at the three 8-bit detail levels.
std::vector<uint32_t> SampleFrame(const std::string& settings) {
  TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  // The disk icon comes and goes with the time a load took: it is left out.
  d.write("Zorv3D.ini",
          "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\n" + settings + "screenblocks=11\r\ndisplaydiskbusyicon=0\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, "-warp 1 1 -nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot", "ZORV_TEST_EXIT_TIC=12");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  int width = 0, height = 0;
  return LastShot(d, width, height);
}

TEST(RendererFrame, SampleLevelThreadedFramesEqualSerialOnes) {
  for (const char* level : {"detaillevel=0\r\n", "detaillevel=1\r\n", "detaillevel=2\r\n"}) {
    const std::string base = level;
    const std::vector<uint32_t> serial = SampleFrame(base + "usemultithread=0\r\n");
    const std::vector<uint32_t> threaded = SampleFrame(base + "usemultithread=1\r\n");
    ASSERT_EQ(serial.size(), 64000u) << level;
    ASSERT_EQ(threaded.size(), 64000u) << level;
    int differing = 0, first = -1;
    for (size_t i = 0; i < serial.size(); i++)
      if (serial[i] != threaded[i]) {
        differing++;
        if (first < 0) first = int(i);
      }
    std::string where;
    for (size_t i = 0, n = 0; i < serial.size() && n < 40; i++)
      if (serial[i] != threaded[i]) {
        n++;
        where += " " + std::to_string(i % 320) + "," + std::to_string(i / 320);
      }
    EXPECT_EQ(differing, 0) << level << " at" << where;
    // A real picture, not a blank screen.
    EXPECT_GT(std::count_if(serial.begin(), serial.end(), [&](uint32_t c) { return c != serial[0]; }), 10000)
        << level;
  }
}
