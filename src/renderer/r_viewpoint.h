// The view point of a frame, shared by both renderers: taken from the
// player (its thing, view height, look left or right, the side-view angle
// offset), then moved by the teleport zoom, the chase camera and the
// earthquake.
#pragma once

#include <cstdint>

#include "Base/tables.h"

struct player_t;

extern int32_t extralight;
// The side-view angle offset of -left, -right and -back; while it is not
// 0 the view never shifts up or down.
extern angle_t viewangleoffset;

// Sets viewplayer, viewx, viewy, viewz, viewangle and extralight. True when
// the chase camera had to be pulled in towards the player, which leaves a
// part of the view that no wall may cover.
bool R_SetViewPoint(player_t* player);
// Pulls the view back along the player's facing for a few tics after a
// teleport: the square of the tics left over 15, in map units.
void R_TeleportZoomOffset(player_t* player);
// Moves the view behind and above the player's thing with `chasecamera`
// on, pulling in (by 31/32 a try, at most 65 tries) until the player can be
// seen from a free place. True when it had to be pulled in.
bool R_ChaseCameraMove();
// Shakes the view point by the player's earthquake: the whole and the
// fractional tic of the time left blend two offsets drawn from the
// 256-entry random table at indexes of their own, scaled by the strength.
void R_ApplyEarthquake(player_t* player);
