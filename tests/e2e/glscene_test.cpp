// The OpenGL program's 3D view against the software program's, in the real
// programs: the same level seen from the same place, both saved at
// 320 x 200 (-autoscreenshot), compared point by point. The two programs
// light, filter and fog differently, so the comparison is of what each
// point shows (wall, floor, ceiling, sky, thing), not of its colour: on the
// coded resources (support/frames.h) every kind has a hue of its own, and
// on the sample data set the hue of a block of pixels tells its surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_run.h"
#include "support/frames.h"
#include "support/images.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

using namespace testsupport;

struct shot_t {
  e2e::programrun_t run;
  std::vector<uint32_t> pixels;  // 320 x 200, empty when none was saved
};

// The last frame a run saved.
std::vector<uint32_t> LastShot(const TempDir& d) {
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  int width = 0, height = 0;
  std::vector<uint32_t> p;
  if (!shots.empty()) p = ReadPngColors(shots.back(), width, height);
  if (width != 320 || height != 200) p.clear();
  return p;
}

// Runs one program in the folder (its WAD and configuration written) past
// the level's opening wipe.
shot_t Shoot(const TempDir& d, bool opengl, const std::string& args, const std::string& env) {
  shot_t s;
  const std::string common = "-nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot " + args;
  const std::string seams = "ZORV_TEST_EXIT_TIC=20 " + env;
  s.run = opengl ? e2e::RunGLUnderXvfb(d, "-windowed " + common, seams) : e2e::RunProgramIn(d, common, seams);
  s.pixels = LastShot(d);
  return s;
}

struct pair_t {
  shot_t soft, gl;
};

// The same folder contents for both programs.
pair_t ShootBoth(const std::function<void(const TempDir&)>& fill, const std::string& args, const std::string& env = "") {
  TempDir s, g;
  fill(s);
  fill(g);
  pair_t p;
  p.soft = Shoot(s, false, args, env);
  p.gl = Shoot(g, true, args, env);
  return p;
}

// What a pixel of the coded resources shows, by its hue alone (the OpenGL
// program darkens by light and fog, the software one through identity light
// maps does not): wall red, floor green, ceiling blue, sky cyan, the
// see-through middle texture and the sprite purple, the sprite's blue a
// little above its red and the middle texture's below; too dark or mixed,
// none.
enum kind_t { NONE, CEILING, SKY, FLOOR, WALL, MASKED, THING, KINDS };
const char* const KINDNAMES[KINDS] = {"none", "ceiling", "sky", "floor", "wall", "masked middle", "thing"};

kind_t HueKind(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  if (r + g + b < 12) return NONE;
  if (r > 2 * g && b > 2 * g && r > 2 * b / 3) return b * 100 >= r * 95 ? THING : MASKED;
  if (r > 2 * g && r > 2 * b) return WALL;
  if (g > 2 * r && b > 2 * r && g * 2 > b && b * 2 > g) return SKY;
  if (g > 2 * r && g > 2 * b) return FLOOR;
  if (b > 2 * r && b > 2 * g) return CEILING;
  return NONE;
}

// A rectangle of the frame, right and bottom excluded.
struct rect_t {
  int x0 = 0, y0 = 0, x1 = 320, y1 = 200;
};

// The view window of the software program at a screen size, 320 x 200:
// sizes up to 10 leave the status bar's 32 rows below, smaller ones a
// border round a window of size / 10 of the rest, its height a multiple of
// 8; from 11 on the view fills the screen.
rect_t ViewWindow(int screenblocks) {
  if (screenblocks > 10) return {};
  const int w = screenblocks * 32, h = (screenblocks * 168 / 10) & ~7;
  return {(320 - w) / 2, (168 - h) / 2, (320 - w) / 2 + w, (168 - h) / 2 + h};
}

// The agreement of two coded frames on a grid of points of a rectangle:
// for each kind the software frame shows, how many of its points show it,
// and how many of those the OpenGL frame shows as the same kind.
struct agreement_t {
  std::array<int, KINDS> want{}, same{};
  std::string map;  // the grid, a letter per point, for the log
};

agreement_t Compare(const std::vector<uint32_t>& soft, const std::vector<uint32_t>& gl, const rect_t& r) {
  agreement_t a;
  // Two pixels in from the window's edges.
  for (int y = r.y0 + 2; y < r.y1 - 2; y += 4) {
    for (int x = r.x0 + 2; x < r.x1 - 2; x += 4) {
      const kind_t k = HueKind(soft[size_t(y * 320 + x)]), o = HueKind(gl[size_t(y * 320 + x)]);
      a.want[size_t(k)]++;
      a.same[size_t(k)] += k == o;
      a.map += k == o ? "nCSFWMT"[k] : "ncsfwmt"[o];
    }
    a.map += '\n';
  }
  return a;
}

