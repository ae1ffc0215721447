// The sounds of a map object's type: see, attack, melee, pain, death and
// active, played from an origin (nil: no position, full volume), and the
// random variants of a numbered sound.
#pragma once

#include <cstdint>

struct mobj_t;

// Plays one of the sound's numbered variants, chosen by the second play
// random stream. A sound whose variants have no lumps plays as it is (with
// one warning per sound).
void P_RandomSound(mobj_t* origin, int32_t sound);

void P_SeeSound(mobj_t* mo, mobj_t* origin);
void P_AttackSound(mobj_t* mo, mobj_t* origin);
void P_MeleeSound(mobj_t* mo, mobj_t* origin);
void P_PainSound(mobj_t* mo, mobj_t* origin);
void P_DeathSound(mobj_t* mo, mobj_t* origin);
void P_ActiveSound(mobj_t* mo, mobj_t* origin);

// Forgets the sounds that already warned about an empty variant list.
void P_ResetRandomSoundWarnings();

// The action routines of the six kinds: from the object, or with no origin
// for bosses and the kind's full-volume flag.
void A_SeeSound(void* actor, void* extra);
void A_AttackSound(void* actor, void* extra);
void A_MeleeSound(void* actor, void* extra);
void A_PainSound(void* actor, void* extra);
void A_DeathSound(void* actor, void* extra);
void A_ActiveSound(void* actor, void* extra);
