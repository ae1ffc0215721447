// One frame of the player's view: the frame set-up (view point, angle, look
// up/down centre row, colormap zone, fixed colormap, per-frame counters),
// the earthquake shake, the side-view angle offset, and the stage sequence
// of the single-thread, 8-bit threaded and 32-bit threaded frames.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "play/p_maputl.h"  // validcount, shared with play
#include "renderer/r_viewpoint.h"

struct player_t;
struct subsector_t;

extern player_t* viewplayer;
extern fixed_t viewx, viewy, viewz;
extern angle_t viewangle;
extern fixed_t viewsin, viewcos;
extern double viewsinf, viewcosf;
extern double viewpixelaspect;
extern subsector_t* viewsubsector;
extern bool viewhas3dfloors;
extern int32_t fixedcolormapnum;
extern const uint8_t* fixedcolormap;
extern const uint8_t* const* walllights;
extern const uint8_t* fixedwalllights[48];
extern int32_t renderframecount;
extern bool zbufferactive;

extern int32_t lastlookpitch;
extern int32_t lastcustomcolormap;
extern bool zshiftrefresh;
extern int32_t planetask, trans8task, masktask;

// Draws the 3D view of one player into the view window. Main thread only.
void R_RenderPlayerView(player_t* player);
// The side-view angle offset of -left, -right and -back; while it is not
// 0 the view never shifts up or down.
void R_SetViewAngleOffset(angle_t angle);

// The steps of a frame, each also run on its own by tests.
void R_CheckViewPitchChange(player_t* player);
void R_SetupFrame(player_t* player);
void R_RenderViewSingleThread(player_t* player);
void R_RenderViewMultiThread8(player_t* player);
void R_RenderViewMultiThread32(player_t* player);
void R_PrepareMaskedTask();

// Joins the background tasks a frame leaves running (the visplane row
// reset runs into the next frame); level set-up, resizes and the shut-down
// call it before they free what those tasks touch.
void R_JoinFrameTasks();