// Every kind of the software frame with at least `least` points is shown
// in at least 90% of its points by the OpenGL frame as well (the edges of
// surfaces may fall a point apart).
void ExpectSameRoom(const pair_t& p, const rect_t& window, const std::vector<kind_t>& kinds, const std::string& what) {
  ASSERT_EQ(p.soft.run.code, 0) << what << p.soft.run.out << p.soft.run.err;
  ASSERT_EQ(p.gl.run.code, 0) << what << p.gl.run.out << p.gl.run.err;
  ASSERT_EQ(p.soft.pixels.size(), 64000u) << what << p.soft.run.out;
  ASSERT_EQ(p.gl.pixels.size(), 64000u) << what << p.gl.run.out;
  const agreement_t a = Compare(p.soft.pixels, p.gl.pixels, window);
  for (kind_t k : kinds) {
    const int i = k;
    EXPECT_GE(a.want[size_t(i)], 20) << what << ": the software frame shows little " << KINDNAMES[i] << "\n" << a.map;
    EXPECT_GE(a.same[size_t(i)] * 10, a.want[size_t(i)] * 9)
        << what << ": " << KINDNAMES[i] << " at " << a.same[size_t(i)] << " of " << a.want[size_t(i)]
        << " points (capitals agree, small letters are the OpenGL frame's other kinds)\n"
        << a.map;
  }
}

// A folder with a WAD of the coded resources and the map, and the
// configuration's display settings.
std::function<void(const TempDir&)> CodedLevel(const MapBuilder& map, int screenblocks, const std::string& actordef = "") {
  return [map, screenblocks, actordef](const TempDir& d) {
    WadBuilder wad;
    AddCodedProgramLumps(wad);
    if (!actordef.empty()) wad.lump("ACTORDEF", actordef);
    map.addTo(wad, "E1M1");
    wad.save(d, "base.wad");
    d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=2\r\nscreenblocks=" +
                              std::to_string(screenblocks) + "\r\ndisplaydiskbusyicon=0\r\n");
  };
}

// Two rooms joined by an open line, the right one lower and open to the
// sky: the player in the left one looks east across the step into it.
TEST(GLSceneRun, TheSkyRoomShowsItsWallsFlatsAndSkyAsInTheSoftwareProgram) {
  MapBuilder map = CodedSkyRoom();
  map.thing(64, 128, 1, 0);
  const pair_t p = ShootBoth(CodedLevel(map, 13), "-warp 1 1");
  ExpectSameRoom(p, ViewWindow(13), {CEILING, SKY, WALL, FLOOR},
                 "sky room");
}

// A room with a slab (a 3D floor) and a room whose floor slopes up beyond
// it, seen along the corridor.
TEST(GLSceneRun, ASlabAndASlopedFloorStandWhereTheSoftwareProgramDrawsThem) {
  MapBuilder map = CodedSlabSlopeCorridor();
  map.thing(64, 128, 1, 0);
  const pair_t p = ShootBoth(CodedLevel(map, 13), "-warp 1 1");
  ExpectSameRoom(p, ViewWindow(13), {CEILING, WALL, FLOOR}, "slab and slope");
}

// The view window at each size: smaller windows framed by the border, the
// status bar's rows below (the coded data set has no status bar pictures).
TEST(GLSceneRun, EveryScreenSizeShowsTheSameRoom) {
  MapBuilder map = CodedSkyRoom();
  map.thing(64, 128, 1, 0);
  for (int blocks : {5, 8, 10, 11, 12}) {
    const pair_t p = ShootBoth(CodedLevel(map, blocks), "-warp 1 1");
    ExpectSameRoom(p, ViewWindow(blocks), {CEILING, SKY, WALL, FLOOR},
                   "screenblocks " + std::to_string(blocks));
  }
}

// Things: the coded sprite 128 units ahead in an open room, and 256 units
// ahead in a lower room, seen under a see-through middle texture and above
// the ledge of the player's room.
TEST(GLSceneRun, ThingsStandWhereTheSoftwareProgramDrawsThem) {
  const std::string thing =
      "ACTOR CodedThing 3200\r\n{\r\n  States\r\n  {\r\n  Spawn:\r\n    CODS A -1\r\n    Stop\r\n  }\r\n}\r\n";
  MapBuilder open = Coded(TwoRooms());
  open.thing(64, 128, 1, 0);
  open.thing(192, 128, 3200, 0);
  ExpectSameRoom(ShootBoth(CodedLevel(open, 13, thing), "-warp 1 1"), ViewWindow(13), {CEILING, WALL, FLOOR, THING},
                 "a thing in the open");
  MapSector high;
  high.floor = 40;
  MapBuilder ledge = Coded(TwoRooms(high, {}));
  for (MapSide& s : ledge.sides)
    if (s.middle == "-" && s.sector == 0) s.middle = "CODEM";
  ledge.thing(64, 128, 1, 0);
  ledge.thing(320, 128, 3200, 0);
  ExpectSameRoom(ShootBoth(CodedLevel(ledge, 13, thing), "-warp 1 1"), ViewWindow(13),
                 {CEILING, WALL, FLOOR, MASKED, THING}, "a thing beyond a ledge and a middle texture");
}

// The mean colour of each 8 x 8 block of the rows above the status bar.
struct block_t {
  double r = 0, g = 0, b = 0;
  double sum() const { return r + g + b; }
};

