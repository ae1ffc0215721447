// The feature area of the sample's second map in both programs: its title
// demo plays to fixed tics, and the frames of Zorv3D and GLZorv3D at the same
// tic show the same rooms (the hall with its statue, the ramp, the bridge
// seen from below and from the ledge over it); the statue is drawn as
// voxels in both, the suit as the canister model in GLZorv3D only; the lamps
// brighten the walls of their room in both; the switch runs the map script
// that opens that room, and its other picture shows without the disk icon
// in both (its patch was read at start-up). Through the play ticker: a player who ducks in the
// pool dives into the water and comes up again, and the ladder climbs to
// the ledge; through the programs' own keys, in both layouts, the crouch key
// held in the pool dives and letting it go brings the player back up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_run.h"
#include "support/images.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

struct shot_t {
  e2e::programrun_t run;
  std::vector<uint32_t> pixels;  // 320 x 200, empty when none was saved
};

// The second map's demo played to game tic `tic` (every frame saved, the
// last one kept), at 320 x 200 with the view over the whole screen but the
// heads-up display, and without the disk icon unless `settings` name it.
shot_t Shoot(bool opengl, int tic, const std::string& settings = "") {
  TempDir d;
  for (const char* f : {"zorvsample.wad", "Zorv3D.pk3"})
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / f, d.file(f));
  const std::string diskicon =
      settings.find("displaydiskbusyicon=") == std::string::npos ? "displaydiskbusyicon=0\r\n" : "";
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nshowbriefingscreen=0\r\n" + diskicon +
                            "screenblocks=11\r\ndetaillevel=2\r\n" + settings);
  const std::string args = "-playdemo DEMO2 -nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot";
  const std::string env = "ZORV_TEST_EXIT_TIC=" + std::to_string(tic);
  shot_t s;
  s.run = opengl ? e2e::RunGLUnderXvfb(d, "-windowed " + args, env) : e2e::RunProgramIn(d, args, env);
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  int width = 0, height = 0;
  if (!shots.empty()) s.pixels = testsupport::ReadPngColors(shots.back(), width, height);
  if (width != 320 || height != 200) s.pixels.clear();
  return s;
}

void ExpectShot(const shot_t& s, const std::string& what) {
  ASSERT_EQ(s.run.code, 0) << what << s.run.out << s.run.err;
  ASSERT_EQ(s.pixels.size(), 64000u) << what << s.run.out;
  EXPECT_NE(s.run.out.find("gametic"), std::string::npos) << what << s.run.out;
}

struct rgb_t {
  double r = 0, g = 0, b = 0;
  double sum() const { return r + g + b; }
};

rgb_t Mean(const std::vector<uint32_t>& p, int x0, int y0, int x1, int y1) {
  rgb_t m;
  const double n = double(x1 - x0) * (y1 - y0);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const uint32_t c = p[size_t(y * 320 + x)];
      m.r += (c >> 16 & 255) / n, m.g += (c >> 8 & 255) / n, m.b += (c & 255) / n;
    }
  return m;
}

