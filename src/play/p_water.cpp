#include "play/p_water.h"

#include "play/p_level.h"
#include "play/p_spec.h"

// Stand-ins until underwater sectors are built: states are kept, and no
// sector has a fake surface.
int32_t P_TranslatePlayerState(const player_t*, int32_t state) { return state; }
void P_AdjustSwimming(mobj_t*) {}
fixed_t P_MobjFakeFloorZ(const mobj_t*, fixed_t z) { return z; }
// Stand-ins until underwater sectors are built: a player's water steps do
// nothing.
void P_PlayerWaterEffects(player_t*) {}
void P_PlayerUnderwaterThink(player_t*) {}
// Stand-in until glass is built: nothing shatters; the call is only
// reported to the seam recorder.
void P_ShatterGlass(line_t* line) {
  if (specialseamrecorder) specialseamrecorder("P_ShatterGlass", P_LineNumber(line), 0);
}