std::vector<block_t> Blocks(const std::vector<uint32_t>& p) {
  std::vector<block_t> out;
  for (int by = 0; by < 168; by += 8)
    for (int bx = 0; bx < 320; bx += 8) {
      block_t m;
      for (int y = by; y < by + 8; y++)
        for (int x = bx; x < bx + 8; x++) {
          const uint32_t c = p[size_t(y * 320 + x)];
          m.r += double(c >> 16 & 255) / 64, m.g += double(c >> 8 & 255) / 64, m.b += double(c & 255) / 64;
        }
      out.push_back(m);
    }
  return out;
}

// The sample's first three maps from their player starts, the status bar
// below: each block of the view that the software frame lights shows in the
// OpenGL frame with the same hue (the share of each channel, which neither
// the light level nor the fog changes) and is lit too, so every wall, floor,
// ceiling and thing of the software frame stands in the same place with
// the same picture. The OpenGL frame's light falls off with its fog, not as
// the software frame's light tables do: its brightness is compared with the
// frame's own mean ratio.
TEST(GLSceneRun, TheSampleMapsShowTheSameRoomsAsInTheSoftwareProgram) {
  for (int map = 1; map <= 3; map++) {
    const auto fill = [](const TempDir& d) {
      std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
      d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nshowbriefingscreen=0\r\ndisplaydiskbusyicon=0\r\n");
    };
    const pair_t p = ShootBoth(fill, "-warp 1 " + std::to_string(map));
    const std::string what = "E1M" + std::to_string(map);
    ASSERT_EQ(p.soft.run.code, 0) << what << p.soft.run.out << p.soft.run.err;
    ASSERT_EQ(p.gl.run.code, 0) << what << p.gl.run.out << p.gl.run.err;
    ASSERT_EQ(p.soft.pixels.size(), 64000u) << what << p.soft.run.out;
    ASSERT_EQ(p.gl.pixels.size(), 64000u) << what << p.gl.run.out;
    const std::vector<block_t> soft = Blocks(p.soft.pixels), gl = Blocks(p.gl.pixels);
    double ratios = 0;
    int lit = 0;
    for (size_t i = 0; i < soft.size(); i++)
      if (soft[i].sum() >= 60) ratios += gl[i].sum() / soft[i].sum(), lit++;
    ASSERT_GT(lit, int(soft.size()) * 3 / 4) << what << ": the software frame is dark";
    const double ratio = ratios / lit;
    EXPECT_GT(ratio, 0.4) << what;
    std::string grid;
    int differ = 0;
    for (size_t i = 0; i < soft.size(); i++) {
      const block_t& s = soft[i];
      const block_t& g = gl[i];
      char mark = ' ';
      if (s.sum() >= 60) {
        const double hue = std::max({std::abs(s.r / s.sum() - g.r / std::max(g.sum(), 1.0)),
                                     std::abs(s.g / s.sum() - g.g / std::max(g.sum(), 1.0)),
                                     std::abs(s.b / s.sum() - g.b / std::max(g.sum(), 1.0))});
        const double light = g.sum() / s.sum() / ratio;
        if (light < 0.5 || light > 2.0) mark = 'L';
        else if (hue > 0.05) mark = 'H';
        else mark = '.';
      }
      differ += mark == 'L' || mark == 'H';
      grid += mark;
      if (i % 40 == 39) grid += '\n';
    }
    // A few blocks of edges and of the crosshair may differ.
    EXPECT_LT(differ, lit / 100) << what << ": blocks of another light (L) or hue (H):\n" << grid;
  }
}

