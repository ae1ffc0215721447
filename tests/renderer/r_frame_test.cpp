#include "renderer/r_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "Base/m_argv.h"
#include "Base/m_rnd.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/i_net.h"
#include "render_fixture.h"
#include "renderer/r_colormap.h"
#include "renderer/r_detail.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_zbuffer.h"
#include "renderer/segloops/r_segloops.h"
#include "support/drawers.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

class FrameTest : public RenderLevelTest {
 protected:
  void SetUp() override {
    RenderLevelTest::SetUp();
    savedzshift = zaxisshift;
    savedfake = usefake3d;
    usefake3d = false;
    viewangleoffset = 0;
    zshiftrefresh = false;
    lastlookpitch = 0x7FFFFFFF;
    mo.x = 128 * FRACUNIT;
    mo.y = 128 * FRACUNIT;
    player.mo = &mo;
    player.viewz = 41 * FRACUNIT;
  }
  void TearDown() override {
    zaxisshift = savedzshift;
    usefake3d = savedfake;
    viewangleoffset = 0;
    zshiftrefresh = false;
    RenderLevelTest::TearDown();
  }
  mobj_t mo;
  player_t player;
  bool savedzshift = true, savedfake = false;
};

TEST_F(FrameTest, EarthquakeBlendsTwoTableOffsets) {
  const auto off = [](int entry) { return 4 - rndtable[entry & 255] % 8; };
  const fixed_t x0 = 1000 * FRACUNIT, y0 = -200 * FRACUNIT;
  const struct {
    fixed_t tics, amplitude;
    fixed_t wantx, wanty;
  } cases[] = {
      // A whole tic: all weight on index 2's entries (3 and 4).
      {65536, FRACUNIT, x0 + off(3) * FRACUNIT, y0 + off(4) * FRACUNIT},
      {65536 * 300, 3 * FRACUNIT, x0 + off(300 + 2) * 3 * FRACUNIT, y0 + off(300 + 3) * 3 * FRACUNIT},
      // Half a tic more: half of each pair.
      {0x18000, FRACUNIT, x0 + (off(2) + off(3)) * FRACUNIT / 2, y0 + (off(3) + off(4)) * FRACUNIT / 2},
  };
  for (const auto& c : cases) {
    player.quaketics = c.tics;
    player.quakeintensity = c.amplitude;
    viewx = x0;
    viewy = y0;
    const int32_t streams[3] = {rndindex, prndindex, prndindex2};
    R_ApplyEarthquake(&player);
    EXPECT_EQ(viewx, c.wantx) << c.tics;
    EXPECT_EQ(viewy, c.wanty) << c.tics;
    EXPECT_EQ(player.quakeintensity, c.amplitude);
    EXPECT_EQ(rndindex, streams[0]);
    EXPECT_EQ(prndindex, streams[1]);
    EXPECT_EQ(prndindex2, streams[2]);
  }
  // No time left: the strength is cleared and the view stays.
  player.quaketics = 0;
  player.quakeintensity = 5 * FRACUNIT;
  viewx = x0;
  R_ApplyEarthquake(&player);
  EXPECT_EQ(player.quakeintensity, 0);
  EXPECT_EQ(viewx, x0);
}

TEST_F(FrameTest, EarthquakeRoundsHalvesToEven) {
  // Amplitude 1 and half a tic: the blend of two whole offsets lands on
  // exact halves of a 16.16 step, which round to even.
  player.quaketics = 0x10000 + 0x8000;
  player.quakeintensity = 1;
  viewx = viewy = 0;
  R_ApplyEarthquake(&player);
  const auto off = [](int entry) { return 4 - rndtable[entry] % 8; };
  EXPECT_EQ(viewx, fixed_t(std::nearbyint((off(2) + off(3)) / 2.0)));
  EXPECT_EQ(viewy, fixed_t(std::nearbyint((off(3) + off(4)) / 2.0)));
}

TEST_F(FrameTest, PitchChangeAppliesTheViewSizeOnce) {
  LoadLumps(ConvexRoom());
  player.lookdir16 = 160;
  R_CheckViewPitchChange(&player);
  EXPECT_EQ(centery, viewheight / 2);
  EXPECT_EQ(viewplayer, &player);
  centery = 7;  // a size change would put it back
  R_CheckViewPitchChange(&player);
  EXPECT_EQ(centery, 7);
  player.lookdir16 = 0;
  R_CheckViewPitchChange(&player);
  EXPECT_EQ(centery, viewheight / 2);
}

