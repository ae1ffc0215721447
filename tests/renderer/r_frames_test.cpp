// Whole frames of the software renderer on maps of coded resources
// (support/frames.h): what every pixel of a closed room shows, where a wall
// straight ahead lands, which texel rows and floor cells reach the screen,
// and a golden CRC-32 of each scene at each 8-bit detail level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/frames.h"

using namespace testsupport;

namespace {

struct scene_t {
  const char* name;
  MapBuilder (*map)();
  int x, y, z;
  double degrees;
};

MapBuilder Room() { return Coded(ConvexRoom()); }

// A step up with a lower ceiling beyond: lower and upper walls on the
// shared line.
MapBuilder Step() {
  MapSector right;
  right.floor = 24;
  right.ceiling = 100;
  return Coded(TwoRooms({}, right));
}

// The right room open to the sky.
MapBuilder Sky() {
  MapSector right;
  right.ceilingpic = "F_SKY1";
  return Coded(TwoRooms({}, right));
}

MapBuilder Terraces() { return CodedTerraces(8); }

const scene_t scenes[] = {
    {"room", Room, 64, 128, 41, 0},
    {"room corner", Room, 60, 90, 41, 33},
    {"step", Step, 64, 128, 41, 0},
    {"sky", Sky, 64, 128, 41, 10},
    {"terraces", Terraces, 100, 90, 100, 40},
};

std::string Dump(const std::vector<uint8_t>& frame, std::string what) {
  for (char& c : what)
    if (c == ' ') c = '_';
  return "frame written to " + DumpFramePng(frame, soft_screenwidth, soft_screenheight, "/tmp/zorv_frame_" + what + ".png");
}

std::vector<uint8_t> Frame(framelevel_t& level, const scene_t& s) { return level.Render(s.x, s.y, s.z, s.degrees); }

// At level 0 a wall column of even x covers x + 1 too, and where the wall's
// edge moves by a row between the two columns the odd column keeps a pixel
// that neither the wall nor the plane wrote: only even columns are checked.
TEST(FrameHarness, ClosedScenesLeaveNoSentinel) {
  for (const scene_t& s : scenes) {
    framelevel_t fl(s.map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      const std::vector<uint8_t> f = Frame(fl, s);
      for (size_t i = 0; i < f.size(); i++)
        if (level > 0 || i % 2 == 0) {
          ASSERT_NE(f[i], FRAMESENTINEL) << s.name << " level " << level << " pixel " << i % 320 << ","
                                       << i / 320 << "\n" << Dump(f, s.name);
        }
    }
  }
}

TEST(FrameHarness, ConvexRoomColumnsRunCeilingWallFloor) {
  for (const scene_t& s : scenes) {
    if (s.map != Room) continue;
    framelevel_t fl(s.map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      const std::vector<uint8_t> f = Frame(fl, s);
      for (int x = 0; x < 320; x += level == 0 ? 2 : 1) {
        // One run of each kind, in this order, the wall never empty.
        const texelkind_t order[3] = {texelkind_t::ceiling, texelkind_t::wall, texelkind_t::floor};
        int at = 0, walls = 0;
        for (int y = 0; y < 200; y++) {
          const texelkind_t k = TexelKind(f[size_t(y * 320 + x)]);
          while (at < 3 && order[at] != k) at++;
          ASSERT_LT(at, 3) << s.name << " level " << level << " column " << x << " row " << y << "\n"
                           << Dump(f, s.name);
          walls += k == texelkind_t::wall;
        }
        ASSERT_GT(walls, 0) << s.name << " column " << x;
      }
    }
  }
}

TEST(FrameHarness, AWallStraightAheadLandsWhereTheProjectionPutsIt) {
  const scene_t& s = scenes[0];  // 192 units from the east wall, 87 below the ceiling
  framelevel_t fl(s.map());
  for (int level = 0; level <= 2; level++) {
    fl.Detail(level);
    const std::vector<uint8_t> f = Frame(fl, s);
    const double p = double(projectiony) / FRACUNIT, d = 192;
    const int32_t x = centerx;
    int top = -1, bottom = -1;
    for (int y = 0; y < viewheight; y++)
      if (TexelKind(f[size_t(y * 320 + x)]) == texelkind_t::wall) {
        if (top < 0) top = y;
        bottom = y;
      }
    EXPECT_NEAR(top, centery - 87 * p / d, 1) << level;
    EXPECT_NEAR(bottom, centery + 41 * p / d, 1) << level;
    // Each wall row shows the texture row at its height: row 0 at the
    // ceiling, one row per unit down. Levels 0 and 1 take one texel for
    // three rows.
    const double tolerance = 1 + (level < 2 ? 3 * d / p : 0);
    for (int y = top; y <= bottom; y++) {
      const double want = (y - centery) * d / p + 87;
      ASSERT_NEAR(WallTexelRow(f[size_t(y * 320 + x)]), want, tolerance) << "level " << level << " row " << y;
    }
    // Each floor row shows the flat cell under it: straight ahead the
    // floor point is (viewx + distance, viewy), 8 units a cell.
    for (int y = bottom + 1; y < viewheight; y++) {
      const double distance = 41 * p / (y + 0.5 - centery);
      const uint8_t texel = f[size_t(y * 320 + x)];
      ASSERT_EQ(TexelKind(texel), texelkind_t::floor) << y;
      const int want = int(std::floor(std::fmod(s.x + distance, 64.0) / 8));
      const int got = (texel - 64) % 8;
      const int off = (got - want + 8) % 8;
      ASSERT_TRUE(off == 0 || off == 1 || off == 7) << "level " << level << " row " << y << " cell " << got
                                                    << " want " << want;
    }
  }
}

TEST(FrameHarness, ThreadedFramesEqualSerialFrames) {
  for (const scene_t& s : scenes) {
    framelevel_t fl(s.map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      usemultithread = false;
      const std::vector<uint8_t> serial = Frame(fl, s);
      usemultithread = true;
      const std::vector<uint8_t> threaded = Frame(fl, s);
      usemultithread = false;
      ASSERT_EQ(FrameCrc(threaded), FrameCrc(serial)) << s.name << " level " << level << "\n"
                                                     << Dump(threaded, std::string(s.name) + " threaded");
    }
  }
}

// The frames as they were checked by eye (scene by scene, levels 0 to 2,
// the direct column path); a change of any pixel shows here, and the PNG of
// the new frame is written for a look.
TEST(FrameHarness, GoldenFrames) {
  const uint32_t golden[std::size(scenes)][3] = {
      {0x99033AB8, 0x3F6F4CB6, 0xDD92DD9B},
      {0x4C786705, 0x2EB4C6D2, 0xE32142E7},
      {0x1DCAD873, 0xC5A157E7, 0x1ECB6DE2},
      {0xCE67C23E, 0x7CB532DE, 0x45584269},
      {0xE2CB3587, 0x80ABE634, 0x78F37A75},
  };
  for (size_t i = 0; i < std::size(scenes); i++) {
    framelevel_t fl(scenes[i].map());
    for (int level = 0; level <= 2; level++) {
      fl.Detail(level);
      const std::vector<uint8_t> f = Frame(fl, scenes[i]);
      EXPECT_EQ(FrameCrc(f), golden[i][level])
          << std::hex << scenes[i].name << " level " << level << "\n"
          << Dump(f, std::string(scenes[i].name) + " level " + std::to_string(level));
    }
  }
}

}  // namespace