// The sample's first map, walked into its closed door from the player start
// with clipping off (the door lies straight ahead), standing in it when both
// programs are shot at the same tic. The software frame shows the door's
// floor in the lower part of the view and a picture above it (it keeps
// there what it drew before); the OpenGL frame shows the same floor and,
// above it, the door's own sides around the view point, not a black box.
// On the floor each block lit in the software frame has the same hue in the
// OpenGL frame and is lit too; above the middle row, the OpenGL frame is lit
// wherever the software frame is.
TEST(GLSceneRun, StandingInAClosedDoorShowsItsSidesAroundTheViewPoint) {
  const auto fill = [](const TempDir& d) {
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
    d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nshowbriefingscreen=0\r\ndisplaydiskbusyicon=0\r\n");
    d.write("noclip.con", "noclip\r\n");
  };
  // Clipping off at the third input poll, 25 tics of walking, then standing;
  // the position cheat typed from tic 41 on prints where the player stands.
  std::string keys;
  for (int i = 0; i < 40; i++) keys += "0,";
  for (const char c : std::string("xwhere")) keys += std::to_string(int(c)) + ",";
  keys.pop_back();
  std::string env = "ZORV_TEST_EXIT_TIC=50 ZORV_TEST_INPUT_EVENT=3 ZORV_TEST_TICINPUT='5:0,0,0,0;25:25,0,0,0;20:0,0,0,0'";
  env += " ZORV_TEST_KEYS=" + keys;
  const pair_t p = ShootBoth(fill, "-warp 1 1 -con noclip.con", env);
  ASSERT_EQ(p.soft.run.code, 0) << p.soft.run.out << p.soft.run.err;
  ASSERT_EQ(p.gl.run.code, 0) << p.gl.run.out << p.gl.run.err;
  ASSERT_EQ(p.soft.pixels.size(), 64000u) << p.soft.run.out;
  ASSERT_EQ(p.gl.pixels.size(), 64000u) << p.gl.run.out;
  const auto line = [](const e2e::programrun_t& r, const std::string& start) {
    for (const std::string& l : r.lines)
      if (l.rfind(start, 0) == 0) return l;
    return std::string();
  };
  // The same play state in both, the player inside the door (x 288 to 352,
  // y 160 to 224).
  ASSERT_FALSE(line(p.soft.run, "gametic 50 ").empty()) << p.soft.run.out;
  ASSERT_EQ(line(p.soft.run, "gametic 50 "), line(p.gl.run, "gametic 50 "));
  const std::string where = line(p.soft.run, "ang = ");
  int angle = 0, x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(where.c_str(), "ang = %d, (x, y, z) = (%d, %d, %d)", &angle, &x, &y, &z), 4) << p.soft.run.out;
  ASSERT_EQ(where, line(p.gl.run, "ang = "));
  ASSERT_TRUE(x > 288 && x < 352 && y > 160 && y < 224) << where;

  // 8 x 8 blocks of the view (the top two rows of blocks hold the
  // messages, the status bar lies below row 168); the middle row is 84, and
  // from row 104 down the view shows the door's floor nearer than its sides.
  const std::vector<block_t> soft = Blocks(p.soft.pixels), gl = Blocks(p.gl.pixels);
  std::string grid;
  int above = 0, abovelit = 0, below = 0, belowsame = 0;
  for (size_t i = 2 * 40; i < soft.size(); i++) {
    const block_t& s = soft[i];
    const block_t& g = gl[i];
    const int row = int(i / 40) * 8;
    char mark = ' ';
    if (s.sum() >= 60 && (row + 8 <= 80 || row >= 104)) {
      if (row < 84) {
        above++;
        abovelit += g.sum() >= 60;
        mark = g.sum() >= 60 ? '.' : 'B';
      } else {
        const double hue = std::max({std::abs(s.r / s.sum() - g.r / std::max(g.sum(), 1.0)),
                                     std::abs(s.g / s.sum() - g.g / std::max(g.sum(), 1.0)),
                                     std::abs(s.b / s.sum() - g.b / std::max(g.sum(), 1.0))});
        below++;
        const bool same = g.sum() >= 60 && hue <= 0.05;
        belowsame += same;
        mark = same ? '.' : (g.sum() < 60 ? 'B' : 'H');
      }
    }
    grid += mark;
    if (i % 40 == 39) grid += '\n';
  }
  ASSERT_GT(above, 200) << "the software frame is dark above the middle\n" << grid;
  ASSERT_GT(below, 200) << "the software frame is dark below the middle\n" << grid;
  EXPECT_GE(abovelit * 10, above * 9) << "blocks black in the OpenGL frame (B) above the middle: " << above - abovelit
                                      << " of " << above << "\n"
                                      << grid;
  EXPECT_GE(belowsame * 10, below * 9) << "floor blocks black (B) or of another hue (H) in the OpenGL frame: "
                                       << below - belowsame << " of " << below << "\n"
                                       << grid;
}

// A room 256 units square at three light levels, seen from 64 units inside
// its west wall: the walls (192 units ahead and beside the player), the floor
// and the ceiling are about as bright in the OpenGL frame as in the software
// one (32-bit colour, whose light falls with distance where the OpenGL
// frame's one light per level is dimmed by its fog). Each surface is
// compared over the pixels where both frames show it, by the sums of their
// channels; a light table that leaves the OpenGL view darker at these
// levels (two thirds to three quarters of the software light) fails.
TEST(GLSceneRun, WallsAndFlatsAreAsBrightAsInTheSoftwareProgramAtEachLightLevel) {
  for (int16_t light : {144, 160, 176}) {
    MapSector s;
    s.light = light;
    MapBuilder map = Coded(ConvexRoom(256, s));
    map.thing(64, 128, 1, 0);
    const pair_t p = ShootBoth(
        [map](const TempDir& d) {
          CodedLevel(map, 13)(d);
          d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=3\r\nscreenblocks=13\r\n"
                                "displaydiskbusyicon=0\r\n");
        },
        "-warp 1 1");
    const std::string what = "light " + std::to_string(light);
    ASSERT_EQ(p.soft.run.code, 0) << what << p.soft.run.out << p.soft.run.err;
    ASSERT_EQ(p.gl.run.code, 0) << what << p.gl.run.out << p.gl.run.err;
    ASSERT_EQ(p.soft.pixels.size(), 64000u) << what << p.soft.run.out;
    ASSERT_EQ(p.gl.pixels.size(), 64000u) << what << p.gl.run.out;
    const auto brightness = [](uint32_t c) { return double((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)); };
    for (kind_t k : {WALL, FLOOR, CEILING}) {
      double soft = 0, gl = 0;
      int points = 0;
      for (size_t i = 0; i < 64000; i++)
        if (HueKind(p.soft.pixels[i]) == k && HueKind(p.gl.pixels[i]) == k)
          soft += brightness(p.soft.pixels[i]), gl += brightness(p.gl.pixels[i]), points++;
      ASSERT_GT(points, 4000) << what << ": little " << KINDNAMES[k] << " in both frames";
      const double ratio = gl / soft;
      EXPECT_GT(ratio, 0.8) << what << ": the OpenGL frame's " << KINDNAMES[k] << " is darker";
      EXPECT_LT(ratio, 1.25) << what << ": the OpenGL frame's " << KINDNAMES[k] << " is brighter";
    }
  }
}