struct rect_t {
  int x0, y0, x1, y1;
  bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The view above the heads-up display in blocks of 8 x 8: each block the
// software frame lights shows in the OpenGL frame with the same hue (the
// share of each channel, which neither light level nor fog changes) and is
// lit too, taking the OpenGL frame's overall brightness into account. The
// blocks in `skip` (where only one program draws a model) are left out.
void ExpectSameRooms(const shot_t& soft, const shot_t& gl, const std::vector<rect_t>& skip, const std::string& what) {
  std::vector<char> marks;
  std::vector<std::pair<rgb_t, rgb_t>> blocks;
  for (int by = 0; by < 176; by += 8)
    for (int bx = 0; bx < 320; bx += 8) {
      bool skipped = false;
      for (const rect_t& r : skip) skipped = skipped || r.holds(bx, by);
      if (skipped) continue;
      blocks.push_back({Mean(soft.pixels, bx, by, bx + 8, by + 8), Mean(gl.pixels, bx, by, bx + 8, by + 8)});
    }
  double ratios = 0;
  int lit = 0;
  for (const auto& [s, g] : blocks)
    if (s.sum() >= 60) ratios += g.sum() / s.sum(), lit++;
  ASSERT_GT(lit, int(blocks.size()) / 2) << what << ": the software frame is dark";
  const double ratio = ratios / lit;
  EXPECT_GT(ratio, 0.4) << what;
  int differ = 0;
  std::string grid;
  for (size_t i = 0; i < blocks.size(); i++) {
    const rgb_t &s = blocks[i].first, &g = blocks[i].second;
    char mark = ' ';
    if (s.sum() >= 60) {
      const double gs = std::max(g.sum(), 1.0);
      const double hue = std::max({std::abs(s.r / s.sum() - g.r / gs), std::abs(s.g / s.sum() - g.g / gs),
                                   std::abs(s.b / s.sum() - g.b / gs)});
      const double light = g.sum() / s.sum() / ratio;
      mark = light < 0.4 || light > 2.5 ? 'L' : hue > 0.08 ? 'H' : '.';
    }
    differ += mark == 'L' || mark == 'H';
    grid += mark;
  }
  // Edges of surfaces, the crosshair and the lights' different falloff
  // leave a few blocks apart.
  EXPECT_LT(differ, lit / 20) << what << ": blocks of another light (L) or hue (H), " << differ << " of " << lit
                              << ":\n"
                              << grid;
}

// The statue's colours: its gold orb and bands, its cyan column.
bool IsStatueGold(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  return r > 120 && g > r * 3 / 4 && b < r / 2;
}
bool IsStatueCyan(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  return b > 80 && g > b * 2 / 3 && r < b / 2;
}
// The canister skin's orange band (the suit's sprite has none).
bool IsCanisterOrange(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  return r > 100 && g > r / 3 && g < r * 2 / 3 && b < r / 5;
}

int Count(const std::vector<uint32_t>& p, const rect_t& r, bool (*kind)(uint32_t)) {
  int n = 0;
  for (int y = r.y0; y < r.y1; y++)
    for (int x = r.x0; x < r.x1; x++) n += kind(p[size_t(y * 320 + x)]);
  return n;
}

class SampleFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::HaveXvfb()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed (scripts/install-deps.sh installs them)";
  }
};

// Tic 50: in the hall, looking south at the statue (right of the middle)
// with the suit at the left edge and the scrolling wall beyond it.
constexpr int HALL = 50;
// Tic 92: looking west up the ramp to the landing and the bridge.
constexpr int RAMP = 92;
// Tic 225: in the lamp room, looking at its far wall with a lamp in
// either corner.
constexpr int LAMPS = 225;
// Tic 315: from the passage, looking north under the bridge's slab.
constexpr int BRIDGE = 315;
// Tic 428: up the ladder on the far ledge, looking east over the slab's top
// to the landing and down the ramp into the hall.
constexpr int OVER = 428;

const rect_t STATUE = {200, 60, 280, 170};
const rect_t SUIT = {30, 100, 120, 176};

TEST_F(SampleFeatures, TheHallShowsTheVoxelStatueInBothAndTheCanisterModelInGLZorv3D) {
  const shot_t soft = Shoot(false, HALL), gl = Shoot(true, HALL);
  ExpectShot(soft, "Zorv3D");
  ExpectShot(gl, "GLZorv3D");
  EXPECT_NE(gl.run.out.find("Found external model ZCANISTER.MD2"), std::string::npos) << gl.run.out;
  EXPECT_NE(gl.run.out.find("Found external voxel ZSTATUE.KVX"), std::string::npos) << gl.run.out;
  EXPECT_NE(soft.run.out.find("Found external voxel ZSTATUE.KVX"), std::string::npos) << soft.run.out;
  for (const shot_t* s : {&soft, &gl}) {
    EXPECT_EQ(s->run.out.find("Can not load"), std::string::npos) << s->run.out;
    EXPECT_GT(Count(s->pixels, STATUE, IsStatueGold), 150);
    EXPECT_GT(Count(s->pixels, STATUE, IsStatueCyan), 150);
  }
  // With voxels off the statue is its flat sprite: narrower than the model
  // seen from above its plinth's corners, so fewer gold and cyan pixels.
  const shot_t flat = Shoot(false, HALL, "r_drawvoxels=0\r\n");
  ExpectShot(flat, "Zorv3D without voxels");
  EXPECT_NE(Count(flat.pixels, STATUE, IsStatueCyan), Count(soft.pixels, STATUE, IsStatueCyan));
  // The canister's orange band stands where the suit's sprite stands.
  EXPECT_GT(Count(gl.pixels, SUIT, IsCanisterOrange), 100);
  EXPECT_EQ(Count(soft.pixels, SUIT, IsCanisterOrange), 0);
  ExpectSameRooms(soft, gl, {SUIT}, "the hall");
}

