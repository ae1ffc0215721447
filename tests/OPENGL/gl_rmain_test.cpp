#include "OPENGL/gl_rmain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OPENGL/gl_api.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sky.h"
#include "OPENGL/gl_sprites.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_underwater.h"
#include "OPENGL/gl_voxels.h"
#include "game/d_loop.h"
#include "gl_walk_fixture.h"
#include "play/d_player.h"
#include "play/p_mobj_h.h"
#include "renderer/r_viewpoint.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"

using namespace testsupport;


namespace {

std::vector<std::string> calls;

// R_Init and R_ShutDown of the program: each step's line, then the step, in
// the renderer's order; steps that no module provides are passed over.
TEST(GLRendererModule, StepsRunInOrderAndMissingOnesArePassedOver) {
  PrintCapture cap;
  const glrendererparts_t saved = glrendererparts;
  calls.clear();
  glrendererparts = {};
  glrendererparts.InitData = [] { calls.push_back("data"); };
  glrendererparts.InitSkyMap = [] { calls.push_back("sky"); };
  glrendererparts.RegisterCommands = [] { calls.push_back("commands"); };
  glrendererparts.ShutDownSprites = [] { calls.push_back("sprites"); };
  glrendererparts.FreeMemory = [] { calls.push_back("memory"); };
  // The OpenGL companions stop after the software steps.
  glrendererparts.FreeSkyDome = [] { calls.push_back("dome"); };
  const int32_t savedblocks = screenblocks;
  screenblocks = 9;
  glbuild::R_Init();
  const std::string init = cap.take();
  EXPECT_EQ(init,
            "R_InitAspect\r\nR_InitData\r\nR_InitPointToAngle\r\nR_InitTables\r\nR_SetViewSize\r\nR_InitPlanes\r\n"
            "R_InitSkyMap\r\n");
  EXPECT_TRUE(setsizeneeded);
  EXPECT_EQ(glsetblocks, 9);

  glh_ClipperSafeAddRange(10, 20);
  glbuild::R_ShutDown();
  EXPECT_EQ(cap.take(), "\r\nR_ShutDownSprites\r\nR_FreeMemory\r\nR_ShutDownOpenGL\r\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"data", "sky", "commands", "sprites", "memory", "dome"}));
  // The clipper is empty after its shut-down: every range is visible.
  EXPECT_TRUE(glh_ClipperCheckRange(12, 18));
  glrendererparts = saved;
  screenblocks = savedblocks;
}

// The renderer stops after the graphics: with the context gone and the
// entry points cleared, the program's companions still free what they hold
// (the sky dome's lists, the light definitions and visible lights, the
// lightmap, the models and voxels) and call no GL entry that is not there.
TEST(GLRendererModule, TheCompanionsStopAfterTheGraphicsWithoutEntryPoints) {
  const glrendererparts_t saved = glrendererparts;
  glrecorder_t rec;
  GL_UseRecorder(rec);
  const glcompanions_t companions = glcompanions;
  GL_RegisterSceneThingsShutDown();
  GL_RegisterModels();
  GL_RegisterVoxels();
  glcompanions = companions;
  glrendererparts.ShutDownUnderwater = glh_ShutDownUnderwater;
  glh_BuildSkyDome(100.0);
  ASSERT_NE(glskydomeupper, 0u);
  glh_ClearVisibleLights();
  glh_AddVisibleLight(glh_GetShadowLight(0), 0, 0, 0);
  ASSERT_NE(glvislights, nullptr);
  GL_LoadEntryPoints([](const char*) -> void* { return nullptr; });
  R_ShutDownOpenGL();
  EXPECT_EQ(glskydomeupper, 0u);
  EXPECT_EQ(glskydomelower, 0u);
  EXPECT_EQ(glvislights, nullptr);
  EXPECT_TRUE(modeldefs.empty());
  GL_UseNullDriver();
  glrendererparts = saved;
}

// The program's registration hands the game its renderer and view; the
// view size set-up keeps the fields of the view that others filled.
TEST(GLRendererModule, RegistrationKeepsTheViewFieldsOfOthers) {
  const viewrenderer_t saved = D_GetViewRenderer();
  viewrenderer_t other;
  other.drawviewborder = [] {};
  D_SetViewRenderer(other);
  GL_RegisterRenderer();
  const viewrenderer_t& v = D_GetViewRenderer();
  EXPECT_NE(v.renderplayerview, nullptr);
  EXPECT_NE(v.executesetviewsize, nullptr);
  EXPECT_NE(v.setviewsize, nullptr);
  EXPECT_EQ(v.drawviewborder, other.drawviewborder);
  v.setviewangleoffset(0x40000000u);
  EXPECT_EQ(viewangleoffset, 0x40000000u);
  viewangleoffset = 0;
  D_SetViewRenderer(saved);
}

// A whole frame of the 3D view on a fixture map: the view point from the
// player's thing, the walk through the clipper, the scene's passes, and
// the same finds as the walk on its own from that view.
class GLFrameTest : public GLWalkTest {
 protected:
  void SetUp() override {
    GLWalkTest::SetUp();
    GL_UseRecorder(rec);
    glh_ResetDrawLists();
    saved = {screenblocks, gl_screenwidth, gl_screenheight, viewwindowx, viewwindowy, viewwidth, viewheight};
  }
  void TearDown() override {
    screenblocks = saved[0], gl_screenwidth = saved[1], gl_screenheight = saved[2];
    viewwindowx = saved[3], viewwindowy = saved[4], viewwidth = saved[5], viewheight = saved[6];
    Z_FreeTags(ZT_LEVEL, 99);
    glh_ResetDrawLists();
    GL_UseNullDriver();
    viewplayer = nullptr;
    GLWalkTest::TearDown();
  }
  glrecorder_t rec;
  std::vector<int32_t> saved;
};

TEST_F(GLFrameTest, AFrameWalksTheLevelFromThePlayersView) {
  const MapSector room{0, 128, "FLOOR0", "CEIL0", 160};
  CellMap map(4, 4, 128, {room}, [](int, int) { return 0; });
  Load(map);
  screenblocks = 11;
  gl_screenwidth = 640;
  gl_screenheight = 480;
  viewwindowx = viewwindowy = 0;
  viewwidth = 640, viewheight = 480;

  mobj_t mo{};
  mo.x = 100 * FRACUNIT;
  mo.y = 90 * FRACUNIT;
  mo.angle = ANG45 / 9 * 2;  // 10 degrees
  player_t player{};
  player.mo = &mo;
  player.viewz = 41 * FRACUNIT;

  const walkfinds_t alone = Walk(100, 90, 41, 10);
  walkfinds_t inframe;
  finds = &inframe;
  const uint8_t marker = glframemarker;
  const int32_t valid = validcount;
  glbuild::R_RenderPlayerView(&player);
  finds = nullptr;

  EXPECT_EQ(viewplayer, &player);
  EXPECT_EQ(viewx, mo.x);
  EXPECT_EQ(viewz, player.viewz);
  EXPECT_EQ(validcount, valid + 1);
  EXPECT_EQ(glframemarker, uint8_t(marker + 1));
  EXPECT_FALSE(inframe.subsectors.empty());
  EXPECT_EQ(inframe.subsectors, alone.subsectors);
  EXPECT_EQ(inframe.walls, alone.walls);
  EXPECT_EQ(glwalkstats.subsectors, int32_t(inframe.subsectors.size()));
  EXPECT_EQ(glwalkstats.segs, int32_t(inframe.walls.size()));
  // The scene ended in the 2D layer's state: no scissor, full viewport.
  EXPECT_FALSE(rec.IsEnabled(GL_SCISSOR_TEST));
}

// The z-axis shift: looking up moves the centre row, and the first frame
// after the view comes back to level puts it back (the weapon and the
// scene use the row).
TEST_F(GLFrameTest, TheCentreRowComesBackWhenTheViewLooksLevelAgain) {
  const MapSector room{0, 128, "FLOOR0", "CEIL0", 160};
  CellMap map(4, 4, 128, {room}, [](int, int) { return 0; });
  Load(map);
  const bool savedshift = zaxisshift;
  const int32_t savedset = glsetblocks;
  zaxisshift = true;
  screenblocks = 11;
  gl_screenwidth = 640;
  gl_screenheight = 480;
  glsetblocks = -1;
  glbuild::R_SetViewSize();
  glbuild::R_ExecuteSetViewSize();
  ASSERT_EQ(glcentery, 240);
  mobj_t mo{};
  mo.x = 100 * FRACUNIT;
  mo.y = 90 * FRACUNIT;
  player_t player{};
  player.mo = &mo;
  player.viewz = 41 * FRACUNIT;
  player.lookdir16 = 100;
  glbuild::R_SetupFrame(&player);
  // nearest((100 x 11 / 16 x 480 / 1000 + 480) / 2) = nearest(256.5)
  EXPECT_EQ(glcentery, 256);
  for (int frame = 0; frame < 2; frame++) {
    player.lookdir16 = 0;
    glbuild::R_SetupFrame(&player);
    EXPECT_EQ(glcentery, 240) << frame;
    EXPECT_EQ(glcenteryfrac, 240 << FRACBITS) << frame;
  }
  zaxisshift = savedshift;
  glsetblocks = savedset;
}

}  // namespace

namespace {

std::vector<std::string> levelcalls;

// The level's preparation: the sky texture of the first sector whose sky
// transfer names a line with a front side, the precache only when wanted,
// the sectors' preparation and empty lists.
TEST_F(GLFrameTest, ALevelIsPreparedForTheScene) {
  const MapSector room{0, 128, "FLOOR0", "CEIL0", 160};
  const CellMap map = Corridor({room, room, room});
  Load(map);
  ASSERT_EQ(numsectors, 3);
  levelcalls.clear();
  glscenelevelhooks = {};
  glscenelevelhooks.SetSkyTexture = [](int32_t t) { levelcalls.push_back("sky " + std::to_string(t)); };
  glscenelevelhooks.PrecacheWanted = [] { return false; };
  glscenelevelhooks.PrecacheLevelTextures = [] { levelcalls.push_back("precache"); };
  glscenelevelhooks.PreprocessSectors = [] { levelcalls.push_back("sectors"); };
  sectors[0].sky = int32_t(0x80000000u | uint32_t(numlines + 3));  // no such line: passed over
  sectors[1].sky = 2;                                              // bit 31 clear: no transfer
  sectors[2].sky = int32_t(0x80000000u | 1u);
  ASSERT_GE(lines[1].sidenum[0], 0);
  sides[lines[1].sidenum[0]].toptexture = 7;
  glwalls.count = 5;
  glh_PreprocessLevel();
  EXPECT_EQ(levelcalls, (std::vector<std::string>{"sky 7", "sectors"}));
  EXPECT_EQ(glwalls.count, 0);
  EXPECT_EQ(glwalls.items, nullptr);
  glscenelevelhooks.PrecacheWanted = [] { return true; };
  sectors[2].sky = 0;
  levelcalls.clear();
  glh_PreprocessLevel();
  EXPECT_EQ(levelcalls, (std::vector<std::string>{"precache", "sectors"}));
  glscenelevelhooks = {};
}

}  // namespace