// The mean of the channels of rows y0 .. y1 - 1 of a 320 x 200 frame.
double MeanBrightness(const std::vector<uint32_t>& p, int y0, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; y++)
    for (int x = 0; x < 320; x++) {
      const uint32_t c = p[size_t(y * 320 + x)];
      sum += double((c >> 16 & 255) + (c >> 8 & 255) + (c & 255));
    }
  return sum / (3.0 * 320 * (y1 - y0));
}

// Nine views of the sample's first three maps (from the player start, and
// turned a quarter and a half round), at the same tic with the same play
// state in both programs: the OpenGL view's mean brightness stays within a
// band of the software view's, and the status bar below is as bright. The
// band is wider than a tenth either way: the software light of a level
// rises to full near the player from level 112 up, falls to black far off
// below it, and is stronger on walls than on floors and ceilings, where the
// OpenGL light of a level is one value (fixed at levels 0, 128 and 255)
// under a fog of fixed density. The ratios are printed.
TEST(GLSceneRun, NineViewsOfTheSampleMapsAreAboutAsBrightAsInTheSoftwareProgram) {
  const auto fill = [](const TempDir& d) {
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
    d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nshowbriefingscreen=0\r\ndisplaydiskbusyicon=0\r\n"
                          "detaillevel=3\r\n");
  };
  // Ten tics standing first: the programs may build a command or two
  // before the level's first tic.
  const struct {
    const char* name;
    const char* input;
  } turns[] = {{"start", ""}, {"turned left", "10:0,0,0,0;4:0,0,4096,0"}, {"turned round", "10:0,0,0,0;8:0,0,4096,0"}};
  for (int map = 1; map <= 3; map++)
    for (const auto& turn : turns) {
      const std::string what = "E1M" + std::to_string(map) + " " + turn.name;
      std::string env = "ZORV_TEST_EXIT_TIC=30";
      if (*turn.input) env += std::string(" ZORV_TEST_TICINPUT='") + turn.input + "'";
      const pair_t p = ShootBoth(fill, "-warp 1 " + std::to_string(map), env);
      ASSERT_EQ(p.soft.run.code, 0) << what << p.soft.run.out << p.soft.run.err;
      ASSERT_EQ(p.gl.run.code, 0) << what << p.gl.run.out << p.gl.run.err;
      ASSERT_EQ(p.soft.pixels.size(), 64000u) << what << p.soft.run.out;
      ASSERT_EQ(p.gl.pixels.size(), 64000u) << what << p.gl.run.out;
      const auto state = [](const e2e::programrun_t& r) {
        for (const std::string& l : r.lines)
          if (l.rfind("gametic ", 0) == 0) return l;
        return std::string();
      };
      ASSERT_FALSE(state(p.soft.run).empty()) << what << p.soft.run.out;
      ASSERT_EQ(state(p.soft.run), state(p.gl.run)) << what;
      const double view = MeanBrightness(p.gl.pixels, 0, 168) / MeanBrightness(p.soft.pixels, 0, 168);
      const double bar = MeanBrightness(p.gl.pixels, 168, 200) / MeanBrightness(p.soft.pixels, 168, 200);
      std::printf("%s: OpenGL/software brightness %.3f, status bar %.3f\n", what.c_str(), view, bar);
      EXPECT_GT(view, 0.7) << what;
      EXPECT_LT(view, 1.15) << what;
      EXPECT_NEAR(bar, 1.0, 0.03) << what;
    }
}

// ---- Render styles ----------------------------------------------------

// Four things in a row 128 units ahead of the player, the far room's wall
// and floor behind them: translucent, additive and subtractive at
// half strength, and fuzz. Each program is shot three times: without the
// things (the background), with the four drawn plainly, and with their
// styles; a styled point is judged against that program's own background
// and plain thing at the same point, so the programs' different lights and
// fog leave the judgement alone. The things are full bright: the software
// program blends a thing's colour through its light map, which the coded
// resources leave unlit, and lights only its plain drawing.
enum style_t { TRANSLUCENT, ADDITIVE, SUBTRACTIVE, FUZZ, STYLES };
const char* const STYLENAMES[STYLES] = {"translucent", "additive", "subtractive", "fuzz"};

std::string StyledThings(bool styled) {
  static const char* const looks[STYLES] = {"  RenderStyle Translucent\r\n  Alpha 0.5\r\n",
                                            "  RenderStyle Add\r\n  Alpha 0.5\r\n",
                                            "  RenderStyle Subtract\r\n  Alpha 0.5\r\n", "  +SHADOW\r\n"};
  std::string text;
  for (int s = 0; s < STYLES; s++)
    text += "ACTOR Styled" + std::to_string(s) + " " + std::to_string(3201 + s) + "\r\n{\r\n  Radius 8\r\n" +
            (styled ? looks[s] : "") + "  States\r\n  {\r\n  Spawn:\r\n    CODS A -1 Bright\r\n    Stop\r\n  }\r\n}\r\n";
  return text;
}