// One tic of the demo in both programs, compared block by block.
void ExpectSameRoomsAt(int tic, const std::string& what) {
  const shot_t soft = Shoot(false, tic), gl = Shoot(true, tic);
  ExpectShot(soft, "Zorv3D at " + what);
  ExpectShot(gl, "GLZorv3D at " + what);
  ExpectSameRooms(soft, gl, {}, what);
}

TEST_F(SampleFeatures, TheRampStandsAlikeInBothPrograms) { ExpectSameRoomsAt(RAMP, "the ramp"); }
TEST_F(SampleFeatures, TheBridgeSeenFromBelowStandsAlikeInBothPrograms) { ExpectSameRoomsAt(BRIDGE, "under the bridge"); }
TEST_F(SampleFeatures, TheBridgeSeenFromTheLedgeStandsAlikeInBothPrograms) { ExpectSameRoomsAt(OVER, "over the bridge"); }

// Each program with its lights on and off at the same tic: the far wall
// behind the red lamp (left) turns red (its red rises by at least a third:
// the OpenGL lightmap multiplies the colour of a wall, which in this dim room
// is a dim one, where the software light adds to it), the one behind the
// yellow lamp (right) brighter and yellower; the wall between them, beyond
// both lights' reach, keeps about its colour.
TEST_F(SampleFeatures, TheLampsBrightenTheirRoomsWallsInBothPrograms) {
  const rect_t left = {40, 50, 110, 120}, right = {210, 50, 280, 120}, between = {140, 20, 180, 60};
  for (const bool opengl : {false, true}) {
    const std::string program = opengl ? "GLZorv3D" : "Zorv3D";
    const shot_t lit = Shoot(opengl, LAMPS);
    const shot_t dark = Shoot(opengl, LAMPS, opengl ? "gl_uselightmaps=0\r\n" : "r_uselightmaps=0\r\n");
    ExpectShot(lit, program);
    ExpectShot(dark, program + " without lights");
    // The lamp room is open: the map script ran on the switch.
    EXPECT_NE(lit.run.out.find("script: the switch opens the lamp room"), std::string::npos) << lit.run.out;
    const auto mean = [](const shot_t& s, const rect_t& r) { return Mean(s.pixels, r.x0, r.y0, r.x1, r.y1); };
    const rgb_t litleft = mean(lit, left), darkleft = mean(dark, left);
    const rgb_t litright = mean(lit, right), darkright = mean(dark, right);
    EXPECT_GT(litleft.r, darkleft.r * 4 / 3) << program;
    EXPECT_GT(litleft.r - litleft.g, darkleft.r - darkleft.g + 12) << program << ": the red light is not red";
    EXPECT_GT(litright.sum(), darkright.sum() + 60) << program;
    EXPECT_GT(litright.g - litright.b, darkright.g - darkright.b + 12) << program << ": the yellow light is not yellow";
    const rgb_t litmid = mean(lit, between), darkmid = mean(dark, between);
    EXPECT_LT(std::abs(litmid.sum() - darkmid.sum()), 40) << program;
  }
}

