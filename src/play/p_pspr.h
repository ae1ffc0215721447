// The weapon table: per weapon its ammunition and the states of its weapon
// sprite.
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

// Runs the overlay's state chain from the state (0 switches it off).
void P_SetPsprite(player_t* player, int32_t position, int32_t stnum);
// The player drops the weapon he holds (death).
void P_DropWeapon(player_t* player);
