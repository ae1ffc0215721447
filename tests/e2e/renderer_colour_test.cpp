// Colour and motion of the software view in the real program: a height
// sector zone that draws through the WATERMAP colormap, a translucent thing,
// and the interpolation commands.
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

// WATERMAP rows that turn every colour into index 200.
std::string FlatWatermap() { return std::string(34 * 256, char(200)); }

struct shot_t {
  e2e::programrun_t run;
  std::vector<uint32_t> pixels;  // 320 x 200, empty when none was saved
};

shot_t RunAndShoot(const MapBuilder& map, const std::string& actordef, const std::string& con) {
  TempDir d;
  WadBuilder wad;
  AddCodedProgramLumps(wad, FlatWatermap());
  if (!actordef.empty()) wad.lump("ACTORDEF", actordef);
  map.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=2\r\nscreenblocks=13\r\ndisplaydiskbusyicon=0\r\n");
  if (!con.empty()) d.write("Zorv3D.con", con);
  shot_t s;
  // The command file runs at the first event after start-up.
  s.run = e2e::RunProgramIn(d, "-warp 1 1 -nosound -nomusic -nointro -geom 320x200 -autoscreenshot",
                            std::string(con.empty() ? "" : "ZORV_TEST_INPUT_EVENT=1 ") + "ZORV_TEST_EXIT_TIC=20");
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  int width = 0, height = 0;
  if (!shots.empty()) s.pixels = ReadPngColors(shots.back(), width, height);
  if (width != 320 || height != 200) s.pixels.clear();
  return s;
}

// Two rooms; the player in the left one looking east. With `zone` the left
// room (tag 1) is its own height sector through line special 242 on the
// open line between the rooms, whose front side names WATERMAP as the
// middle colormap.
MapBuilder Rooms(bool zone) {
  MapSector left;
  left.tag = 1;
  MapBuilder map = Coded(TwoRooms(left, {}));
  if (zone) {
    map.lines[2].special = 242;
    map.lines[2].tag = 1;
    map.sides[map.lines[2].front].middle = "WATERMAP";
  }
  map.thing(64, 128, 1, 0);
  return map;
}

TEST(RendererColour, AHeightSectorZoneDrawsThroughItsColormap) {
  const shot_t plain = RunAndShoot(Rooms(false), "", "");
  ASSERT_EQ(plain.pixels.size(), 64000u) << plain.run.out << plain.run.err;
  EXPECT_EQ(int(ColorKind(plain.pixels[10 * 320 + 160])), int(texelkind_t::ceiling));
  const shot_t zone = RunAndShoot(Rooms(true), "", "");
  ASSERT_EQ(zone.run.code, 0) << zone.run.out << zone.run.err;
  ASSERT_EQ(zone.pixels.size(), 64000u) << zone.run.out;
  // Ceiling, walls, sky and floor: every pixel is the colormap's one colour.
  const uint32_t c = zone.pixels[100 * 320 + 160];
  EXPECT_EQ(int(ColorKind(c)), int(texelkind_t::wall)) << std::hex << c;
  for (int y = 0; y < 200; y += 3)
    for (int x = 0; x < 320; x += 7) ASSERT_EQ(zone.pixels[size_t(y * 320 + x)], c) << x << "," << y;
}

TEST(RendererColour, ATranslucentThingBlendsWithWhatIsBehindIt) {
  // The coded thing 128 units ahead at half alpha, against the far wall:
  // its pixels are neither the wall's nor its own.
  MapBuilder solid = Rooms(false);
  solid.thing(192, 128, 3200, 0);
  const std::string thing = "ACTOR CodedThing 3200\r\n{\r\n%s  States\r\n  {\r\n  Spawn:\r\n    CODS A -1\r\n    Stop\r\n  }\r\n}\r\n";
  auto def = [&](const std::string& extra) {
    std::string s = thing;
    s.replace(s.find("%s"), 2, extra);
    return s;
  };
  const shot_t opaque = RunAndShoot(solid, def(""), "");
  const shot_t blended = RunAndShoot(solid, def("  RenderStyle Translucent\r\n  Alpha 0.5\r\n"), "");
  const shot_t none = RunAndShoot(Rooms(false), "", "");
  ASSERT_EQ(opaque.pixels.size(), 64000u) << opaque.run.out << opaque.run.err;
  ASSERT_EQ(blended.pixels.size(), 64000u) << blended.run.out << blended.run.err;
  ASSERT_EQ(none.pixels.size(), 64000u);
  int thingpixels = 0, mixed = 0;
  for (int i = 0; i < 64000; i++) {
    if (opaque.pixels[size_t(i)] == none.pixels[size_t(i)]) continue;  // not covered by the thing
    thingpixels++;
    mixed += blended.pixels[size_t(i)] != opaque.pixels[size_t(i)] && blended.pixels[size_t(i)] != none.pixels[size_t(i)];
  }
  EXPECT_GT(thingpixels, 100);
  EXPECT_GT(mixed, thingpixels / 2) << thingpixels;
}

TEST(RendererColour, InterpolationCommands) {
  const shot_t r = RunAndShoot(Rooms(false), "", "interpolate 0\r\ninterpolateoncapped 1\r\nr_interpolate\r\n");
  ASSERT_EQ(r.run.code, 0) << r.run.out << r.run.err;
  const auto& l = r.run.lines;
  EXPECT_NE(std::find(l.begin(), l.end(), "Current setting: interpolate = FALSE."), l.end()) << r.run.out;
  EXPECT_NE(std::find(l.begin(), l.end(), "Current setting: interpolateoncapped = TRUE."), l.end()) << r.run.out;
}

}  // namespace
