// 3D floors in whole frames of coded resources: a slab in the right room
// of two rooms, seen over the shared line: its side and its top face land
// where the projection puts them, the view inside it draws no face, and
// the side ranges a wall records for the slab behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "renderer/r_3dfloors.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

class SlabFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level = std::make_unique<framelevel_t>(CodedSlabRooms());
    R_DepthBufferInit();
  }
  void TearDown() override {
    R_DepthBufferShutDown();
    level.reset();
  }
  void Slab(int sector, int control) { SetSlab(sector, control); }
  std::unique_ptr<framelevel_t> level;
};

uint8_t At(const std::vector<uint8_t>& f, int x, int y) { return f[size_t(y * soft_screenwidth + x)]; }

TEST_F(SlabFrameTest, SideAndTopFaceLandWhereTheProjectionPutsThem) {
  const std::vector<uint8_t> bare = level->Render(64, 128, 100, 0);
  Slab(1, 2);
  for (int detail = 1; detail <= 2; detail++) {
    level->Detail(detail);
    const std::vector<uint8_t> f = level->Render(64, 128, 100, 0);
    const double p = double(projectiony) / FRACUNIT, d = 192;  // the shared line is 192 units ahead
    const auto row = [&](double h, double dist) { return centery + (100 - h) * p / dist; };
    const int x = centerx;
    // The side: texel rows from the slab's top down, one texel per map unit.
    for (int y = int(row(80, d)) + 2; y < int(row(48, d)) - 1; y++) {
      ASSERT_EQ(TexelKind(At(f, x, y)), texelkind_t::wall) << "row " << y;
      const double texel = -20 + (y - centery) * d / p;
      if (detail == 2) {
        EXPECT_NEAR(WallTexelRow(At(f, x, y)), texel, 1.0) << "row " << y;
      }
    }
    // The top face (the control sector's ceiling flat), from the far wall
    // down to the side.
    for (int y = int(row(80, 448)) + 2; y < int(row(80, d)) - 1; y++)
      ASSERT_EQ(TexelKind(At(f, x, y)), texelkind_t::ceiling) << "row " << y;
    // Under the slab the right room's floor shows through.
    for (int y = int(row(48, d)) + 2; y < int(row(0, d)); y++)
      ASSERT_EQ(TexelKind(At(f, x, y)), texelkind_t::floor) << "row " << y;
    EXPECT_NE(FrameCrc(f), FrameCrc(bare));
    // One record for the slab's subsector, its face drawn.
    ASSERT_GE(numclip3dfloors, 1);
    EXPECT_EQ(clip3dfloors[0].plane->flags & PLANE_INSIDE3DFLOOR, 0);
  }
}

TEST_F(SlabFrameTest, ThreadedFramesEqualSerialFrames) {
  Slab(1, 2);
  for (int detail = 0; detail <= 2; detail++) {
    level->Detail(detail);
    usemultithread = false;
    const std::vector<uint8_t> serial = level->Render(64, 100, 100, 10);
    usemultithread = true;
    const std::vector<uint8_t> threaded = level->Render(64, 100, 100, 10);
    usemultithread = false;
    EXPECT_EQ(FrameCrc(threaded), FrameCrc(serial)) << "detail " << detail;
  }
}

TEST_F(SlabFrameTest, GoldenFrames) {
  Slab(1, 2);
  const uint32_t golden[3] = {1412968856u, 4064123194u, 3810064809u};
  for (int detail = 0; detail <= 2; detail++) {
    level->Detail(detail);
    const std::vector<uint8_t> f = level->Render(64, 100, 100, 10);
    EXPECT_EQ(FrameCrc(f), golden[detail]) << "detail " << detail << " "
                                           << DumpFramePng(f, soft_screenwidth, soft_screenheight,
                                                           "/tmp/zorv_frame_slab.png");
  }
}

TEST_F(SlabFrameTest, TheViewInsideTheSlabDrawsNoFace) {
  Slab(1, 2);
  const std::vector<uint8_t> f = level->Render(300, 128, 60, 0);
  ASSERT_GE(numclip3dfloors, 1);
  EXPECT_NE(clip3dfloors[0].plane->flags & PLANE_INSIDE3DFLOOR, 0);
  EXPECT_EQ(clip3dfloors[0].plane->picnum, 0);
}

// The side ranges of the shared line (left room in front, the slab of the
// right room behind), for the front room with and without a slab of its
// own.
TEST_F(SlabFrameTest, SideAttachment) {
  Slab(1, 2);
  const struct {
    const char* what;
    bool frontslab;
    int backfloor, backceiling, frontfloor, frontceiling;
    int ranges;
    int light0;
  } cases[] = {
      {"slab below the front floor", false, 48, 80, 100, 256, 0, 0},
      {"slab above the front ceiling", false, 48, 80, 0, 40, 0, 0},
      {"slab inside the front room", false, 48, 80, 0, 256, 1, 160},
      {"front slab of equal heights", true, 48, 80, 48, 80, 0, 0},
      {"front slab cutting the side", true, 20, 120, 50, 80, 2, 160},
      {"front slab over the lower part", true, 20, 120, 0, 60, 1, 160},
      {"front slab over the upper part", true, 20, 120, 60, 200, 1, 96},
  };
  R_ClearPlanes();
  seg_t* shared = nullptr;
  for (int32_t i = 0; i < numsegs; i++)
    if (segs[i].backsector && segs[i].frontsector == &sectors[0]) shared = &segs[i];
  ASSERT_NE(shared, nullptr);
  curline = shared;
  for (const auto& c : cases) {
    sectors[0].midsec = c.frontslab ? 3 : -1;
    sectors[2].floorheight = c.backfloor * FRACUNIT, sectors[2].ceilingheight = c.backceiling * FRACUNIT;
    sectors[3].floorheight = c.frontfloor * FRACUNIT, sectors[3].ceilingheight = c.frontceiling * FRACUNIT;
    sector_t& front = sectors[0];
    const fixed_t savedfloor = front.floorheight, savedceiling = front.ceilingheight;
    if (!c.frontslab) front.floorheight = c.frontfloor * FRACUNIT, front.ceilingheight = c.frontceiling * FRACUNIT;
    drawseg_t ds{};
    rw_x = 10;
    rw_stopx = 20;
    const int32_t before = lastopening;
    R_Store3DFloorSide(&ds, &front, &sectors[1]);
    front.floorheight = savedfloor, front.ceilingheight = savedceiling;
    EXPECT_EQ(ds.numranges, c.ranges) << c.what;
    EXPECT_EQ(ds.ctrlsector != nullptr, c.ranges > 0) << c.what;
    EXPECT_EQ(lastopening - before, c.ranges > 0 ? 10 : 0) << c.what;
    if (c.ranges > 0) {
      EXPECT_EQ(ds.rangelight[0], c.light0) << c.what;
    }
    if (c.ranges == 2) {
      EXPECT_EQ(ds.rangetop[0], 120 * FRACUNIT) << c.what;
      EXPECT_EQ(ds.rangebottom[0], 80 * FRACUNIT) << c.what;
      EXPECT_EQ(ds.rangetop[1], 50 * FRACUNIT) << c.what;
      EXPECT_EQ(ds.rangebottom[1], 20 * FRACUNIT) << c.what;
      EXPECT_EQ(ds.rangelight[1], 96) << c.what;
    }
  }
  sectors[0].midsec = -1;
}

}  // namespace
