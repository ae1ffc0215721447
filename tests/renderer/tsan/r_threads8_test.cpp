// Threaded 8-bit frames against serial ones: walls through the batch queue
// and its worker threads, floors and ceilings through the span queue on the
// worker pool, wide sprites as queued runs; every frame of a moving view is
// the serial frame byte for byte, and the queues survive a resize and a new
// level between frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_detail.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_frame.h"
#include "renderer/r_lights.h"
#include "renderer/r_segs.h"
#include "renderer/r_spriteclips.h"
#include "renderer/r_things.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

class Threads8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    savedcpus = numcpus;
    numcpus = 4;
    MT_Init();
  }
  void TearDown() override {
    level.reset();
    R_ShutDownWallsCache8();
    MT_ShutDown();
    numcpus = savedcpus;
  }
  void Load(MapBuilder map) {
    level.reset();
    level = std::make_unique<framelevel_t>(std::move(map));
    level->Detail(detail);
    optimizedcolumnrendering = true;
    // A thing close enough to span more than 65 columns.
    level->AddThing(200, 128);
  }
  // The drawer set follows the setting: spans and wide sprites are queued
  // only in the threaded one.
  std::vector<uint8_t> Frame(bool threaded, double x, double y, double a) {
    usemultithread = threaded;
    level->Detail(detail);
    std::vector<uint8_t> f = level->Render(x, y, 41, a);
    usemultithread = false;
    return f;
  }
  void Detail(int32_t d) {
    detail = d;
    level->Detail(d);
  }
  // The terraces with a thing on each cell of a 4 x 4 grid, seen once.
  void RenderThingGrid() {
    level.reset();
    level = std::make_unique<framelevel_t>(CodedTerraces(4));
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 4; i++) level->AddThing(64 + 128 * i, 64 + 128 * j);
    level->Render(40, 60, 100, 40);
  }
  std::unique_ptr<framelevel_t> level;
  int32_t detail = 2;
  int32_t savedcpus = 1;
};

TEST_F(Threads8Test, AMovingViewDrawsTheSerialFramesAtEveryLevel) {
  Load(CodedSkyRoom());
  for (int d = 0; d <= 2; d++) {
    Detail(d);
    for (int frame = 0; frame < 100; frame++) {
      const double t = frame / 100.0;
      const double x = 40 + 100 * t, y = 128 + 40 * std::sin(6 * t), a = -30 + 60 * t;
      const std::vector<uint8_t> serial = Frame(false, x, y, a);
      ASSERT_EQ(FrameCrc(Frame(true, x, y, a)), FrameCrc(serial)) << "level " << d << " frame " << frame;
      // The walls went through the queue.
      ASSERT_GT(R_NumWallBatches8(), 6);
    }
  }
}

// With a light definition loaded the frame records the z-buffer: the wall
// columns on the main thread, the flat spans from the band jobs and the
// wall workers that draw bands, each band into its own rows.
TEST_F(Threads8Test, FramesThatRecordTheZBufferDrawTheSerialFrames) {
  Load(CodedSkyRoom());
  const bool savedlights = r_uselightmaps;
  r_uselightmaps = true;
  SC_ParceDynamicLight("pointlight lamp { color 1 1 1 size 32 }");
  for (int frame = 0; frame < 20; frame++) {
    const double t = frame / 20.0;
    const double x = 40 + 100 * t, y = 128 + 40 * std::sin(6 * t), a = -30 + 60 * t;
    const std::vector<uint8_t> serial = Frame(false, x, y, a);
    ASSERT_EQ(FrameCrc(Frame(true, x, y, a)), FrameCrc(serial)) << "frame " << frame;
    ASSERT_TRUE(zbufferactive);
  }
  R_DynamicLightsDone();
  r_uselightmaps = savedlights;
}

TEST_F(Threads8Test, QueuesSurviveAResizeAndANewLevelBetweenFrames) {
  Load(CodedSkyRoom());
  const std::vector<uint8_t> before = Frame(true, 64, 128, 10);
  EXPECT_EQ(FrameCrc(before), FrameCrc(Frame(false, 64, 128, 10)));
  Detail(1);
  EXPECT_EQ(FrameCrc(Frame(true, 64, 128, 10)), FrameCrc(Frame(false, 64, 128, 10)));
  Load(Coded(ConvexRoom()));
  EXPECT_EQ(FrameCrc(Frame(true, 60, 90, 33)), FrameCrc(Frame(false, 60, 90, 33)));
  Load(CodedSkyRoom());
  Detail(2);
  EXPECT_EQ(FrameCrc(Frame(true, 64, 128, 10)), FrameCrc(before));
}

