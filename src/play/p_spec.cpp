#include "play/p_spec.h"

// Stand-ins until the specials, movers and animations are built: nothing
// happens once per tic, and a crossed, shot or used special line does
// nothing.
void P_UpdateSpecials() {}
void P_UpdateAnimDefs() {}
void P_CrossSpecialLine(int32_t, int32_t, mobj_t*) {}
// Stand-ins until the sector specials, doors and switches are built: no
// sector hurts or helps a player, no door starts and no switch flips.
void P_PlayerInSpecialSector(player_t*, sector_t*, fixed_t) {}
bool P_DoDoor(line_t*, int32_t) { return false; }
void P_ChangeSwitchTexture(line_t*, bool) {}
void P_ShootSpecialLine(mobj_t*, line_t*) {}
bool P_UseSpecialLine(mobj_t*, line_t*, int32_t) { return false; }
