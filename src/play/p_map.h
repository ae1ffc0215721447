// Position checks and movement: whether a map object fits at a position,
// moving it there with the step, drop-off and line-crossing rules, sliding
// along walls, teleport moves, the object a thing stands on, and the height
// fit after a sector moved. Results pass through the globals below.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "play/p_mobj_h.h"

struct line_t;
struct sector_t;

// Default step and drop-off; the bonuses of the jumping flags.
constexpr fixed_t MAXSTEPHEIGHT = 24 * FRACUNIT;
constexpr fixed_t JUMPUPBONUS = 32 * FRACUNIT;
constexpr fixed_t JUMPDOWNBONUS = 120 * FRACUNIT;

// The globals of the last check.
extern mobj_t* tmthing;
extern uint32_t tmflags;
extern fixed_t tmx, tmy;
extern fixed_t tmbbox[4];  // top, bottom, left, right
extern fixed_t tmfloorz, tmceilingz, tmdropoffz;
extern int32_t tmfloorpic;
extern line_t* blockline;
extern line_t* ceilingline;
extern bool floatok;
// The lines with a special or the script flag that the box crossed; a zone
// block that keeps its capacity between checks.
extern line_t** spechit;
extern int32_t numspechit;
extern int32_t maxspechit;

// The map object that the last aiming trace hit, or none.
extern mobj_t* linetarget;

// The type's step and drop-off heights in 16.16.
fixed_t P_MaxStepHeight(const mobj_t* mo);
fixed_t P_MaxDropOffHeight(const mobj_t* mo);

bool P_CheckPosition(mobj_t* thing, fixed_t x, fixed_t y);
bool P_TryMove(mobj_t* thing, fixed_t x, fixed_t y);
bool P_TeleportMove(mobj_t* thing, fixed_t x, fixed_t y);
void P_SlideMove(mobj_t* mo);
bool P_ThingHeightClip(mobj_t* thing);
bool P_TestMobjLocation(mobj_t* mobj);
bool P_ThingsOverlapZ(const mobj_t* a, const mobj_t* b);
mobj_t* P_CheckOnmobj(mobj_t* thing);
sector_t* P_PointInSector(fixed_t x, fixed_t y);

// Aims a shot of range 1024 from the map object along its angle, then the
// angle plus and minus 1 shl 26, leaving what it hit in linetarget and the
// slope in bulletslope (a player falls back to its look slope).
void P_BulletSlope(mobj_t* mo);

// The slope to the first shootable object along the angle within the
// distance (setting linetarget), or 0 when none.
fixed_t P_AimLineAttack(mobj_t* attacker, angle_t angle, fixed_t distance);
// A hitscan shot along the angle and slope.
void P_LineAttack(mobj_t* attacker, angle_t angle, fixed_t distance, fixed_t slope, int32_t damage);
// Uses what lies in front of the player.
void P_UseLines(player_t* player);