// The demo presses the switch at tic 157; the frame after it is the first to
// show the switch's other picture, and a read from disk for it would show
// the disk icon (at the top right, x 302 to 317, y 2 to 17) for 4 tics.
// Two tics on, neither program shows it: the corner holds the wall in both,
// none of the icon's blue.
constexpr int SWITCHED = 159;
bool IsDiskIconBlue(uint32_t c) {
  const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
  return b > 60 && b > 2 * r && b > g + 20;
}

TEST_F(SampleFeatures, TheScriptSwitchShowsItsOtherPictureWithoutTheDiskIconInBothPrograms) {
  const rect_t corner = {300, 0, 320, 20};
  const shot_t soft = Shoot(false, SWITCHED, "displaydiskbusyicon=1\r\n");
  const shot_t gl = Shoot(true, SWITCHED, "displaydiskbusyicon=1\r\n");
  ExpectShot(soft, "Zorv3D");
  ExpectShot(gl, "GLZorv3D");
  for (const shot_t* s : {&soft, &gl}) {
    EXPECT_NE(s->run.out.find("script: the switch opens the lamp room"), std::string::npos) << s->run.out;
    EXPECT_EQ(Count(s->pixels, corner, IsDiskIconBlue), 0) << (s == &gl ? "GLZorv3D" : "Zorv3D");
  }
  // The same hue (the share of each channel; the programs light the wall
  // differently).
  const rgb_t a = Mean(soft.pixels, corner.x0, corner.y0, corner.x1, corner.y1);
  const rgb_t b = Mean(gl.pixels, corner.x0, corner.y0, corner.x1, corner.y1);
  ASSERT_GT(a.sum(), 60);
  ASSERT_GT(b.sum(), 30);
  EXPECT_LT(std::max({std::abs(a.r / a.sum() - b.r / b.sum()), std::abs(a.g / a.sum() - b.g / b.sum()),
                      std::abs(a.b / a.sum() - b.b / b.sum())}),
            0.08)
      << "the corner differs";
}

// Through the play ticker alone: the position of the player (16.16 x, y and
// z) after the moves, each segment "<forward>,<side>,<turn>,<buttons>,<crouch>*<tics>".
struct position_t {
  double x = 0, y = 0, z = 0;
};
position_t PlayerAfter(const std::string& moves, int tics) {
  TempDir d;
  for (const char* f : {"zorvsample.wad", "Zorv3D.pk3"})
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / f, d.file(f));
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, "-nosound -nomusic -nointro -nodraw",
      "ZORV_TEST_PLAYLEVEL=1,2," + std::to_string(tics) + " ZORV_TEST_PLAYERINPUT='" + moves + "'");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  position_t p;
  const size_t at = r.out.find("Player 1: x=");
  EXPECT_NE(at, std::string::npos) << r.out;
  if (at == std::string::npos) return p;
  const auto value = [&](const char* key) {
    const size_t k = r.out.find(key, at);
    return k == std::string::npos ? 0.0 : double(std::stol(r.out.substr(k + std::string(key).size()))) / 65536;
  };
  p.x = value(" x="), p.y = value(" y="), p.z = value(" z=");
  return p;
}

// The second demo's moves as far as the passage, then on west to the pool:
// a player who ducks in it is moved into the under-water room (its floor
// 224 units down), and comes back to the pool's floor once up.
TEST(SampleFeaturesPlay, APlayerWhoDucksInThePoolDivesAndComesUp) {
  const std::string way =
      "0*10;0,0,8192,0*1;50,0,0,0*24;0*20;25,0,0,0*6;0*15;0,0,-16384,0*1;0*20;0,0,16384,0*1;50,0,0,0*12;0*16;"
      "0,0,-16384,0*1;50,0,0,0*20;0*15;0,0,16384,0*1;25,0,0,0*8;0*30";
  EXPECT_EQ(PlayerAfter(way, 200).z, -64);
  EXPECT_EQ(PlayerAfter(way + ";0,0,0,0,1*30;0", 230).z, -224);
  EXPECT_EQ(PlayerAfter(way + ";0,0,0,0,1*20;0*40", 258).z, -64);
}