TEST_F(FrameTest, LookUpAndDownMovesTheCentreRow) {
  LoadLumps(ConvexRoom());
  zaxisshift = true;
  const int32_t mid = viewheight / 2;
  const struct {
    int32_t pitch;
    angle_t offset;
    bool refresh;
    int32_t want;
  } cases[] = {
      // (pitch * 11 / 16 * 200 / 1000 + 200) / 2, halves to even.
      {160, 0, false, int32_t(std::nearbyint((160.0 * 11 / 16 * 200 / 1000 + 200) / 2))},
      {-1760, 0, false, int32_t(std::nearbyint((-1760.0 * 11 / 16 * 200 / 1000 + 200) / 2))},
      {16, 0, false, int32_t(std::nearbyint((16.0 * 11 / 16 * 200 / 1000 + 200) / 2))},  // 101.1 -> 101
      {160, 0x40000000u, false, mid},  // a side view never shifts
      {0, 0, true, mid},               // a spawn refresh at pitch 0 recomputes the middle
  };
  for (const auto& c : cases) {
    R_ExecuteSetViewSize();
    centery = c.refresh ? 3 : mid;
    const fixed_t slope = yslope[10];
    player.lookdir16 = c.pitch;
    viewangleoffset = c.offset;
    zshiftrefresh = c.refresh;
    lastlookpitch = c.pitch;  // no size change in this frame
    R_SetupFrame(&player);
    EXPECT_EQ(centery, c.want) << c.pitch;
    EXPECT_EQ(centeryfrac, c.want << FRACBITS);
    if (c.want != mid) {
      EXPECT_NE(yslope[10], slope) << c.pitch;
    }
    EXPECT_FALSE(zshiftrefresh);
  }
  // An exact half row rounds to even: 40 * 10 / 16 * 200 / 1000 = 5, and
  // (5 + 200) / 2 = 102.5.
  screenblocks = 10;
  player.lookdir16 = 40;
  viewangleoffset = 0;
  R_ExecuteSetViewSize();
  lastlookpitch = 40;
  R_SetupFrame(&player);
  EXPECT_EQ(centery, 102);
}

// The side views of a network node: the network start-up hands the offset
// of -left, -right or -back to the renderer, and the view turns by it.
TEST_F(FrameTest, SideViewSwitchesTurnTheView) {
  LoadLumps(TwoRooms());
  const viewrenderer_t saved = D_GetViewRenderer();
  R_InstallViewRenderer();
  mo.angle = 0x10000000u;
  const struct {
    const char* arg;
    angle_t offset;
  } cases[] = {{"-LEFT", 0x40000000u}, {"-RIGHT", 0xC0000000u}, {"-BACK", 0x80000000u}, {"-DRONE", 0}};
  for (const auto& c : cases) {
    myargc = 0;
    myargv[myargc++] = "ZORV3D";
    myargv[myargc++] = c.arg;
    viewangleoffset = 0x12345678u;
    I_InitNetwork();
    R_SetupFrame(&player);
    EXPECT_EQ(viewangle, angle_t(0x10000000u + c.offset)) << c.arg;
  }
  myargc = 1;
  drone = false;
  I_ShutDownNetwork();
  D_SetViewRenderer(saved);
}

TEST_F(FrameTest, SetupTakesTheViewFromThePlayer) {
  LoadLumps(TwoRooms());
  mo.x = 300 * FRACUNIT;
  mo.angle = 0x10000000u;
  player.lookdir2 = -2;
  player.extralight = 2;
  viewangleoffset = 0x80000000u;
  const int32_t count = validcount;
  R_SetupFrame(&player);
  EXPECT_EQ(viewx, 300 * FRACUNIT);
  EXPECT_EQ(viewz, 41 * FRACUNIT);
  EXPECT_EQ(viewangle, 0x10000000u + 0xFE000000u + 0x80000000u);
  EXPECT_EQ(extralight, 2);
  EXPECT_EQ(viewsubsector, &subsectors[1]);
  EXPECT_FALSE(viewhas3dfloors);
  EXPECT_EQ(validcount, count + 1);
  EXPECT_NEAR(viewsinf, std::sin(viewangle / 4294967296.0 * 2 * M_PI), 1e-6);
  EXPECT_NEAR(viewsin / 65536.0, viewsinf, 1e-3);
  EXPECT_EQ(fixedcolormap, nullptr);
}