struct rgb_t {
  int r = 0, g = 0, b = 0;
};

rgb_t Rgb(uint32_t c) { return {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)}; }

// The share of each channel.
std::array<double, 3> Shares(const rgb_t& c) {
  const double sum = std::max(c.r + c.g + c.b, 1);
  return {c.r / sum, c.g / sum, c.b / sum};
}

double ShareDifference(const rgb_t& a, const rgb_t& b) {
  const std::array<double, 3> x = Shares(a), y = Shares(b);
  return std::max({std::abs(x[0] - y[0]), std::abs(x[1] - y[1]), std::abs(x[2] - y[2])});
}

bool Near(const rgb_t& a, const rgb_t& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

int Distance(const rgb_t& a, const rgb_t& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// What a style makes of the thing's colour over the background, per
// channel at half strength; fuzz has no such rule.
rgb_t Blend(style_t s, const rgb_t& thing, const rgb_t& back) {
  const auto one = [s](int t, int b) {
    switch (s) {
      case TRANSLUCENT: return (t + b) / 2;
      case ADDITIVE: return std::min(255, b + t / 2);
      case SUBTRACTIVE: return std::max(0, b - t / 2);
      default: return b;
    }
  };
  return {one(thing.r, back.r), one(thing.g, back.g), one(thing.b, back.b)};
}

// The three frames of one program.
struct styleshots_t {
  shot_t back, plain, styled;
};

TEST(GLSceneRun, RenderStylesOfThingsBlendAsInTheSoftwareProgram) {
  const auto level = [](bool things, bool styled) {
    MapBuilder map = Coded(TwoRooms());
    map.thing(64, 128, 1, 0);
    if (things)
      for (int s = 0; s < STYLES; s++) map.thing(192, int16_t(188 - 40 * s), int16_t(3201 + s), 0);
    return [map, styled](const TempDir& d) {
      CodedLevel(map, 13, StyledThings(styled))(d);
      // The software program blends in 32-bit colour (its 8-bit tables
      // round to the coded palette's few colours).
      d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=3\r\nscreenblocks=13\r\n"
                            "displaydiskbusyicon=0\r\n");
    };
  };
  styleshots_t shots[2];  // software, OpenGL
  {
    const pair_t back = ShootBoth(level(false, false), "-warp 1 1");
    const pair_t plain = ShootBoth(level(true, false), "-warp 1 1");
    const pair_t styled = ShootBoth(level(true, true), "-warp 1 1");
    shots[0] = {back.soft, plain.soft, styled.soft};
    shots[1] = {back.gl, plain.gl, styled.gl};
  }
  for (int prog = 0; prog < 2; prog++)
    for (const shot_t* s : {&shots[prog].back, &shots[prog].plain, &shots[prog].styled}) {
      ASSERT_EQ(s->run.code, 0) << s->run.out << s->run.err;
      ASSERT_EQ(s->pixels.size(), 64000u) << s->run.out;
    }
  const auto at = [](const shot_t& s, int x, int y) { return s.pixels[size_t(y * 320 + x)]; };
  // The points of the things' insides (three pixels from any edge of the
  // thing or of the background's surfaces in both programs), each given
  // to the thing whose column it lies in: from the player's left, 75 and
  // 25 units to either side of the centre at 128 units.
  std::array<std::vector<std::pair<int, int>>, STYLES> points;
  for (int y = 3; y < 197; y++)
    for (int x = 3; x < 317; x++) {
      bool inside = true;
      for (int prog = 0; prog < 2 && inside; prog++)
        for (auto [dx, dy] : {std::pair{0, 0}, {-3, 0}, {3, 0}, {0, -3}, {0, 3}}) {
          const kind_t back = HueKind(at(shots[prog].back, x, y));
          if (HueKind(at(shots[prog].plain, x + dx, y + dy)) != THING || back == NONE ||
              HueKind(at(shots[0].back, x + dx, y + dy)) != back || HueKind(at(shots[1].back, x + dx, y + dy)) != back) {
            inside = false;
            break;
          }
        }
      if (!inside) continue;
      const int column = (x - 60) / 50;
      if (x >= 60 && column < STYLES) points[size_t(column)].push_back({x, y});
    }
  for (int s = 0; s < STYLES; s++) {
    const style_t style = style_t(s);
    const std::vector<std::pair<int, int>>& pts = points[size_t(s)];
    ASSERT_GE(pts.size(), 200u) << STYLENAMES[s] << ": the thing's inside is small in one of the programs";
    int blended[2] = {}, changed[2] = {}, darkened = 0, seethrough = 0, agree = 0, fuzzed = 0;
    std::string misses;
    for (auto [x, y] : pts) {
      rgb_t got[2];
      for (int prog = 0; prog < 2; prog++) {
        const rgb_t back = Rgb(at(shots[prog].back, x, y)), thing = Rgb(at(shots[prog].plain, x, y));
        got[prog] = Rgb(at(shots[prog].styled, x, y));
        changed[prog] += Distance(got[prog], back) > 30;
        if (style != FUZZ) blended[prog] += Near(got[prog], Blend(style, thing, back), 16);
      }
      if (style == FUZZ) {
        // The software program draws fuzz from the background's shifted,
        // darkened pixels; the OpenGL program darkens the background at
        // the thing's texels by design, the same points see-through: not
        // brighter in any channel, darker as a whole, of the background's
        // hue rather than the thing's.
        const rgb_t back = Rgb(at(shots[1].back, x, y)), thing = Rgb(at(shots[1].plain, x, y));
        const rgb_t& g = got[1];
        darkened += g.r <= back.r + 4 && g.g <= back.g + 4 && g.b <= back.b + 4 &&
                    (g.r + g.g + g.b) * 10 <= (back.r + back.g + back.b) * 9;
        seethrough += ShareDifference(g, back) < ShareDifference(g, thing);
        const rgb_t softback = Rgb(at(shots[0].back, x, y));
        fuzzed += got[0].r + got[0].g + got[0].b < softback.r + softback.g + softback.b;
      } else {
        // Both programs' blends show the same mix of thing and background.
        agree += ShareDifference(got[0], got[1]) < 0.08;
      }
      if (style != FUZZ && misses.size() < 400 &&
          !Near(got[1], Blend(style, Rgb(at(shots[1].plain, x, y)), Rgb(at(shots[1].back, x, y))), 16))
        misses += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
    const int n = int(pts.size());
    const std::string what = std::string(STYLENAMES[s]) + " at " + std::to_string(n) + " points";
    if (style == FUZZ) {
      EXPECT_GE(fuzzed * 2, n) << what << ": the software program's fuzz did not darken its background";
      EXPECT_GE(darkened * 10, n * 9) << what << ": darker than the background at " << darkened;
      EXPECT_GE(seethrough * 10, n * 9) << what << ": of the background's hue at " << seethrough;
      continue;
    }
    for (int prog = 0; prog < 2; prog++) {
      const char* name = prog ? "OpenGL" : "software";
      EXPECT_GE(blended[prog] * 10, n * 9) << what << ": the " << name << " frame blends at " << blended[prog]
                                           << (prog ? misses : "");
      // Nearly half of the points lie on the wall, where every style
      // changes the background (subtracting leaves the green floor).
      EXPECT_GE(changed[prog] * 10, n * 4) << what << ": the " << name << " frame changed " << changed[prog];
    }
    EXPECT_GE(agree * 10, n * 9) << what << ": the same hue in both at " << agree;
  }
}

// The console's "lightboostfactor" in the OpenGL program: a value out of
// 16..1024 is refused, a new one taken, and the setting shown each time.
// A side that names the custom colormap WATERMAP gives its sector that
// colormap in both programs (no "not found" warning): the software view
// draws every pixel in the colormap's one colour (index 200 here), the
// OpenGL view fogs the room towards that colour.
TEST(GLSceneRun, ASideNamingWatermapGivesItsSectorTheColormapInBothPrograms) {
  auto level = [](bool zone) {
    MapSector left;
    left.tag = 1;
    MapBuilder map = Coded(TwoRooms(left, {}));
    if (zone) {
      map.lines[2].special = 242;
      map.lines[2].tag = 1;
      map.sides[map.lines[2].front].middle = "WATERMAP";
    }
    map.thing(64, 128, 1, 0);
    return [map](const TempDir& d) {
      WadBuilder wad;
      AddCodedProgramLumps(wad, std::string(34 * 256, char(200)));
      map.addTo(wad, "E1M1");
      wad.save(d, "base.wad");
      d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndetaillevel=2\r\nscreenblocks=13\r\n"
                            "displaydiskbusyicon=0\r\n");
    };
  };
  const pair_t plain = ShootBoth(level(false), "-warp 1 1");
  const pair_t zone = ShootBoth(level(true), "-warp 1 1");
  for (const pair_t* p : {&plain, &zone}) {
    ASSERT_EQ(p->soft.pixels.size(), 64000u) << p->soft.run.out << p->soft.run.err;
    ASSERT_EQ(p->gl.pixels.size(), 64000u) << p->gl.run.out << p->gl.run.err;
    for (const shot_t* s : {&p->soft, &p->gl})
      EXPECT_EQ(s->run.out.find("WATERMAP not found"), std::string::npos) << s->run.out;
  }
  const uint32_t c = zone.soft.pixels[100 * 320 + 160];
  int samples = 0, same = 0, nearer = 0;
  auto distance = [](uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int(a >> shift & 255) - int(b >> shift & 255));
    return d;
  };
  for (int y = 2; y < 200; y += 6)
    for (int x = 2; x < 320; x += 6) {
      const size_t i = size_t(y * 320 + x);
      samples++;
      same += zone.soft.pixels[i] == c;
      nearer += distance(zone.gl.pixels[i], c) < distance(plain.gl.pixels[i], c);
    }
  EXPECT_EQ(same, samples);
  EXPECT_GT(nearer * 10, samples * 8) << nearer << " of " << samples;
}

