// Sector and line specials, and the flat and texture animations.
#pragma once

#include <cstdint>

struct mobj_t;
struct line_t;

// Once per tic: sector specials and the level timer.
void P_UpdateSpecials();
// Once per tic: the animations of ANIMDEFS.
void P_UpdateAnimDefs();
// A map object crossed line number `linenum` from side `side`.
void P_CrossSpecialLine(int32_t linenum, int32_t side, mobj_t* thing);
// A hitscan hit or passed a line with a special; a thing used one from
// `side` (true when the special acted).
void P_ShootSpecialLine(mobj_t* thing, line_t* line);
bool P_UseSpecialLine(mobj_t* thing, line_t* line, int32_t side);
