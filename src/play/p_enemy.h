// Monster AI: looking for targets, chasing on the eight-direction grid,
// melee and missile decisions, the classic attacks, pain and death sounds,
// explosions, boss deaths, the noise that wakes monsters and the massacre.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct mobj_t;

// Walking directions of `movedir`.
enum dirtype_t : int32_t {
  DI_EAST,
  DI_NORTHEAST,
  DI_NORTH,
  DI_NORTHWEST,
  DI_WEST,
  DI_SOUTHWEST,
  DI_SOUTH,
  DI_SOUTHEAST,
  DI_NODIR,
  NUMDIRS
};

bool P_AreAllies(const mobj_t* a, const mobj_t* b);
bool P_CheckMeleeRange(mobj_t* actor);
bool P_CheckMissileRange(mobj_t* actor);
bool P_Move(mobj_t* actor);
bool P_TryWalk(mobj_t* actor);
void P_NewChaseDir(mobj_t* actor);
bool P_LookForPlayers(mobj_t* actor, bool allaround);
bool P_LookForMonsters(mobj_t* actor);
// Monsters for friends, players for the others.
bool P_LookForTargets(mobj_t* actor, bool allaround);
// The body of A_Chase (fast off) and of the fast chase (fast on).
void P_DoChase(mobj_t* actor, bool fast);
// Wakes the monsters that can hear the emitter: the flood of its sound
// through open lines, past at most one sound-blocking line.
void P_NoiseAlert(mobj_t* target, mobj_t* emitter);
// The same flood, stopping at the sectors whose sound origin lies farther
// than maxdist from the target.
void P_NoiseAlertDist(mobj_t* target, mobj_t* emitter, fixed_t maxdist);
// Kills every monster.
void P_Massacre();

void A_Look(void* actor, void* extra);
void A_Chase(void* actor, void* extra);
void A_TurretChase(void* actor, void* extra);
void A_Wander(void* actor, void* extra);
void A_FaceTarget(void* actor, void* extra);
void A_PosAttack(void* actor, void* extra);
void A_SPosAttack(void* actor, void* extra);
void A_CPosAttack(void* actor, void* extra);
void A_CPosRefire(void* actor, void* extra);
void A_TroopAttack(void* actor, void* extra);
void A_SargAttack(void* actor, void* extra);
void A_SkullAttack(void* actor, void* extra);
void A_Tracer(void* actor, void* extra);
void A_Pain(void* actor, void* extra);
void A_Scream(void* actor, void* extra);
void A_XScream(void* actor, void* extra);
void A_PlayerScream(void* actor, void* extra);
void A_Hoof(void* actor, void* extra);
void A_Fall(void* actor, void* extra);
void A_Explode(void* actor, void* extra);
void A_BossDeath(void* actor, void* extra);
