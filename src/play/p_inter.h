// Ammunition limits and the play settings that patches may change.
#pragma once

#include <cstdint>

#include "play/d_player.h"

// Per ammunition kind (am_bullet .. am_trackingmisl).
extern int32_t maxammo[NUMAMMO];
extern int32_t clipammo[NUMAMMO];

enum miscsetting_t : int32_t {
  ms_maxhealth,
  ms_soulspherehealth,
  ms_megaspherehealth,
  ms_medikithealth,
  ms_stimpackhealth,
  ms_healthbonushealth,
  ms_maxarmor,
  ms_greenarmorclass,
  ms_bluearmorclass,
  ms_initialbullets,
  ms_weaponscheatarmor,       // weapons and ammunition cheat
  ms_weaponscheatarmorclass,
  ms_keyscheatarmor,          // weapons, ammunition and keys cheat
  ms_keyscheatarmorclass,
  NUMMISCSETTINGS
};

extern int32_t miscsettings[NUMMISCSETTINGS];

// Damage from an inflictor (what hit) and a source (who is responsible);
// either may be nil.
void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int32_t damage);
// An object that picks up touched an item.
void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher);
// Grants a power-up; false when it cannot be taken.
bool P_GivePower(player_t* player, int32_t power);
