// The game's own arsenal: punch and kick, the shock, nerve, freeze and
// flame guns, grenades, the returning boomerang disk, rockets and tracking
// rockets, the key cards that open locked doors, and the friendly blast.
// Weapon-state routines take (player record, weapon sprite); the disk and
// the blast are map-object routines.
#pragma once

#include <cstdint>

struct mobj_t;
struct player_t;

// The game sounds these weapons play (rows of the game's sound table).
constexpr int32_t ZS_FISTEXP = 19;
constexpr int32_t ZS_FISTSHT = 20;
constexpr int32_t ZS_GUN1SHT = 22;
constexpr int32_t ZS_GUN2ACT = 23;
constexpr int32_t ZS_ITEMUP = 30;

// The disk cannot be caught or rest before it is this old; it touches
// things within this range.
constexpr int32_t DISKPICKUPDELAY = 35;
constexpr int32_t DISKTURN = 59652323;

// Forgets the missile types looked up by name (new info tables).
void ZORV_ResetWeaponTypes();

// Helpers of the friendly blast and the disk.
bool ZORV_CharmThing(mobj_t* thing);
bool ZORV_DiskCheckThings(mobj_t* disk);
bool ZORV_DiskHitThing(mobj_t* thing);
bool ZORV_DiskTurnToPlayer(mobj_t* disk, mobj_t* target);
void ZORV_DiskSlowDown(mobj_t* disk);
void ZORV_DiskSpeedUp(mobj_t* disk);