// Terraces whose inner lines alternate see-through middles, with things
// in most cells: sprites behind masked middles, in front of steps and
// under lintels.
MapBuilder MaskedTerraces() {
  constexpr int n = 4;
  const CellMap cells = TerraceCells(n);
  std::vector<int> masked;
  for (int j = 0; j < n - 1; j++)
    for (int i = 0; i < n - 1; i++)
      if ((i + j) % 2 == 0) masked.push_back(cells.joinLine(i, j, (i + 2 * j) % 3 != 0));
  MapBuilder m = Coded(cells);
  for (int line : masked) {
    m.sides[m.lines[size_t(line)].front].middle = "CODEM";
    m.sides[m.lines[size_t(line)].back].middle = "CODEM";
  }
  return m;
}

// The clip lists of the background task: sprites clipped by their lists
// give the frames of the serial walk, at every level, along a moving view.
TEST_F(Threads8Test, SpritesClippedByTheirListsDrawTheSerialFrames) {
  level.reset();
  level = std::make_unique<framelevel_t>(MaskedTerraces());
  for (int j = 0; j < 4; j++)
    for (int i = 0; i < 4; i++)
      if ((i * 3 + j) % 4 != 0) level->AddThing(64 + 128 * i + 20 * (j % 2), 64 + 128 * j);
  int32_t listed = 0;
  for (int d = 0; d <= 2; d++) {
    Detail(d);
    for (int frame = 0; frame < 24; frame++) {
      const double t = frame / 24.0;
      const double x = 30 + 60 * t, y = 40 + 400 * t, a = 10 + 60 * t;
      const std::vector<uint8_t> serial = Frame(false, x, y, a);
      ASSERT_EQ(FrameCrc(Frame(true, x, y, a)), FrameCrc(serial)) << "level " << d << " frame " << frame;
      listed += R_NumPreparedVisSpriteClips();
    }
  }
  EXPECT_GT(listed, 100);
}

// A list holds what the walk does: with the preparation stopped no sprite
// has one; otherwise every sprite's clip rows from its list are those of
// the walk, and some of them clip.
TEST_F(Threads8Test, ClipListsHoldTheWalksClipRowsAndAStopLeavesSpritesToTheWalk) {
  RenderThingGrid();
  ASSERT_GT(numvissprites, 4);
  R_ResetVisSpriteClipPreparation();
  R_StopVisSpriteClipPreparation();
  R_PrepareVisSpriteClips();
  EXPECT_EQ(R_NumPreparedVisSpriteClips(), 0);
  for (int32_t i = 0; i < numvissprites; i++) EXPECT_EQ(vissprites[i]->cliplist, nullptr);
  R_ResetVisSpriteClipPreparation();
  R_PrepareVisSpriteClips();
  EXPECT_EQ(R_NumPreparedVisSpriteClips(), numvissprites);
  int32_t clipped = 0;
  for (int32_t i = 0; i < numvissprites; i++) {
    vissprite_t* v = vissprites[i];
    ASSERT_NE(v->cliplist, nullptr);
    std::vector<int16_t> bot[2], top[2];
    for (int pass = 0; pass < 2; pass++) {
      bot[pass].assign(size_t(viewwidth), -2);
      top[pass].assign(size_t(viewwidth), -2);
      const void* list = v->cliplist;
      if (pass == 1) v->cliplist = nullptr;
      R_ClipSpriteByDrawSegs(v, bot[pass].data(), top[pass].data());
      v->cliplist = list;
    }
    EXPECT_EQ(bot[0], bot[1]) << "sprite " << i;
    EXPECT_EQ(top[0], top[1]) << "sprite " << i;
    for (int32_t x = v->x1; x <= v->x2; x++) clipped += bot[0][size_t(x)] != -2 || top[0][size_t(x)] != -2;
  }
  EXPECT_GT(clipped, 0);
}

