// Sector and line specials, and the flat and texture animations.
#pragma once

#include <cstdint>

struct mobj_t;

// Once per tic: sector specials and the level timer.
void P_UpdateSpecials();
// Once per tic: the animations of ANIMDEFS.
void P_UpdateAnimDefs();
// A map object crossed line number `linenum` from side `side`.
void P_CrossSpecialLine(int32_t linenum, int32_t side, mobj_t* thing);