// The same walk to the pool, through the programs' tic builder
// (ZORV_TEST_TICINPUT: "<tics>:<forward>,<side>,<turn>,<buttons>" each), and
// then the player's own keys. The crouch key of the layout (`z` with the
// arrow keys, the default; `q` with W/A/S/D) is pressed after tic 200 and
// held: the player ducks under the surface into the under-water twin. Held
// there, the console's showposition says where he is; after tic 245 the key
// is let go, he stands up, his head reaches the twin's ceiling and he comes
// back up to the pool, where showposition is asked again after tic 290.
// The frames of tics 199 (in the pool), 212 (under water) and 285 (40 tics
// after letting go) are kept.
struct dive_t {
  e2e::programrun_t run;
  std::vector<std::string> positions;         // the showposition lines, in order
  std::vector<std::vector<uint32_t>> frames;  // 320 x 200, of tics 199, 212, 285
};
constexpr int DIVEEXIT = 306;
dive_t DiveByKeys(bool opengl, bool wasd) {
  TempDir d;
  for (const char* f : {"zorvsample.wad", "Zorv3D.pk3"})
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / f, d.file(f));
  d.write("Zorv3D.ini",
          "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nshowbriefingscreen=0\r\ndisplaydiskbusyicon=0\r\n"
          "screenblocks=11\r\ndetaillevel=2\r\n");
  const std::string walk =
      "10:0,0,0,0;1:0,0,8192,0;24:50,0,0,0;20:0,0,0,0;6:25,0,0,0;15:0,0,0,0;1:0,0,-16384,0;20:0,0,0,0;"
      "1:0,0,16384,0;12:50,0,0,0;16:0,0,0,0;1:0,0,-16384,0;20:50,0,0,0;15:0,0,0,0;1:0,0,16384,0;8:25,0,0,0;"
      "30:0,0,0,0";
  const std::string crouch = std::to_string(int(wasd ? 'q' : 'z'));
  // Key entry k is pressed after game tic k + 1.
  std::vector<std::string> keys(DIVEEXIT, "0");
  const auto at = [&keys](int tic, const std::string& key) { keys[size_t(tic - 1)] = key; };
  const auto showposition = [&](int tic) {
    at(tic++, "126");  // the console opens
    for (char c : std::string("showposition")) at(tic++, std::to_string(int(c)));
    at(tic++, "13");
    at(tic, "126");
  };
  at(200, "+" + crouch);
  showposition(215);
  at(245, "-" + crouch);
  showposition(290);
  std::string setting = "ZORV_TEST_KEYS=";
  for (size_t i = 0; i < keys.size(); i++) setting += (i ? "," : "") + keys[i];
  const std::string args = std::string(wasd ? "-keyboardmode 1 " : "") +
                           "-warp 1 2 -nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot";
  const std::string env =
      "ZORV_TEST_EXIT_TIC=" + std::to_string(DIVEEXIT) + " ZORV_TEST_TICINPUT='" + walk + "' " + setting;
  dive_t r;
  r.run = opengl ? e2e::RunGLUnderXvfb(d, "-windowed " + args, env) : e2e::RunProgramIn(d, args, env);
  for (const std::string& l : r.run.lines)
    if (l.rfind("ang = ", 0) == 0) r.positions.push_back(l);
  // One frame a tic, the last one of the exit tic.
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  for (const int tic : {199, 212, 285}) {
    const size_t back = size_t(DIVEEXIT - tic);
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (shots.size() > back) pixels = testsupport::ReadPngColors(shots[shots.size() - 1 - back], width, height);
    if (width != 320 || height != 200) pixels.clear();
    r.frames.push_back(pixels);
  }
  return r;
}