TEST(GLSceneRun, TheLightBoostFactorCommandKeepsItsRange) {
  TempDir d;
  MapBuilder map = CodedSkyRoom();
  map.thing(64, 128, 1, 0);
  CodedLevel(map, 13)(d);
  d.write("scene.con", "lightboostfactor 2000\r\nlightboostfactor 100\r\nlightboostfactor 10\r\n");
  const e2e::programrun_t r = e2e::RunGLUnderXvfb(
      d, "-windowed -nosound -nomusic -nointro -singletics -geom 320x200 -warp 1 1 -con scene.con", "ZORV_TEST_EXIT_TIC=12");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Please specify a value in range [16..1024]",
                                          "Current setting: lightboostfactor = 192",
                                          "Current setting: lightboostfactor = 100",
                                          "Please specify a value in range [16..1024]",
                                          "Current setting: lightboostfactor = 100"}))
      << r.out;
}

// The per-tic checksum lines of a run.
std::vector<std::string> TicLines(const e2e::programrun_t& r) {
  std::vector<std::string> tics;
  for (const std::string& l : r.lines)
    if (l.rfind("tic ", 0) == 0) tics.push_back(l);
  return tics;
}

// Flickering and pulsing lights with chances and random offsets on the
// sample's pickups and monsters draw their randomness while the OpenGL
// program draws each frame: a demo recorded by the software program plays
// in the OpenGL one with the dynamic lights on and off with the play state
// of the recording at every tic, and the lights did light the frames.
TEST(GLSceneRun, ADemoPlaysTheSameWithTheDynamicLightsOnAndOff) {
  TempDir rec;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", rec.file("zorvsample.wad"));
  // Walk, turn and fire.
  const std::string input = "ZORV_TEST_TICINPUT='30:25,0,0,0;20:0,0,400,1;40:50,10,-200,1;30:20,0,300,2'";
  const e2e::programrun_t r = e2e::RunProgramIn(rec, "-record t1 -maxdemo 1 -warp 1 1 -singletics -nodraw -nosound -nomusic",
                                                "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=120 " + input);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> recorded = TicLines(r);
  ASSERT_EQ(recorded.size(), 120u) << r.out;
  const std::string lights =
      "flickerlight FLICK\n{\n  color 1.0 0.6 0.2\n  size 96\n  secondarysize 40\n  chance 0.5\n  colorchance 0.5\n"
      "  secondarycolor 0.2 0.2 1.0\n  offset 0 24 0\n  secondaryoffset 16 48 16\n  randomoffset\n}\n"
      "pulselight PULSE\n{\n  color 0.3 1.0 0.3\n  size 80\n  secondarysize 24\n  chance 0.5\n  colorchance 0.5\n"
      "  secondarycolor 1.0 0.2 0.2\n}\n"
      "object SamplePistolPickup\n{\n  frame LITC { light FLICK }\n}\n"
      "object SampleMedkit\n{\n  frame HSP1 { light PULSE }\n}\n"
      "object SampleClip\n{\n  frame GUN1 { light PULSE }\n}\n"
      "object SampleDrone\n{\n  frame DRON { light FLICK }\n}\n"
      "object SampleCrawler\n{\n  frame CRAW { light PULSE }\n}\n";
  std::vector<std::vector<uint32_t>> frames[2];
  for (int on = 0; on <= 1; on++) {
    TempDir d;
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
    std::filesystem::copy_file(rec.file("t1.lmp"), d.file("t1.lmp"));
    ZipBuilder z;
    z.stored("LIGHTDEF", lights);
    z.save(d, "lights/lights.pk3");
    d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[OpenGL]\r\ngl_uselightmaps=" + std::to_string(on) +
                              "\r\n\r\n[Display]\r\ndisplaydiskbusyicon=0\r\n");
    const e2e::programrun_t play =
        e2e::RunGLUnderXvfb(d, "-windowed -playdemo t1 -singletics -nosound -nomusic -geom 320x200 -autoscreenshot -pakfile lights/",
                            "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=100000");
    ASSERT_EQ(play.code, 0) << play.out << play.err;
    EXPECT_EQ(play.out.find("SC_ParceDynamicLight(): "), std::string::npos) << play.out;
    EXPECT_EQ(TicLines(play), recorded) << (on ? "lights on" : "lights off");
    for (const std::string& f : e2e::ScreenshotFiles(d)) {
      int width = 0, height = 0;
      frames[on].push_back(ReadPngColors(f, width, height));
      ASSERT_EQ(frames[on].back().size(), 64000u) << f;
    }
  }
  // Every tic drew one frame in both runs; where the lit pickups stand by
  // the walls the lights brightened them well beyond what the light map's
  // rounding changes.
  ASSERT_EQ(frames[0].size(), frames[1].size());
  int brightest = 0;
  for (size_t f = 0; f < frames[0].size(); f++) {
    int brighter = 0;
    for (size_t i = 0; i < 64000; i++)
      for (int shift : {0, 8, 16})
        if (int(frames[1][f][i] >> shift & 255) > int(frames[0][f][i] >> shift & 255) + 24) {
          brighter++;
          break;
        }
    brightest = std::max(brightest, brighter);
  }
  EXPECT_GT(brightest, 3200);
}

}  // namespace
