#include "play/p_enemy.h"

#include "play/p_mobj_h.h"

// Looking, chasing, attacking and the sounds need the level, the block map
// and the sound channels, which the play loop brings; until then these
// routines leave the map object as it is.
void A_Look(void*, void*) {}
void A_Chase(void*, void*) {}
void A_FaceTarget(void*, void*) {}
void A_SargAttack(void*, void*) {}
void A_Pain(void*, void*) {}
void A_Scream(void*, void*) {}
void A_XScream(void*, void*) {}
void A_PlayerScream(void*, void*) {}

void A_Fall(void* actor, void*) {
  if (actor) static_cast<mobj_t*>(actor)->flags &= ~MF_SOLID;
}

// Stand-in until the monster AI is built: no monster hears anything.
void P_NoiseAlert(mobj_t*, mobj_t*) {}
