// The weapon table and a player's two weapon overlays (the weapon and its
// muzzle flash): their state runner, raising and lowering, the choice of a
// weapon when the ammunition runs out, firing, and the bob of the ready
// weapon.
#pragma once

#include <cstdint>

#include "play/d_player.h"

struct weaponinfo_t {
  int32_t ammo;          // ammotype_t; am_noammo for weapons without
  int32_t upstate;       // raising
  int32_t downstate;     // lowering
  int32_t readystate;
  int32_t atkstate;      // first attack state
  int32_t holdatkstate;  // while the trigger is held; 0 none
  int32_t flashstate;    // muzzle flash
  int32_t flags;         // bit 0: remembered as the weapon to return to
};

// Filled from the definitions and patches; states start at 0.
extern weaponinfo_t weaponinfo[NUMWEAPONS];

constexpr fixed_t WEAPONTOP = 32 * FRACUNIT;
constexpr fixed_t WEAPONBOTTOM = 128 * FRACUNIT;
constexpr fixed_t LOWERSPEED = 6 * FRACUNIT;
constexpr fixed_t RAISESPEED = 6 * FRACUNIT;
// The step limit of one P_SetPsprite call.
constexpr int32_t MAXPSPRITESTEPS = 1000000;

// The slope the last P_BulletSlope found.
extern fixed_t bulletslope;

// Runs the overlay's state chain from the state (0 switches it off).
void P_SetPsprite(player_t* player, int32_t position, int32_t stnum);
// Both overlays off, then the ready weapon comes up.
void P_SetupPsprites(player_t* player);
// One tic of both overlays; the flash follows the weapon.
void P_MovePsprites(player_t* player);
void P_BringUpWeapon(player_t* player);
// True when the ready weapon can fire; otherwise the best owned weapon with
// ammunition becomes pending and the ready one goes down.
bool P_CheckAmmo(player_t* player);
void P_FireWeapon(player_t* player);
void P_DropWeapon(player_t* player);
// A bullet from the body with the last bullet slope; spread unless accurate.
void P_GunShot(mobj_t* mo, bool accurate);

// Forgets the weapons that already warned about a state outside the table.
void P_ResetPspriteWarnings();
