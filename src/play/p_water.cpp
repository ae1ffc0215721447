#include "play/p_water.h"

// Stand-ins until underwater sectors are built: states are kept, and no
// sector has a fake surface.
int32_t P_TranslatePlayerState(const player_t*, int32_t state) { return state; }
void P_AdjustSwimming(mobj_t*) {}
fixed_t P_MobjFakeFloorZ(const mobj_t*, fixed_t z) { return z; }
// Stand-ins until underwater sectors are built: a player's water steps do
// nothing.
void P_PlayerWaterEffects(player_t*) {}
void P_PlayerUnderwaterThink(player_t*) {}
