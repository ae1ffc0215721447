// Drawing of voxel models: the choices of level of detail, dots, spin and
// z-buffer keys, and a cube drawn into a small 8-bit view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "actordef/info_h.h"
#include "game/g_game.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_draw.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_things.h"
#include "renderer/r_view.h"
#include "renderer/r_voxels.h"
#include "resources/r_2dservices.h"
#include "actordef/sc_voxeldefs.h"
#include "resources/vx_voxelmodel.h"
#include "support/capture.h"
#include "support/tempdir.h"
#include "support/views.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

// Each level of detail picks a coarser mip, so the test pins the scale at which a model gives up
// voxels for speed.
TEST(VoxelChoices, LevelOfDetailByDetailLevelAndScale) {
  struct row_t {
    int32_t detail;
    fixed_t xscale;
    int32_t level;
  };
  // The rows sit on both sides of each threshold. Detail 0 goes from level 1 to 2 just below a
  // scale of 1.0; the rows for details 2 to 5 go from 0 to 1 just below 1.0 and from 1 to 2 just
  // below 0.5. 0x9000 is 0.5625, so it still gets level 1.
  const row_t rows[] = {
      {0, 2 * FRACUNIT, 1}, {0, FRACUNIT, 1},     {0, FRACUNIT - 1, 2}, {1, 3 * FRACUNIT, 1},
      {1, FRACUNIT / 4, 2}, {2, FRACUNIT, 0},     {2, FRACUNIT - 1, 1}, {2, FRACUNIT / 2, 1},
      {3, FRACUNIT / 2 - 1, 2}, {5, 4 * FRACUNIT, 0}, {4, 0x9000, 1},
  };
  for (const row_t& r : rows) EXPECT_EQ(R_VoxelDetailLevel(r.detail, r.xscale), r.level) << r.detail << " " << r.xscale;
}

TEST(VoxelChoices, DotsWhileTheLongestSlabStaysWithinOnePixel) {
  struct row_t {
    uint16_t maxlength;
    fixed_t xscale;
    bool dots;
  };
  // The limit is a product of length and scale below 0x10000, one pixel in fixed point: 16 *
  // 0x0FFF = 65520 gives dots, 16 * 0x1000 = 65536 does not, and 255 * 0x101 = 65535 just does.
  // The last product needs more than 32 bits and must still come out as too long.
  const row_t rows[] = {{1, 0xFFFF, true},  {1, 0x10000, false}, {16, 0x0FFF, true},
                        {16, 0x1000, false}, {255, 0x101, true}, {0xFFFF, 0x7FFFFFFF, false}};
  for (const row_t& r : rows) EXPECT_EQ(R_VoxelDotMode(r.maxlength, r.xscale), r.dots) << r.maxlength;
}

TEST(VoxelChoices, SpinFollowsLevelTimeAndTheFrameFraction) {
  const int32_t savedtime = leveltime;
  const fixed_t savedfrac = interpolationfraction;
  const bool savedpaused = paused;
  struct row_t {
    int32_t speed, offset, tics;
    fixed_t fraction;
    bool paused;
    angle_t angle;
  };
  // Speed is in degrees per second at 35 tics a second, so 90 over 35 tics is 2^30, a quarter of
  // the 32-bit circle. Half a tic adds 90 / 35 / 2 = 1.286 degrees, about 15339168 units. The
  // offset is subtracted, and in whole units of 11930464 per degree.
  const row_t rows[] = {
      {90, 0, 35, 0, false, angle_t(1073741824)},              // a quarter turn in a second
      {90, 0, 35, FRACUNIT / 2, false, angle_t(1089080992)},   // half a tic further
      {90, 0, 35, FRACUNIT / 2, true, angle_t(1073741824)},    // not while the ticker stands
      {0, 90, 700, 0, false, angle_t(0u - 90u * 11930464u)},   // the angle offset alone
      {360, 0, 35 * 3, 0, false, angle_t(0u)},                 // whole turns wrap
  };
  for (const row_t& r : rows) {
    leveltime = r.tics;
    interpolationfraction = r.fraction;
    paused = r.paused;
    const angle_t a = R_VoxelSpinAngle(r.speed, r.offset);
    // The difference wraps modulo 2^32 and is read as signed, so an angle just under a full turn
    // counts as close to 0. The 4 units allow for rounding only: 90 * 11930464 lies 64 below 2^30
    // and would fail as an exact quarter turn.
    EXPECT_LE(std::abs(int64_t(int32_t(a - r.angle))), 4) << r.speed << " " << r.tics << " " << a;
  }
  leveltime = savedtime;
  interpolationfraction = savedfrac;
  paused = savedpaused;
}

