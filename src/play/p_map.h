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
// The move through a water surface: into the sector at (x, y) and height z,
// killing every shootable thing in the way (no refusal).
bool P_TeleportMoveZ(mobj_t* thing, sector_t* sector, fixed_t x, fixed_t z, fixed_t y);
void P_SlideMove(mobj_t* mo);
bool P_ThingHeightClip(mobj_t* thing);
bool P_TestMobjLocation(mobj_t* mobj);
bool P_ThingsOverlapZ(const mobj_t* a, const mobj_t* b);
mobj_t* P_CheckOnmobj(mobj_t* thing);
sector_t* P_PointInSector(fixed_t x, fixed_t y);

// --- aiming, hitscan, use and radius attacks ---------------------------------

constexpr fixed_t USERANGE = 64 * FRACUNIT;
constexpr fixed_t USETHINGRANGE = 96 * FRACUNIT;
constexpr fixed_t MELEERANGE = 64 * FRACUNIT;
constexpr fixed_t MISSILERANGE = 2048 * FRACUNIT;

// The globals of the current trace and explosion.
extern mobj_t* shootthing;
extern fixed_t shootz;
extern fixed_t attackrange;
extern fixed_t aimslope;
extern fixed_t topslope, bottomslope;
extern int32_t la_damage;
extern mobj_t* usething;
extern mobj_t* bombspot;
extern mobj_t* bombsource;
extern int32_t bombdamage;
extern int32_t bombdistance;

// The special-line routines of shots and uses: P_ShootSpecialLine and
// P_UseSpecialLine. Tests may install recording routines.
using shootspeciallinefunc_t = void (*)(mobj_t* thing, line_t* line);
using usespeciallinefunc_t = bool (*)(mobj_t* thing, line_t* line, int32_t side);
extern shootspeciallinefunc_t shootspecialline;
extern usespeciallinefunc_t usespecialline;

// The slope to the first shootable object along the angle (linetarget), or
// 0 when none.
fixed_t P_AimLineAttack(mobj_t* t1, angle_t angle, fixed_t distance);
void P_LineAttack(mobj_t* t1, angle_t angle, fixed_t distance, fixed_t slope, int32_t damage);
void P_UseLines(player_t* player);
// An explosion whose radius equals its damage in units.
void P_RadiusAttack(mobj_t* spot, mobj_t* source, int32_t damage);
// The same over `distance` units of cells; damage still falls off over
// `damage` units.
void P_RadiusAttackEx(mobj_t* spot, mobj_t* source, int32_t damage, int32_t distance);
// Players only, with a linear falloff over `distance`.
void P_RadiusAttackPlayer(mobj_t* spot, mobj_t* source, int32_t damage, int32_t distance);

// Aims a shot of range 1024 from the map object along its angle, then the
// angle plus and minus 1 shl 26, leaving what it hit in linetarget and the
// slope in bulletslope (a player falls back to its look slope).
void P_BulletSlope(mobj_t* mo);