TEST_F(FrameTest, FixedColormapCoversEveryWallLight) {
  LoadLumps(ConvexRoom());
  std::vector<uint8_t> maps(34 * 256, 1);
  uint8_t* savedmaps = colormaps;
  uint8_t* savedbase = basecolormaps;
  const int32_t savedlen = colormapslength, savedbaselen = basecolormapslength;
  basecolormaps = maps.data();
  basecolormapslength = int32_t(maps.size());
  colormaps = nullptr;
  colormapslength = 0;
  // The first frame installs the default colormap whatever was in use.
  lastcustomcolormap = -2;
  player.fixedcolormap = 32;
  R_SetupFrame(&player);
  EXPECT_EQ(lastcustomcolormap, -1);
  EXPECT_EQ(colormaps, maps.data());
  EXPECT_EQ(fixedcolormapnum, 32);
  EXPECT_EQ(fixedcolormap, maps.data() + 32 * 256);
  EXPECT_EQ(walllights, fixedwalllights);
  for (const uint8_t* row : fixedwalllights) EXPECT_EQ(row, fixedcolormap);
  // A map number past the lump's rows fixes nothing.
  player.fixedcolormap = 40;
  R_SetupFrame(&player);
  EXPECT_EQ(fixedcolormap, nullptr);
  colormaps = savedmaps;
  colormapslength = savedlen;
  basecolormaps = savedbase;
  basecolormapslength = savedbaselen;
}

TEST_F(FrameTest, WholeFrameWalksTheLevelInEveryVariant) {
  LoadLumps(TwoRooms());
  std::vector<std::vector<int>> coverage;
  for (const auto& variant : {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
    usemultithread = variant.first;
    // The 32-bit frame draws with the drawers of level 3 into a frame of its
    // own.
    std::optional<DrawerFrame> frame32;
    if (variant.second) frame32.emplace(viewwidth, viewheight, 0);
    setdetail = variant.second ? 3 : 2;
    R_SetDetailDrawers();
    EXPECT_EQ(videomode32, variant.second);
    const int32_t frames = renderframecount;
    R_RenderPlayerView(&player);
    EXPECT_EQ(renderframecount, frames + 1);
    // No light definitions and no picture asked for: nothing reads it.
    EXPECT_FALSE(zbufferactive);
    EXPECT_EQ(viewsubsector, &subsectors[0]);
    EXPECT_GT(ds_p, 0);
    coverage.push_back(Coverage());
  }
  usemultithread = false;
  setdetail = 2;
  R_SetDetailDrawers();
  for (int c : coverage[0]) EXPECT_GE(c, 1);
  EXPECT_EQ(coverage[1], coverage[0]);
  EXPECT_EQ(coverage[2], coverage[0]);
}

// The z-buffer is recorded for a frame with light effects on only when
// something can read it: lights (which need a definition) or the export.
TEST_F(FrameTest, TheZBufferRecordsOnlyWhatAFrameCanRead) {
  LoadLumps(TwoRooms());
  const bool savedlights = r_uselightmaps;
  // The picture goes among the screenshots of the working folder.
  TempDir dir;
  dir.mkdir("DATA/SCREENSHOTS");
  const std::filesystem::path savedcwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const struct {
    bool uselightmaps, definition, picture, active;
  } cases[] = {
      {true, false, false, false}, {true, true, false, true},   {true, false, true, true},
      {false, true, false, false}, {false, false, true, false}, {true, true, true, true},
  };
  for (const auto& c : cases) {
    r_uselightmaps = c.uselightmaps;
    if (c.definition) SC_ParceDynamicLight("pointlight lamp { color 1 1 1 size 32 }");
    if (c.picture) Cmd_ExportZBuffer("walkz", "");
    R_RenderPlayerView(&player);
    EXPECT_EQ(zbufferactive, c.active) << c.uselightmaps << c.definition << c.picture;
    const std::string loop = R_SegLoopMemberName(segloops[0]);
    EXPECT_EQ(loop.find("_NZ_") != std::string::npos, c.active) << loop;
    // The lists are emptied after a frame that records them.
    for (int32_t x = 0; x < viewwidth; x++) ASSERT_EQ(zbuffercolumns[x].count, 0) << x;
    // A frame that records takes the picture; one that does not leaves
    // the request waiting.
    const std::string picture = dir.file("DATA/SCREENSHOTS/walkz.png");
    EXPECT_EQ(FileExists(picture), c.active && c.picture);
    EXPECT_EQ(R_ZBufferExportRequest().empty(), c.active || !c.picture);
    R_ZBufferEndFrame();
    std::filesystem::remove(picture);
    R_DynamicLightsDone();
  }
  std::filesystem::current_path(savedcwd);
  r_uselightmaps = savedlights;
}

}  // namespace
