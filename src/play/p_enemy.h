// The action routines of the built-in states. Each is called with the
// acting map object and a second pointer (none for map objects).
#pragma once

struct mobj_t;

// Wakes the monsters that can hear the emitter, with the target to chase.
void P_NoiseAlert(mobj_t* target, mobj_t* emitter);

void A_Look(void* actor, void* extra);
void A_Chase(void* actor, void* extra);
void A_FaceTarget(void* actor, void* extra);
void A_SargAttack(void* actor, void* extra);
void A_Pain(void* actor, void* extra);
void A_Scream(void* actor, void* extra);
void A_XScream(void* actor, void* extra);
void A_PlayerScream(void* actor, void* extra);
void A_Fall(void* actor, void* extra);