TEST(VoxelChoices, ZBufferKeyByAccuracy) {
  const int32_t saved = r_voxellightmapaccuracy;
  struct row_t {
    int32_t accuracy;
    fixed_t s0;
    uint32_t key;
  };
  // An expected key fills the low bits of s0 with ones and, except at accuracy 0, steps back half
  // of that block: at accuracy 2, 0x12345 fills 6 bits to 0x1237F and gives 0x1235F. Accuracy 1
  // widens the block with the scale, 8 bits up to 0x20000, 10 up to 0x40000 and 12 above, so the
  // rows one apart pin those edges.
  const row_t rows[] = {{0, 0x12345, 0x12FFF},          {1, 0x20000, 0x200FF - 128}, {1, 0x20001, 0x203FF - 512},
                        {1, 0x40000, 0x403FF - 512},    {1, 0x40001, 0x40FFF - 2048}, {2, 0x12345, 0x1237F - 32},
                        {7, 0x10000, 0x1003F - 32}};
  for (const row_t& r : rows) {
    r_voxellightmapaccuracy = r.accuracy;
    EXPECT_EQ(R_VoxelZBufferKey(r.s0), r.key) << r.accuracy << " " << r.s0;
  }
  r_voxellightmapaccuracy = saved;
}

constexpr int32_t W = 64, H = 64;

