// The first frames of the software renderer in the real program: a level of
// coded resources (support/frames.h) seen from its player start, every frame
// saved (-autoscreenshot) at 320 x 200, at detail level 2 on the whole
// screen.
#include <gtest/gtest.h>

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

// The last frame of the run (the automatic shots are named by their time);
// empty when there is none.
std::vector<uint32_t> LastShot(const std::string& folder, int& width, int& height) {
  std::filesystem::path last;
  if (std::filesystem::is_directory(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (last.empty() || e.path() > last) last = e.path();
  return last.empty() ? std::vector<uint32_t>() : ReadPngColors(last.string(), width, height);
}

TEST(RendererFrame, TheFirstFrameShowsTheRoom) {
  // Two rooms joined by an open line: the player looks east from the left
  // room (ceiling CODEC) through the line into the right one, whose sky
  // ceiling shows the sky above its far wall 448 units away.
  MapSector left, right;
  left.floorpic = right.floorpic = "CODEF";
  left.ceilingpic = "CODEC";
  right.ceilingpic = "F_SKY1";
  MapBuilder map = TwoRooms(left, right);
  for (MapSide& s : map.sides)
    if (s.middle != "-") s.middle = "CODEV";
  map.thing(64, 128, 1, 0);
  TempDir d;
  WadBuilder wad;
  AddCodedProgramLumps(wad);
  map.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=2\r\nscreenblocks=13\r\n");
  // The level's first frames come with the wipe; twenty tics are past it.
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-warp 1 1 -nosound -nomusic -nointro -geom 320x200 -autoscreenshot",
                                                "ZORV_TEST_EXIT_TIC=20");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  int w = 0, h = 0;
  const std::vector<uint32_t> shot = LastShot(d.file("DATA/SCREENSHOTS/PNG"), w, h);
  ASSERT_EQ(w, 320) << r.out;
  ASSERT_EQ(h, 200);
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

}  // namespace
