/*
 * Checks the OpenGL menu pages at two levels: some tests call the functions that change a setting
 * directly, others send key presses through the responder and look at the setting or page that
 * results. The settings are globals, so the fixture copies those in its saved fields before each
 * test and writes them back afterwards. A test that changes another global, such as the wireframe
 * flag, the screen size or the display mode source, has to restore it itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_menu.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_window.h"
#include "resources/i_displaymodes.h"
#include "game/menu_fixture.h"

namespace {

using menutest::Key;

// The menus as the OpenGL program builds them.
class GLMenu : public menutest::Menu {
 protected:
  void SetUp() override {
    GL_RegisterMenus();
    saved = {fog_density, white_fog_density, underwater_fog_density, vx_maxoptimizerpasscount};
    savedfilter = gl_tex_filter;
    savedfullscreen = gl_fullscreen;
    Menu::SetUp();
  }
  void TearDown() override {
    Menu::TearDown();
    menuvariant = {};
    fog_density = saved[0], white_fog_density = saved[1], underwater_fog_density = saved[2];
    vx_maxoptimizerpasscount = saved[3];
    gl_tex_filter = savedfilter;
    gl_fullscreen = savedfullscreen;
  }
  // Restored by index in TearDown, so the order here must match: fog, white fog, underwater fog,
  // optimizer passes.
  std::array<int32_t, 4> saved{};
  std::string savedfilter;
  bool savedfullscreen = false;
};

TEST_F(GLMenu, FogSliderPositionsAndSteps) {
  struct {
    // The expected positions are 25 apart, starting from 25, and go to the nearest one: 37 is 12
    // above 25 and stays at 0, 38 is 13 above and gives 1. Values outside 25 to 500 take the end
    // positions 0 and 19.
    int32_t value, pos;
  } positions[] = {{100, 3}, {110, 3}, {0, 0}, {25, 0}, {37, 0}, {38, 1}, {500, 19}, {9999, 19}, {-40, 0}};
  for (const auto& c : positions) EXPECT_EQ(M_FogDensitySliderPos(c.value), c.pos) << c.value;
  struct {
    // Direction 1 adds 25 and 0 subtracts it. The value is brought into 25 to 500 before the step,
    // so 0 gives 50 and 1000 gives 475. It is not snapped to a slider position: 110 becomes 135.
    int32_t from, direction, to;
  } steps[] = {{0, 1, 50}, {25, 0, 25}, {500, 1, 500}, {100, 0, 75}, {110, 1, 135}, {1000, 0, 475}};
  for (const auto& c : steps) {
    int32_t v = c.from;
    M_ChangeFogDensity(c.direction, v);
    EXPECT_EQ(v, c.to) << c.from << " " << c.direction;
  }
  white_fog_density = 200;
  M_ChangeWhiteFogDensity(1);
  EXPECT_EQ(white_fog_density, 225);
  // 30 - 25 would be 5, so the limit of 25 also holds after the step.
  underwater_fog_density = 30;
  M_ChangeUnderwaterFogDensity(0);
  EXPECT_EQ(underwater_fog_density, 25);
}

TEST_F(GLMenu, TextureFilterCyclesThroughTheSixModes) {
  GL_UseNullDriver();
  struct {
    const char* from;
    const char* to;
    // The mode expected after the change, not before it. An unknown or empty name steps as
    // GL_LINEAR does.
    int32_t mode;
  } cases[] = {{"GL_LINEAR", "GL_LINEAR_MIPMAP_NEAREST", 2},
               {"something else", "GL_LINEAR_MIPMAP_NEAREST", 2},
               {"", "GL_LINEAR_MIPMAP_NEAREST", 2},
               {"GL_LINEAR_MIPMAP_LINEAR", "GL_NEAREST", 0},
               {"GL_NEAREST", "GL_LINEAR", 1},
               {"GL_NEAREST_MIPMAP_NEAREST", "GL_NEAREST_MIPMAP_LINEAR", 4}};
  for (const auto& c : cases) {
    gl_tex_filter = c.from;
    M_ChangeTextureFiltering();
    EXPECT_EQ(gl_tex_filter, c.to) << c.from;
    EXPECT_EQ(glh_TextureFilterMode(), c.mode) << c.from;
    // Every texture is freed, to be built again with the new filter.
    EXPECT_EQ(glh_CountTextureNames(), 0);
  }
}

TEST_F(GLMenu, VoxelOptimizationWrapsAfterBest) {
  struct {
    // Values run from 0 to 3. One above the range goes to 0, while a negative one counts as 0 and
    // so becomes 1.
    int32_t from, to;
  } cases[] = {{0, 1}, {2, 3}, {3, 0}, {7, 0}, {-4, 1}};
  for (const auto& c : cases) {
    vx_maxoptimizerpasscount = c.from;
    M_ChangeVoxelOptimization();
    EXPECT_EQ(vx_maxoptimizerpasscount, c.to) << c.from;
  }
}

TEST_F(GLMenu, DisplayPagesRingThroughTheOpenGLPage) {
  EXPECT_STREQ(displayMenu.items[0].caption, "OpenGL");
  EXPECT_EQ(displayMenu.itemCount, 5);
  // OpenGL -> Automap -> Appearence -> Advanced -> True Color Options -> OpenGL.
  menu_t* page = &glOpenGLMenu;
  const menu_t* ring[] = {&automapOptionsMenu, &appearenceMenu, &advancedMenu, &trueColorMenu, &glOpenGLMenu};
  for (const menu_t* next : ring) {
    // This must be an ASSERT: the loop follows rightPage next, and a null link would be
    // dereferenced.
    ASSERT_EQ(page->rightPage, next);
    EXPECT_EQ(next->leftPage, page);
    EXPECT_EQ(page->parent, &displayMenu);
    page = page->rightPage;
  }
  EXPECT_EQ(glOpenGLMenu.itemCount, 13);
  EXPECT_STREQ(glOpenGLMenu.items[12].caption, "!Limit framerate to screen sync");
  EXPECT_STREQ(glOpenGLMenu.items[12].command, "gl_screensync");
  EXPECT_EQ(glOpenGLMenu.rowHeight, 8);
  // These pages stand outside the ring: left returns to the OpenGL page and right leads nowhere.
  for (menu_t* sub : {&glModelsMenu, &glVoxelsMenu, &glTextureFilterMenu, &glFogMenu, &videoModeMenu}) {
    EXPECT_EQ(sub->parent, &glOpenGLMenu);
    EXPECT_EQ(sub->leftPage, &glOpenGLMenu);
    EXPECT_EQ(sub->rightPage, nullptr);
  }
  EXPECT_EQ(glFogMenu.itemCount, 12);
  EXPECT_EQ(glFogMenu.items[1].kind, MIK_SLIDER);
  EXPECT_EQ(glFogMenu.items[2].kind, MIK_SPACER);
  EXPECT_EQ(advancedMenu.itemCount, 8);
  EXPECT_STREQ(advancedMenu.items[7].caption, "!Auto-adjust missing textures");
  // Every boolean row points at its setting.
  for (menu_t* p : {&glOpenGLMenu, &glModelsMenu, &glVoxelsMenu, &glTextureFilterMenu, &glFogMenu, &advancedMenu})
    for (int32_t i = 0; i < p->itemCount; i++)
      if (p->items[i].command && p->items[i].command[0]) {
        // Rows with a null or empty command are skipped, so the command can be printed here.
        EXPECT_NE(p->items[i].boolValue, nullptr) << p->items[i].command;
      }
}

TEST_F(GLMenu, ConsoleCommandsOpenTheOpenGLPageAndTheDetailPageIsGone) {
  for (const char* name : {"menu_optionsdisplayopengl", "menu_optionsopengl", "menu_opengl"})
    EXPECT_TRUE(C_CmdExists(name)) << name;
  EXPECT_FALSE(C_CmdExists("menu_optionsdisplaydetail"));
  EXPECT_FALSE(C_CmdExists("menu_displaydetailoptions"));
  C_ExecuteCmd("menu_opengl");
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(currentPage, &glOpenGLMenu);
}

TEST_F(GLMenu, AltEnterSwitchesFullScreenOnlyWithTheMenuClosed) {
  gl_fullscreen = false;
  // Alt is not consumed, and it still counts as held for both presses of Enter below.
  EXPECT_FALSE(Send(Key(184)));
  EXPECT_TRUE(Press(13));
  EXPECT_TRUE(gl_fullscreen);
  EXPECT_TRUE(Press(13));
  EXPECT_FALSE(gl_fullscreen);
  // With a menu open, Enter is the menu's.
  Open(glOpenGLMenu, 6);
  // Row 6 toggles wireframe. The fixture does not save this flag, so the copy serves both the
  // comparison and the restore.
  const bool wire = gl_renderwireframe;
  EXPECT_TRUE(Press(13));
  EXPECT_FALSE(gl_fullscreen);
  EXPECT_NE(gl_renderwireframe, wire);
  gl_renderwireframe = wire;
}

TEST_F(GLMenu, FullscreenRowAndFogSliderRowsThroughTheResponder) {
  gl_fullscreen = false;
  Open(videoModeMenu, 0);
  EXPECT_TRUE(Press(13));
  EXPECT_TRUE(gl_fullscreen);
  fog_density = 100;
  // Row 1 is the slider itself; row 2 is only its spacer.
  Open(glFogMenu, 1);
  EXPECT_TRUE(Press(174));  // right
  EXPECT_EQ(fog_density, 125);
  EXPECT_TRUE(Press(172));  // left
  EXPECT_TRUE(Press(172));
  EXPECT_EQ(fog_density, 75);
}

}  // namespace

namespace {

TEST_F(GLMenu, SetVideoModeStartsAtTheWindowSizeAndRequestsTheSizeForBetweenFrames) {
  const auto savedsource = I_DisplayModeSource;
  I_DisplayModeSource = [](int32_t index, videomode_t& mode) {
    // Returning false ends the list, leaving two modes: 640 x 480 at index 0 and 800 x 600 at
    // index 1.
    if (index > 1) return false;
    mode = videomode_t{};
    mode.width = index == 0 ? 640 : 800;
    mode.height = index == 0 ? 480 : 600;
    mode.bpp = 32;
    return true;
  };
  I_EnumDisplayModes();
  const int32_t w = gl_screenwidth, h = gl_screenheight;
  gl_screenwidth = 800;
  gl_screenheight = 600;
  Open(glOpenGLMenu, 0);
  Press(13);
  EXPECT_EQ(currentPage, &videoModeMenu);
  // Opening the page selects the mode that matches the current 800 x 600.
  EXPECT_EQ(videoModeIndex, 1);
  Open(videoModeMenu, 1);
  Press(172);  // left: 640 x 480
  EXPECT_EQ(videoModeIndex, 0);
  Open(videoModeMenu, 4);
  Press(13);
  EXPECT_TRUE(GL_ResolutionPending());
  EXPECT_EQ(currentRow, 0);
  // Nothing changes until the main loop applies it.
  EXPECT_EQ(gl_screenwidth, 800);
  // Asks for the size already in use, so that applying it clears the request and leaves the size
  // alone.
  GL_RequestResolution(800, 600);
  GL_ApplyPendingResolution();
  EXPECT_FALSE(GL_ResolutionPending());
  gl_screenwidth = w;
  gl_screenheight = h;
  I_DisplayModeSource = savedsource;
  // Drops the two made-up modes so that later tests do not find them in the list.
  I_ClearDisplayModes();
}

}  // namespace