// A 64 x 64 view with a 90-degree field of view, looking along +x from the
// origin at eye height 0, and a 4-voxel cube of 4-unit voxels.
class VoxelDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    usemultithread = false;
    R_InstallVoxelModels();
    env.Start();
    // The order of the values here is the order in which TearDown unpacks them; a change to one
    // needs the same change to the other.
    saved = {viewwidth, viewheight, centerx, centery, detaillevel, soft_screenwidth};
    savedfrac = {centerxfrac, centeryfrac, projection, projectiony};
    savedmode = videomode32;
    videomode32 = false;
    testsupport::SetOriginView(W, H);
    detaillevel = 2;
    // With these two tables a pixel at column x and row y lands at y * W + x of the screen array,
    // the index that Drawn uses.
    for (int32_t y = 0; y < H; y++) ylookup[y] = screen.data() + y * W;
    for (int32_t x = 0; x < W; x++) columnofs[x] = x;
    // A colormap that maps each index to itself leaves the model's own palette index in the view,
    // so the tests can compare pixels with it.
    for (int i = 0; i < 256; i++) identity[size_t(i)] = uint8_t(i);
    dc_colormap = identity.data();
    // Both clip arrays are exclusive bounds: -1 above and H below leave rows 0 to 63 open.
    floorclip.fill(int16_t(H));
    ceilingclip.fill(-1);
    mfloorclip = floorclip.data();
    mceilingclip = ceilingclip.data();
    voxelclipx1 = 0;
    voxelclipx2 = W - 1;

    // The edge of 4 has to be the same in each pass. Colours come first, then the removal of inner
    // cells, then the column marks, because the build works from what those passes leave in the
    // grid.
    uint8_t* grid = R_VoxelGrid();
    R_VoxelClearBuffer(grid, 4);
    for (int x = 0; x < 4; x++)
      for (int y = 0; y < 4; y++)
        for (int z = 0; z < 4; z++) R_VoxelSetColor(R_VoxelCell(grid, x, y, z), 0xA0A0A0);
    R_VoxelRemoveHiddenCells(grid, 4);
    R_VoxelMarkEmptyColumns(grid, 4);
    voxelmodel_t* frame = R_VoxelBuildModel(grid, 4, 4 * FRACUNIT);
    ASSERT_NE(frame, nullptr);
    // Read back from the built model, so the expected pixel value does not depend on how the
    // palette matches the grey.
    index = frame->mips[0].columns[0]->index;
    voxeldef_t def;
    def.name = "FIXTURECUBE";
    def.scale = 4 * FRACUNIT;
    cube = VX_RegisterVoxel(def);
    // The frame is put into the registered model by hand, so the draw finds it without a model
    // file. The second definition below gets none and serves as the model that fails to load.
    VX_GetVoxelDef(cube)->model->frames->Add(frame);
    def.name = "FIXTUREEMPTY";
    empty = VX_RegisterVoxel(def);

    // The cube stands 64 units ahead on the view axis, with floor and ceiling far enough away to
    // cut nothing until a test moves them.
    thing.x = 64 * FRACUNIT;
    thing.z = 0;
    thing.floorz = -1000 * FRACUNIT;
    thing.ceilingz = 1000 * FRACUNIT;
    Clear();
  }
  void TearDown() override {
    SC_ShutDownVoxelDefinitions();
    std::tie(viewwidth, viewheight, centerx, centery, detaillevel, soft_screenwidth) =
        std::tuple(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    std::tie(centerxfrac, centeryfrac, projection, projectiony) =
        std::tuple(savedfrac[0], savedfrac[1], savedfrac[2], savedfrac[3]);
    videomode32 = savedmode;
    viewx = viewy = viewz = 0;
    env.Stop();
  }
  void Clear() { screen.fill(0); }
  void Draw(int32_t def, int32_t frame = 0) {
    const voxelstate_t link{def, frame, 0};
    R_DrawThingVoxel(&thing, &link, FRACUNIT, 0);
  }
  // Index 0 stands for an untouched pixel, which works as long as the cube's colour has another
  // index.
  bool Drawn(int x, int y) const { return screen[size_t(y * W + x)] != 0; }
  int Count() const { return int(std::count_if(screen.begin(), screen.end(), [](uint8_t b) { return b != 0; })); }
  // The drawn rows: first and last, -1 when none.
  std::pair<int, int> Rows() const {
    int first = -1, last = -1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (Drawn(x, y)) {
          if (first < 0) first = y;
          last = y;
        }
    return {first, last};
  }

  TempDir dir;
  // Declared after dir because its initializer takes dir; members are built in this order and
  // destroyed in reverse.
  VoxelEnv env{dir};
  PrintCapture cap;
  std::array<int32_t, 6> saved{};
  std::array<fixed_t, 4> savedfrac{};
  bool savedmode = false;
  std::array<uint8_t, W * H> screen{};
  std::array<uint8_t, 256> identity{};
  std::array<int16_t, W> floorclip{}, ceilingclip{};
  mobj_t thing;
  int32_t cube = -1, empty = -1;
  uint8_t index = 0;
};

TEST_F(VoxelDrawTest, ANearCubeDrawsAsBlocksWhereItProjects) {
  Draw(cube);
  // 16 units tall and wide, 56..72 units away: rows 24..32, columns about
  // 27..37, all in the cube's colour.
  const auto [first, last] = Rows();
  // A 64-column view of 90 degrees projects with a factor of 32. The 16-unit height takes 16 * 32
  // / 56 = 9.1 rows above row 32 at the front face and 16 * 32 / 72 = 7.1 at the back, hence a top
  // row between 22 and 25.
  EXPECT_GE(first, 22);
  EXPECT_LE(first, 25);
  EXPECT_GE(last, 31);
  EXPECT_LE(last, 32);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (Drawn(x, y)) {
        ASSERT_EQ(screen[size_t(y * W + x)], index);
        ASSERT_GE(x, 25);
        ASSERT_LE(x, 39);
      }
  EXPECT_TRUE(Drawn(32, 28));
}

