// The game's own status display: the status bar at the bottom of the
// screen or the full-screen display, the crosshair and the boss health bar,
// painted into the 320 x 200 status layer (screen buffer 4) and laid over
// the frame with colour 0 transparent.
#pragma once

#include <cstdint>

struct player_t;
struct mobj_t;

constexpr int32_t ST_LAYER = 4;

// The palette index of the layer's transparent colour.
extern uint8_t hud_translation[256];

// Loads the status pictures (a missing one is the look-up's fatal error);
// a data set without "STBAR" has no status display.
void ZORV_InitHud();
// Once per frame in a level: repaints the layer when a tic has run (unless
// ZORV_PaintHudForTic painted it for that tic), then lays it over the frame.
void ZORV_HudDrawer();
// Paints the layer from the play state of the tic just run, before the
// frames between tics write interpolated positions and angles into that
// state: those frames then show the tic's compass, crosshair and boss bar,
// not those of the moment between the last two tics that the first of
// them draws.
void ZORV_PaintHudForTic();
void ZORV_ShutDownHud();
bool ZORV_HudLoaded();

// What the layer shows for the view size and the automap.
enum huddisplay_t : int32_t { hud_none, hud_statusbar, hud_fullscreen, hud_crosshaironly };
huddisplay_t ZORV_HudDisplay(int32_t blocks, int32_t mapstate);
// The compass picture 0..7 (N, NE, .., NW) of a heading.
int32_t ZORV_CompassHeading(uint32_t angle);
// Paints the layer for the player (the tic part of the drawer).
void ZORV_PaintHud(const player_t& p);
// The boss bar of a boss with its health and spawn health: the x after its
// label, the filled columns' end; nothing drawn when spawn health <= 0.
void ZORV_DrawBossBar(int32_t health, int32_t spawnhealth);
// The boss the player faces, null when none.
mobj_t* ZORV_FindBoss(const player_t& p);
