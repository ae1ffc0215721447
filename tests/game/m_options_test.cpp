/*
 * Drives the option-menu handlers in two ways, by direct calls and by key presses sent through the
 * menu fixture, then reads back the settings they change. Those settings are globals that outlive
 * a test, so starting values are set before a step and saved ones are put back afterwards. Slider
 * pages also keep a separate step or index beside the real setting, and several checks compare the
 * two. The video mode test swaps in its own mode source, which has to be in place before the modes
 * are enumerated.
 */
#include "game/m_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Base/m_defaults.h"
#include "menu_fixture.h"
#include "play/d_player.h"
#include "resources/i_displaymodes.h"
#include "resources/i_resolution.h"

namespace {

class OptionPages : public menutest::Menu {};

// The rows that cycle a value: from each start, one step.
TEST_F(OptionPages, CyclingRowsWrapAndHoldTheirRange) {
  struct case_t {
    const char* what;
    int32_t* value;
    std::function<void()> step;
    int32_t from, to;
  };
  // Starting values outside the range count too: dogs at 9 goes to 0 and at -4 to 1, while
  // background at 4 gives (4 + 1) mod 3 = 2. For the M_Change calls, 1 steps up and 0 steps down,
  // and the mouse rows stay put at their ends (19, 10 and 0) instead of wrapping.
  const case_t cases[] = {
      {"dogs", &dogs, [] { M_CycleDogs(); }, 2, 3},
      {"dogs", &dogs, [] { M_CycleDogs(); }, 3, 0},
      {"dogs", &dogs, [] { M_CycleDogs(); }, 9, 0},
      {"dogs", &dogs, [] { M_CycleDogs(); }, -4, 1},
      {"always run", &autorunmode, [] { M_CycleAlwaysRun(); }, 2, 0},
      {"always run", &autorunmode, [] { M_CycleAlwaysRun(); }, 0, 1},
      {"background", &shademenubackground, [] { M_CycleMenuBackground(); }, 2, 0},
      {"background", &shademenubackground, [] { M_CycleMenuBackground(); }, 4, 2},
      {"underwater", &u_disp_strength_pct, [] { M_CycleUnderwaterStrength(); }, 1, 2},
      {"fadeout", &r_lightmapfadeoutfunc, [] { M_CycleFadeout(); }, 4, 0},
      {"voxel accuracy", &r_voxellightmapaccuracy, [] { M_CycleVoxelAccuracy(); }, 2, 0},
      {"voxel accuracy", &r_voxellightmapaccuracy, [] { M_CycleVoxelAccuracy(); }, -3, 2},
      {"chase xy right", &chasecamera_viewxy, [] { M_ChangeChaseXY(1); }, 124, 128},
      {"chase xy left", &chasecamera_viewxy, [] { M_ChangeChaseXY(0); }, 12, 8},
      {"chase z right", &chasecamera_viewz, [] { M_ChangeChaseZ(1); }, 62, 64},
      {"chase z left", &chasecamera_viewz, [] { M_ChangeChaseZ(0); }, -6, -8},
      {"mouse", &mouse_sensitivity, [] { M_ChangeMouseSensitivity(1); }, 19, 19},
      {"mouse x", &mouse_sensitivityx, [] { M_ChangeMouseSensitivityX(1); }, 10, 10},
      {"mouse y", &mouse_sensitivityy, [] { M_ChangeMouseSensitivityY(0); }, 0, 0},
      {"light distance", &lightwidthfactor, [] { M_ChangeLightDistance(1); }, 9, 10},
  };
  // EXPECT lets the loop carry on after a mismatch, so the saved value is still written back and
  // the next case starts clean.
  for (const case_t& c : cases) {
    const int32_t saved = *c.value;
    *c.value = c.from;
    c.step();
    EXPECT_EQ(*c.value, c.to) << c.what << " from " << c.from;
    *c.value = saved;
  }
}

TEST_F(OptionPages, ScreenshotFormatsCycle) {
  const std::string saved = screenshotformat;
  struct case_t {
    const char* from;
    const char* to;
  };
  // Matching ignores case, as "jpg" moves on to TGA. An unlisted format such as BMP continues as
  // PNG would, to JPG.
  const case_t cases[] = {{"PNG", "JPG"}, {"jpg", "TGA"}, {"TGA", "PNG"}, {"BMP", "JPG"}};
  for (const case_t& c : cases) {
    screenshotformat = c.from;
    M_CycleScreenshotFormat();
    EXPECT_EQ(screenshotformat, c.to) << c.from;
  }
  screenshotformat = saved;
}

TEST_F(OptionPages, ColourIntensityAndItsReset) {
  const int32_t saved = lightmapcolorintensity;
  colorIntensityStep = 28;
  M_ChangeColorIntensity(1);
  EXPECT_EQ(colorIntensityStep, 28);
  // Step 28 is the slider's top, worth 256. The default of 128 lies at (128 - 32) / 8 = step 12.
  EXPECT_EQ(lightmapcolorintensity, 8 * 28 + 32);
  M_ResetLightmapDefaults();
  EXPECT_EQ(lightmapcolorintensity, 128);
  EXPECT_EQ(lightwidthfactor, 5);
  // The page shows the reset value on slider step 12.
  Open(lightmapMenu, 0);
  screentest::Screens s(320, 200);
  M_DrawMenuLayer();
  EXPECT_EQ(colorIntensityStep, 12);
  lightmapcolorintensity = saved;
}

TEST_F(OptionPages, ForcedAspectCyclesThroughTheRatios) {
  const std::string saved = forcedaspect;
  const bool savedwide = widescreensupport;
  widescreensupport = false;
  aspectIndex = 0;
  // Five steps close the ring: "0", meaning no forced ratio, is index 0 and "4:3" is index 1.
  const char* const expected[] = {"4:3", "16:10", "16:9", "1.85:1", "0"};
  for (const char* e : expected) {
    M_CycleForcedAspect();
    EXPECT_EQ(forcedaspect, e);
    // Without a renderer the setting itself is the ratio.
    if (std::string(e) != "0") {
      EXPECT_EQ(M_CurrentAspectIndex(), aspectIndex);
    }
  }
  // Cycling has switched this on, although the test began with it off.
  EXPECT_TRUE(widescreensupport);
  EXPECT_EQ(M_CurrentAspectIndex(), 0);
  // 16:9 is about 1.778, off by 0.078, while 16:10 is off by 0.1, so index 3 wins.
  forcedaspect = "1.7";  // closest to 16:9
  EXPECT_EQ(M_CurrentAspectIndex(), 3);
  forcedaspect = saved;
  widescreensupport = savedwide;
}

// With one display mode the slider cannot move, and applying it asks for
// that size.
TEST_F(OptionPages, VideoModePageWithOneMode) {
  auto* savedsource = I_DisplayModeSource;
  // Returning false for index 1 ends the list after a single mode.
  I_DisplayModeSource = [](int32_t index, videomode_t& mode) {
    if (index != 0) return false;
    mode = videomode_t{};
    mode.width = 320;
    mode.height = 200;
    mode.bpp = 32;
    return true;
  };
  I_EnumDisplayModes();
  screentest::Screens s(320, 200);
  Open(detailMenu, 0);
  Press(13);
  EXPECT_EQ(currentPage, &videoModeMenu);
  EXPECT_EQ(currentRow, 0);
  EXPECT_EQ(videoModeIndex, 0);
  Press(175);
  EXPECT_EQ(currentRow, 1);
  Press(174);
  EXPECT_EQ(videoModeIndex, 0);
  Press(172);
  EXPECT_EQ(videoModeIndex, 0);
  Press(175);
  // Down passes from row 1 straight to row 4, over rows that cannot be selected.
  EXPECT_EQ(currentRow, 4);
  Press(13);
  EXPECT_TRUE(I_ResolutionPending());
  EXPECT_EQ(currentRow, 0);
  // The size in use: applying it changes nothing.
  I_ApplyPendingResolution();
  EXPECT_FALSE(I_ResolutionPending());
  I_DisplayModeSource = savedsource;
  // Drops the one-mode list so that later tests do not inherit it.
  I_ClearDisplayModes();
}

TEST_F(OptionPages, MessagesToggleAndDetailLevel) {
  const int32_t savedmessages = show_messages, saveddetail = detaillevel;
  show_messages = 1;
  Press(194);
  EXPECT_EQ(show_messages, 0);
  // The message's first byte holds its length and the text follows; the unsigned cast keeps
  // lengths above 127 from turning negative.
  EXPECT_EQ(std::string(players[consoleplayer].message + 1, uint8_t(players[consoleplayer].message[0])),
            "Messages OFF");
  detaillevel = 5;
  Press(191);
  EXPECT_EQ(detaillevel, 0);
  EXPECT_EQ(std::string(players[consoleplayer].message + 1, uint8_t(players[consoleplayer].message[0])),
            "Lowest detail");
  show_messages = savedmessages;
  detaillevel = saveddetail;
}

}  // namespace
