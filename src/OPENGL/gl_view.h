// The view of the OpenGL program: the view window from `screenblocks`, the
// projection, weapon scales and light tables that follow from it, the
// renderer's console commands of this program, and the frame of the 3D view.
// The view point itself (viewx, viewy, viewz, viewangle, viewplayer) is the
// shared frame state.
#pragma once

#include <cstdint>
#include <string>

#include "Base/m_fixed.h"

struct player_t;

// The widescreen factor the view-size set-up stored (1 until it runs).
extern double glh_widescreenfactor;
// The weapon sprites' scales (16.16).
extern fixed_t glweaponxscale, glweaponyscale, glweaponixscale;

// The view window's size for a `screenblocks` value on a screen of the
// given size: above 10 the whole screen, 10 the whole width above the status
// bar (169/200 of the height), below 10 that much of it, in multiples of 8.
struct glviewsize_t {
  int32_t width, height;
  bool operator==(const glviewsize_t&) const = default;
};
glviewsize_t glh_ViewSize(int32_t blocks, int32_t screenwidth, int32_t screenheight);

// What the view set-up hands to the parts of the program that own them:
// the 2D screen places the view window, the custom colormaps update their
// light tables. Left empty they are passed over.
struct glviewhooks_t {
  void (*InitViewWindow)(int32_t width, int32_t height) = nullptr;
  void (*InitTextureMapping)() = nullptr;
  void (*UpdateCustomColormapLightTables)() = nullptr;
  void (*ChangeFullScreen)(bool fullscreen) = nullptr;
  // The frame's parts that other modules own: the custom colormap of the
  // view (chosen each frame), the sprite list's reset and the voxel things
  // near the view.
  void (*SelectCustomColormap)(player_t* player) = nullptr;
  void (*ClearSprites)() = nullptr;
  void (*AddNearbyVoxelThings)() = nullptr;
};
extern glviewhooks_t glviewhooks;

// The renderer's commands of this program that differ from the shared
// ones (registered by R_Init with the shared ones; callable on their own
// for tests).
void GL_CmdFullScreen(const std::string& parm);
void GL_CmdExtremeFlatFiltering(const std::string& parm);
void GL_CmdTexturePaletteEffects(const std::string& parm);
void GL_CmdFuzzEffect(const std::string& parm);
void GL_CmdDither8BitTransparency(const std::string& parm);
void GL_CmdResetCache(const std::string& parm);
// The web commands ("gotowebpage" and the like, shared) open their address
// through xdg-open with an argument list; this program first leaves full
// screen when it is in it, and goes back when no browser can be started.
bool GL_WebPageLeaveFullScreen();
void GL_WebPageRestoreFullScreen();
void GL_RegisterRendererCommands();

// The view state of this program's renderer (the software renderer keeps
// its own): the view window's centre, the projections, the view's sine and
// cosine, the fixed colormap, the weapon sprites' scales, the clip row of
// each column and the light scale tables.
extern int32_t glscaledviewwidth;
extern int32_t glcenterx, glcentery;
extern fixed_t glcenterxfrac, glcenteryfrac;
extern fixed_t glprojection, glprojectiony;
extern fixed_t glviewsin, glviewcos;
extern int32_t glfixedcolormapnum;
extern const uint8_t* glfixedcolormap;
extern const uint8_t* glfixedwalllights[48];
extern fixed_t glpspritescale, glpspriteiscale, glpspriteyscale;
// The z-axis shift is still active: set by a spawn's refresh and while the
// view looks up or down, so that the frame after the view comes back to
// level recomputes the centre row.
extern bool glzshiftrefresh;
// The `screenblocks` value R_SetViewSize left pending (-1: none yet).
extern int32_t glsetblocks;
constexpr int32_t GL_MAXVIEWWIDTH = 4096;
extern int16_t glscreenheightarray[GL_MAXVIEWWIDTH];
constexpr int32_t GL_LIGHTLEVELS = 16, GL_MAXLIGHTSCALE = 48, GL_MAXLIGHTSCALE32 = 3072, GL_NUMCOLORMAPS = 32;
// The colormap row of each light level and scale (the same rows serve the
// normal and the fog colormap set), and the 16.16 light factors.
extern uint8_t glscalelightrow[GL_LIGHTLEVELS][GL_MAXLIGHTSCALE];
extern int32_t glscalelight32[GL_LIGHTLEVELS][GL_MAXLIGHTSCALE32];

namespace glbuild {

// Leaves the `screenblocks` setting (3..13; else the last one, 10 at
// first, with a warning) pending for the next frame.
void R_SetViewSize();
// The view window, projection, weapon scales and light tables for the
// pending `screenblocks` value.
void R_ExecuteSetViewSize();

}  // namespace glbuild

// The absolute look direction of the frame's z-axis shift (0 without it),
// for the sprite code.
extern int32_t glabslookdir;

namespace glbuild {

// The view point of a frame from the player: the shared set-up less the
// software renderer's tables; the chase camera only moves the view point.
void R_SetupFrame(player_t* player);
// One frame of the 3D view: set-up, planes and sprites cleared, the scene
// started, the clipper started, the BSP walk, the scene drawn and ended.
void R_RenderPlayerView(player_t* player);

}  // namespace glbuild