TEST_F(VoxelDrawTest, AFarCubeDrawsDots) {
  // At this distance a 4-unit voxel is 4 * 32 / 512 = 0.25 pixel and the whole cube about one
  // pixel, so the hits must gather around column 32 and row 31.
  thing.x = 512 * FRACUNIT;
  Draw(cube);
  const int dots = Count();
  EXPECT_GT(dots, 0);
  EXPECT_LE(dots, 16);  // one point per slab at most
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (Drawn(x, y)) {
        EXPECT_EQ(screen[size_t(y * W + x)], index);
        EXPECT_NEAR(x, 32, 1);
        EXPECT_NEAR(y, 31, 1);
      }
}

TEST_F(VoxelDrawTest, AModelBelowItsFloorIsCutThere) {
  Draw(cube);
  const int whole = Rows().second;
  // Draws add to the same screen, so the uncut cube has to be wiped before the cut one is
  // measured.
  Clear();
  thing.floorz = 8 * FRACUNIT;  // half the cube is below the floor: rows from 28 on are cut
  Draw(cube);
  const auto [first, last] = Rows();
  EXPECT_GE(whole, 31);
  // Rows gives -1 when nothing was drawn, so this lower bound also fails if the floor removed the
  // entire cube.
  EXPECT_GE(first, 22);
  EXPECT_LE(last, 28);
  // The same for the ceiling.
  Clear();
  thing.floorz = -1000 * FRACUNIT;
  thing.ceilingz = 8 * FRACUNIT;
  Draw(cube);
  EXPECT_GE(Rows().first, 27);
}

TEST_F(VoxelDrawTest, WritesStayInsideTheClipRowsAndRange) {
  struct row_t {
    fixed_t distance;
    int32_t x1, x2;
    int16_t top, bottom;
  };
  // The second row opens only rows 41 to 49, below the cube; the third brings the cube closer so
  // that it exceeds its window; the last two clip the distant cube to one column and to the left
  // half.
  const row_t rows[] = {{64 * FRACUNIT, 30, 34, 26, 30}, {64 * FRACUNIT, 0, 63, 40, 50},
                        {32 * FRACUNIT, 10, 20, -1, 64}, {512 * FRACUNIT, 32, 32, 28, 34},
                        {512 * FRACUNIT, 0, 31, -1, 64}};
  for (const row_t& r : rows) {
    Clear();
    thing.x = r.distance;
    voxelclipx1 = r.x1;
    voxelclipx2 = r.x2;
    ceilingclip.fill(r.top);
    floorclip.fill(r.bottom);
    Draw(cube);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (Drawn(x, y)) {
          // Columns are inclusive and rows exclusive: a top of 26 and a bottom of 30 allow rows 27
          // to 29.
          ASSERT_TRUE(x >= r.x1 && x <= r.x2 && y > r.top && y < r.bottom)
              << r.distance / FRACUNIT << ": " << x << "," << y;
        }
  }
}

TEST_F(VoxelDrawTest, NothingForAMissingFrameAModelThatFailedOrAThingBehind) {
  // The model holds a single frame, number 0, so frame 1 does not exist.
  Draw(cube, 1);
  EXPECT_EQ(Count(), 0);
  cap.take();
  Draw(empty);
  EXPECT_EQ(Count(), 0);
  EXPECT_NE(cap.text.find("R_DrawThingVoxel(): Can not load voxel FIXTUREEMPTY\r\n"), std::string::npos) << cap.text;
  // The cube reaches from -6 to 10 here, partly past the limit, yet nothing may appear: the
  // thing's position decides.
  thing.x = 2 * FRACUNIT;  // nearer than the 4-unit limit
  Draw(cube);
  thing.x = -64 * FRACUNIT;
  Draw(cube);
  // The screen was not cleared since the start, so this count covers both of the last draws.
  EXPECT_EQ(Count(), 0);
}

}  // namespace