// With halos drawn, a glowing sprite also gets a list over its halo's wider
// columns, holding the walk's clip rows there; without halos it gets none.
TEST_F(Threads8Test, GlowingSpritesGetAHaloListOverTheirWiderColumns) {
  RenderThingGrid();
  ASSERT_GT(numvissprites, 4);
  const bool savedmode = videomode32;
  const int32_t savedboost = uselightboost;
  R_InitLightBoost();
  for (int32_t i = 0; i < numvissprites; i++) vissprites[i]->lightflags = i % 2 ? MF_EX_REDLIGHT : 0;
  int32_t clipped = 0;
  for (const bool halos : {false, true}) {
    SCOPED_TRACE(halos);
    videomode32 = halos;
    uselightboost = 1;
    for (int32_t i = 0; i < numvissprites; i++) vissprites[i]->cliplist = vissprites[i]->halocliplist = nullptr;
    R_ResetVisSpriteClipPreparation();
    R_PrepareVisSpriteClips();
    EXPECT_EQ(R_NumPreparedVisSpriteClips(), numvissprites);
    for (int32_t i = 0; i < numvissprites; i++) {
      vissprite_t* v = vissprites[i];
      ASSERT_NE(v->cliplist, nullptr);
      const bool glowing = halos && i % 2;
      ASSERT_EQ(v->halocliplist != nullptr, glowing) << "sprite " << i;
      if (!glowing) continue;
      int32_t x1 = 0, x2 = -1;
      ASSERT_TRUE(R_LightBoostColumns(v, x1, x2));
      // The walk's rows, then the list's with every draw seg marked to be
      // skipped: only a list built over the halo's columns still clips.
      std::vector<int16_t> bot[2], top[2];
      for (int pass = 0; pass < 2; pass++) {
        bot[pass].assign(size_t(viewwidth), -2);
        top[pass].assign(size_t(viewwidth), -2);
        vissprite_t halo = *v;
        halo.cliplist = pass == 0 ? nullptr : v->halocliplist;
        std::vector<uint8_t> skips;
        for (int32_t k = 0; k < ds_p && pass == 1; k++) skips.push_back(std::exchange(drawsegs[k]->skip, 1));
        R_ClipRangeByDrawSegs(&halo, x1, x2, bot[pass].data(), top[pass].data());
        for (int32_t k = 0; k < ds_p && pass == 1; k++) drawsegs[k]->skip = skips[size_t(k)];
      }
      EXPECT_EQ(bot[0], bot[1]) << "sprite " << i;
      EXPECT_EQ(top[0], top[1]) << "sprite " << i;
      for (int32_t x = x1; x <= x2; x++) clipped += bot[0][size_t(x)] != -2 || top[0][size_t(x)] != -2;
    }
  }
  EXPECT_GT(clipped, 0);
  videomode32 = savedmode;
  uselightboost = savedboost;
  R_ShutDownLightBoost();
}

// The queued masked drawer of the level, counting the runs it draws (on
// the pool's threads).
std::atomic<int64_t> queuedruns{0};
itemdrawfunc_t realrundrawer = nullptr;
void CountingRunDrawer(const void* item) {
  queuedruns++;
  realrundrawer(item);
}

// Sprites up to 65 columns wide are drawn at once, wider ones as queued
// runs; either way the frame is the serial one.
TEST_F(Threads8Test, OnlySpritesWiderThan65ColumnsAreQueued) {
  Load(CodedSkyRoom());
  bool sawnarrow = false, sawwide = false;
  for (double x = 60; x < 190; x += 0.5) {
    usemultithread = true;
    level->Detail(detail);
    realrundrawer = queuedbatchcolfunc;
    ASSERT_NE(realrundrawer, nullptr);
    queuedbatchcolfunc = CountingRunDrawer;
    queuedruns = 0;
    const std::vector<uint8_t> threaded = level->Render(x, 128, 41, 0);
    usemultithread = false;
    if (numvissprites != 1) continue;
    const int32_t width = vissprites[0]->x2 - vissprites[0]->x1 + 1;
    if (width < 60 || width > 72) continue;
    (width <= 65 ? sawnarrow : sawwide) = true;
    EXPECT_EQ(queuedruns > 0, width >= 66) << "width " << width;
    level->Detail(detail);
    EXPECT_EQ(FrameCrc(level->Render(x, 128, 41, 0)), FrameCrc(threaded)) << "width " << width;
  }
  EXPECT_TRUE(sawnarrow);
  EXPECT_TRUE(sawwide);
}

}  // namespace
