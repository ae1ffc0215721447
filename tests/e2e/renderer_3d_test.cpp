// A level with a slab, a sloped floor and a height range over 2048 units in
// the real program: a screenshot taken from a console file shows the
// slab's side and bottom face and the sloped floor where the projection
// puts them, and the depth picture goes among the screenshots by its base
// name only.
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

// The coded corridor of a slab and a sloped floor, played at detail level 2
// in a 320x200 screen, with the console lines `lines` run a few frames in.
e2e::programrun_t RunCorridor(const TempDir& d, const std::string& display, const std::string& lines) {
  WadBuilder wad;
  AddCodedProgramLumps(wad);
  MapBuilder map = CodedSlabSlopeCorridor();
  map.thing(64, 128, 1, 0);
  map.addTo(wad, "E1M1");
  wad.save(d, "base.wad");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=2\r\nscreenblocks=13\r\n" + display);
  d.write("lines.con", lines);
  return e2e::RunProgramIn(d, "-nointro -con lines.con -warp 1 1 -nosound -nomusic -geom 320x200",
                           "ZORV_TEST_INPUT_EVENT=15 ZORV_TEST_EXIT_TIC=30");
}

TEST(Renderer3D, SlabSideFaceAndSlopedFloorInTheProgram) {
  TempDir d;
  const e2e::programrun_t r =
      RunCorridor(d, "displaydiskbusyicon=0\r\n", "ExportZBuffer z\r\nExportZBuffer ../x\r\nscreenshot\r\n");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_EQ(shots.size(), 1u) << r.out;
  int width = 0, height = 0;
  const std::vector<uint32_t> shot = ReadPngColors(shots[0], width, height);
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 200);
  // The eye 51 units over the floor, 160 rows per unit of height at
  // distance 1 about row 100: the slab's side on the line 192 units ahead
  // spans rows 62.5 to 89.2, its bottom face (64) runs to row 95.4 at the
  // far wall; under it the sloped floor climbs from row 118.2 (x = 512) to
  // row 97.0 (x = 768), where a flat floor of 64 would show the lower wall
  // of the line at x = 512 instead.
  const auto kind = [&](int x, int y) { return int(ColorKind(shot[size_t(y * 320 + x)])); };
  for (int x : {150, 160, 170}) {
    for (int y = 65; y <= 87; y++) ASSERT_EQ(kind(x, y), int(texelkind_t::wall)) << x << "," << y;
    for (int y = 91; y <= 94; y++) ASSERT_EQ(kind(x, y), int(texelkind_t::floor)) << x << "," << y;
    for (int y = 100; y <= 116; y++) ASSERT_EQ(kind(x, y), int(texelkind_t::floor)) << x << "," << y;
  }
  // The depth picture: the base name among the screenshots, nothing for a
  // name that leaves the folder.
  EXPECT_TRUE(std::filesystem::exists(d.file("DATA/SCREENSHOTS/z.png"))) << r.out;
  EXPECT_FALSE(std::filesystem::exists(d.file("DATA/x.png")));
  EXPECT_FALSE(std::filesystem::exists(d.file("x.png")));
  EXPECT_NE(r.out.find("not a plain file name"), std::string::npos) << r.out;
  int zw = 0, zh = 0;
  const std::vector<uint32_t> depth = ReadPngColors(d.file("DATA/SCREENSHOTS/z.png"), zw, zh);
  EXPECT_EQ(zw, 320);
  EXPECT_EQ(zh, 200);
  // Grey, nearer brighter: the floor at the bottom row is nearer than the
  // slab's side.
  ASSERT_EQ(depth.size(), 64000u);
  const uint32_t near = depth[199 * 320 + 160], side = depth[75 * 320 + 160];
  EXPECT_EQ(near & 255, (near >> 8) & 255);
  EXPECT_GT(near & 255, side & 255);
}

// The depth picture makes the screenshot folder when no screenshot has
// made it yet.
TEST(Renderer3D, TheDepthPictureMakesItsFolder) {
  TempDir d;
  const e2e::programrun_t r = RunCorridor(d, "", "ExportZBuffer first\r\n");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("could not write"), std::string::npos) << r.out;
  int w = 0, h = 0;
  EXPECT_EQ(ReadPngColors(d.file("DATA/SCREENSHOTS/first.png"), w, h).size(), 64000u) << r.out;
}

// The switches of the look: -fake3d turns it on, -nofake3d off (after the
// other, and after the configuration).
TEST(Renderer3D, TheFakeLookSwitches) {
  const struct {
    const char* args;
    const char* shown;
  } cases[] = {
      {"-fake3d", "Current setting: usefake3d = TRUE."},
      {"-fake3d -nofake3d", "Current setting: usefake3d = FALSE."},
      {"", "Current setting: usefake3d = FALSE."},
  };
  for (const auto& c : cases) {
    TempDir d;
    e2e::WriteBaseWadIfNone(d);
    d.write("f.con", "usefake3d\r\n");
    const e2e::programrun_t r =
        e2e::RunProgramIn(d, std::string("-nointro -nosound -nomusic -con f.con ") + c.args, "ZORV_TEST_INPUT_EVENT=1");
    ASSERT_EQ(r.code, 0) << c.args << r.out << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args << r.out;
  }
}

}  // namespace