// The place a showposition line gives ("ang = 270, (x, y, z) = (633, 176,
// -64)").
struct shown_t {
  int x = 0, y = 0, z = 0;
  bool read = false;
};
shown_t Shown(const std::string& line) {
  shown_t s;
  int angle = 0;
  s.read = std::sscanf(line.c_str(), "ang = %d, (x, y, z) = (%d, %d, %d)", &angle, &s.x, &s.y, &s.z) == 4;
  return s;
}

// The view under the message line and above the heads-up display: grey
// stone above water, tinted green (by the palette in Zorv3D, the fog in
// GLZorv3D) under it.
bool UnderWaterView(const std::vector<uint32_t>& frame) {
  const rgb_t m = Mean(frame, 0, 10, 320, 160);
  return m.g - m.r > 15;
}
bool GreyView(const std::vector<uint32_t>& frame) {
  const rgb_t m = Mean(frame, 0, 10, 320, 160);
  return std::abs(m.g - m.r) < 6 && std::abs(m.b - m.r) < 6 && m.sum() > 60;
}

TEST_F(SampleFeatures, TheCrouchKeyDivesIntoThePoolAndLettingItGoBringsThePlayerBackUp) {
  for (const bool opengl : {false, true})
    for (const bool wasd : {false, true}) {
      const std::string what = std::string(opengl ? "GLZorv3D" : "Zorv3D") + (wasd ? ", W/A/S/D" : ", arrow keys");
      const dive_t r = DiveByKeys(opengl, wasd);
      ASSERT_EQ(r.run.code, 0) << what << r.run.out << r.run.err;
      for (const std::vector<uint32_t>& f : r.frames) ASSERT_EQ(f.size(), 64000u) << what << r.run.out;
      ASSERT_EQ(r.positions.size(), 2u) << what << r.run.out;
      const shown_t under = Shown(r.positions[0]), up = Shown(r.positions[1]);
      ASSERT_TRUE(under.read && up.read) << what << r.positions[0] << r.positions[1];
      // Holding the key: on the twin's floor, 224 below, apart from the pool.
      EXPECT_EQ(under.z, -224) << what << ": " << r.positions[0];
      EXPECT_TRUE(under.x != up.x || under.y != up.y) << what;
      // Let go: standing on the pool's floor again.
      EXPECT_EQ(up.z, -64) << what << ": " << r.positions[1];
      EXPECT_TRUE(GreyView(r.frames[0])) << what << ": in the pool, before the dive";
      EXPECT_TRUE(UnderWaterView(r.frames[1])) << what << ": under water, the key held";
      EXPECT_TRUE(GreyView(r.frames[2])) << what << ": 40 tics after letting go";
    }
}

// The second demo's moves to the foot of the ladder under the bridge: a
// player walking into the ledge's face climbs 80 units and stands on the
// ledge (north of the ladder sector, whose north edge is at y 416); with
// no forward move he stays at its foot.
TEST(SampleFeaturesPlay, TheLadderClimbsToTheLedgeOnlyWhileWalkingIntoIt) {
  const std::string way =
      "0*10;0,0,8192,0*1;50,0,0,0*24;0*20;25,0,0,0*6;0*15;0,0,-16384,0*1;0*20;0,0,16384,0*1;50,0,0,0*12;0*16;"
      "0,0,-16384,0*1;50,0,0,0*13;0*15;0,0,16384,0*1;0,0,0,2*1;0*5;0,0,16384,0*1;50,0,0,0*10;0*19;"
      "0,0,-16384,0*1;25,0,0,0*6;0*30;0,0,16384,0*2;25,0,0,0*8;0*10;0,0,16384,0*1;50,0,0,0*30;0*15;"
      "0,0,-16384,0*1;0*20;25,0,0,0*11;0*10;0,0,16384,0*1;50,0,0,0*7;0*15;0,0,-16384,0*1";
  const position_t up = PlayerAfter(way + ";50,0,0,0*45;0", 430);
  EXPECT_EQ(up.z, 80);
  EXPECT_GT(up.y, 416 + 16);
  const position_t stay = PlayerAfter(way + ";0", 430);
  EXPECT_EQ(stay.z, 0);
  EXPECT_LT(stay.y, 416);
}

}  // namespace
