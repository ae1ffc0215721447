// Sector and line specials, and the flat and texture animations.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct line_t;
struct mobj_t;
struct player_t;
struct sector_t;
struct line_t;

// Once per tic: sector specials and the level timer.
void P_UpdateSpecials();
// Once per tic: the animations of ANIMDEFS.
void P_UpdateAnimDefs();
// A map object crossed line number `linenum` from side `side`.
void P_CrossSpecialLine(int32_t linenum, int32_t side, mobj_t* thing);
// Every tic of a player standing in a sector with a special, with the
// height of the floor it stands on.
void P_PlayerInSpecialSector(player_t* player, sector_t* sector, fixed_t floorheight);
// Starts a door of the type on the sectors tagged by the line; true when any
// tagged sector was handled.
bool P_DoDoor(line_t* line, int32_t type);
// Flips the switch texture of a used or shot line.
void P_ChangeSwitchTexture(line_t* line, bool reuse);
// A hitscan hit or passed a line with a special; a thing used one from
// `side` (true when the special acted).
void P_ShootSpecialLine(mobj_t* thing, line_t* line);
bool P_UseSpecialLine(mobj_t* thing, line_t* line, int32_t side);
