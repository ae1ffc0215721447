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
  void (*UpdateCustomColormapLightTables)() = nullptr;
  void (*ChangeFullScreen)(bool fullscreen) = nullptr;
};
extern glviewhooks_t glviewhooks;

// The renderer's commands of this program that differ from the shared
// ones (registered by R_Init; callable on their own for tests).
void GL_CmdFullScreen(const std::string& parm);
void GL_CmdExtremeFlatFiltering(const std::string& parm);
void GL_CmdTexturePaletteEffects(const std::string& parm);
void GL_CmdFuzzEffect(const std::string& parm);
void GL_CmdDither8BitTransparency(const std::string& parm);
void GL_CmdResetCache(const std::string& parm);
// The web commands ("gotowebpage" and the like, shared) open their address
// through xdg-open with an argument list; this program first leaves full
// screen when it is in it.
void GL_WebPageLeaveFullScreen();
void GL_RegisterRendererCommands();

namespace glbuild {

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
