// The first frame of the software renderer in the real program: a level of
// coded resources (support/frames.h) seen from its player start, saved by
// the "screenshot" console command.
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

// The newest PNG in a folder, decoded to grey values (the palette is grey,
// so a pixel's red channel is its palette index); empty when there is none.
std::vector<uint8_t> NewestShot(const std::string& folder, int& width, int& height) {
  std::filesystem::path newest;
  if (std::filesystem::is_directory(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (newest.empty() || e.path() > newest) newest = e.path();
  std::vector<uint8_t> grey;
  if (newest.empty()) return grey;
  const std::vector<uint32_t> rgb = ReadPngColors(newest.string(), width, height);
  for (uint32_t c : rgb) grey.push_back(uint8_t(c >> 16));
  return grey;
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
  d.write("shot.con", "screenshot\r\nquit\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-warp 1 1 -nosound -nomusic -nointro -geom 320x200 -con shot.con",
                                                "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=70");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  int w = 0, h = 0;
  const std::vector<uint8_t> shot = NewestShot(d.file("DATA/SCREENSHOTS/PNG"), w, h);
  ASSERT_EQ(w, 320) << r.out;
  ASSERT_EQ(h, 200);
  ASSERT_EQ(shot.size(), 64000u);
  // Eye 41 units over the floor, 87 under the ceiling; centre row 100 and
  // 160 rows per unit of height at distance 1: the shared line (192 units
  // away) leaves the near ceiling above row 27.5 and the near floor below
  // row 134.2; the far wall (448) spans rows 68.9 to 114.6.
  struct band_t {
    int first, last;
    texelkind_t kind;
  } bands[] = {{0, 25, texelkind_t::ceiling},
               {30, 67, texelkind_t::sky},
               {71, 113, texelkind_t::wall},
               {116, 199, texelkind_t::floor}};
  // Columns left and right of the crosshair that look at the far wall.
  for (int x : {140, 150, 170, 180})
    for (const band_t& b : bands)
      for (int y = b.first; y <= b.last; y++)
        ASSERT_EQ(int(TexelKind(shot[size_t(y * 320 + x)])), int(b.kind))
            << "pixel " << x << "," << y << " is " << int(shot[size_t(y * 320 + x)]) << "\n"
            << DumpFramePng(shot, 320, 200, "/tmp/zorv_firstframe.png");
  // The far wall's texture rows run down the wall: row 0 at the ceiling.
  EXPECT_LE(WallTexelRow(shot[71 * 320 + 140]), 8);
  EXPECT_GE(WallTexelRow(shot[113 * 320 + 140]), 120);
}

}  // namespace
