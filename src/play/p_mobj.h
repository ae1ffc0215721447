// Map objects: changing state, spawning, removal with the item-respawn
// queue, the per-tic thinker, momentum movement, and monster and item
// respawning.
#pragma once

#include <cstdint>

#include "play/p_mobj_h.h"

struct line_t;

// The flat number of the sky, set when a level loads.
extern int32_t skyflatnum;

// The item-respawn queue: where taken items stood and when they were taken.
constexpr int32_t ITEMQUESIZE = 128;
extern mapthing_t itemrespawnque[ITEMQUESIZE];
extern int32_t itemrespawntime[ITEMQUESIZE];
extern int32_t itemqueuehead, itemqueuetail;

// Empties the queue (level set-up).
void P_ClearItemRespawnQueue();

// The state-step limit of one P_SetMobjState call.
constexpr int32_t MAXSTATESTEPS = 1000000;

// The tic count an object or weapon sprite entering the state gets.
int32_t P_GetStateTics(const state_t* st);

bool P_SetMobjState(mobj_t* mobj, int32_t state, bool actions);
bool P_SetMobjStateWithActions(mobj_t* mobj, int32_t state);
bool P_SetMobjStateNoActions(mobj_t* mobj, int32_t state);

mobj_t* P_SpawnMobj(fixed_t x, fixed_t y, fixed_t z, int32_t type, const mapthing_t* mthing = nullptr);
// The one removal routine of map objects (also the action of that name).
void A_RemoveSelf(void* actor, void* extra);
inline void P_RemoveMobj(mobj_t* mo) { A_RemoveSelf(mo, nullptr); }
// While p_keepplayerbodies is set, A_RemoveSelf leaves the current body of
// a player (whose player still points to it) in place and sets
// p_playerbodykept instead. Scripts run with it set, since the player code
// goes on using its body whatever a script asked.
extern bool p_keepplayerbodies;
extern bool p_playerbodykept;

void P_MobjThinker(mobj_t* mobj);
void P_MobjThink(mobj_t* mobj);
void P_RespawnMonster(mobj_t* mobj);
void P_RespawnSpecials();
// Linear search of the thinker ring (the saved-game reader's pointer
// fix-up); everything else uses the key list.
mobj_t* P_FindMobjByKey(uint32_t key);
// The angle of a map thing's degrees: exact, or in steps of 45 degrees.
angle_t P_MapThingAngle(int32_t degrees, bool precise);

// The angle of the vector (x, y), by octants through the arctangent table.
angle_t P_PointToAngle(fixed_t x, fixed_t y);

// Movement by momentum.
constexpr fixed_t MAXMOVE = 30 * FRACUNIT;
constexpr fixed_t STEPMOVE = 15 * FRACUNIT;
constexpr fixed_t STOPSPEED = 0x1000;
constexpr fixed_t FRICTION = 0xE800;
constexpr fixed_t FLYFRICTION = 0xEB00;
constexpr fixed_t SWIMFRICTION = 0xD800;
constexpr fixed_t VIEWHEIGHT = 51 * FRACUNIT;

void P_XYMovement(mobj_t* mo);
void P_ZMovement(mobj_t* mo);
fixed_t P_GetThingGravity(const mobj_t* mo);
void P_ExplodeMissile(mobj_t* mo);
int32_t P_GetTerrainType(const mobj_t* mo);
int32_t P_HitFloor(mobj_t* mo);
void P_BounceWall(mobj_t* mo, line_t* line);
void P_BounceOffThing(mobj_t* mo, const mobj_t* other);
// The float toward the target's height of a floating monster, and the fly
// and swim bob of a player above its floor (true when it bobbed); both parts
// of the vertical move.
void P_FloatTowardTarget(mobj_t* mo);
bool P_PlayerBob(mobj_t* mo);
// The type's float speed in 16.16.
fixed_t P_FloatSpeed(const mobj_t* mo);
// Entry i (0..63, taken modulo 64) of the float-bob table: about 8 units
// times the sine of i / 64 of a turn.
fixed_t P_FloatBobOffset(int32_t i);

// --- missiles, puffs and blood ---------------------------------------------

// The spawn height of the type's missiles above its feet (16.16).
fixed_t P_MissileHeight(const mobjinfo_t* info);
mobj_t* P_SpawnMissile(mobj_t* source, mobj_t* dest, int32_t type);
// These three leave the play random stream where they found it.
mobj_t* P_SpawnMissileXYZ(fixed_t x, fixed_t y, fixed_t z, int32_t type, mobj_t* dest, mobj_t* source);
mobj_t* P_SpawnMissileAngleZSpeed(mobj_t* source, fixed_t z, int32_t type, mobj_t* owner, fixed_t speed,
                                  fixed_t momz, angle_t angle);
mobj_t* P_SpawnMissileAngleZ(mobj_t* source, fixed_t z, int32_t type, fixed_t momz, angle_t angle);
bool P_SpawnPlayerMissile(mobj_t* source, int32_t type);
// The first half step; false when the missile exploded.
bool P_CheckMissileSpawn(mobj_t* th);
// How to turn the source toward the target: 1 counter-clockwise, 0
// clockwise, by `delta`.
int32_t P_FaceMobj(const mobj_t* source, const mobj_t* target, angle_t& delta);
bool P_SeekerMissile(mobj_t* actor, angle_t thresh, angle_t turnmax);
void P_SpawnPuff(fixed_t x, fixed_t y, fixed_t z);
void P_SpawnBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage);
void P_SpawnGreenBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage);
void P_SpawnBlueBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage);

// Start-up and shut-down of the map-object module: the key list and the
// console commands.
void MObj_Init();
void MObj_ShutDown();
