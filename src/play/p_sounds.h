// The sounds of a map object's type: see, attack, melee, pain, death and
// active, played from an origin (nil: no position, full volume).
#pragma once

struct mobj_t;

void P_SeeSound(mobj_t* mo, mobj_t* origin);
void P_AttackSound(mobj_t* mo, mobj_t* origin);
void P_MeleeSound(mobj_t* mo, mobj_t* origin);
void P_PainSound(mobj_t* mo, mobj_t* origin);
void P_DeathSound(mobj_t* mo, mobj_t* origin);
void P_ActiveSound(mobj_t* mo, mobj_t* origin);
