// Underwater sectors and fake surfaces, the player's water and jet-pack
// steps of each tic, the player's sprite-set choice, and breakable glass.
//
// Water is made of sector pairs with one tag: an underwater sector (special
// 10) and a water-surface sector (special 14). A player who dives through
// the surface moves into the underwater sector, and back when surfacing.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct line_t;
struct mobj_t;
struct player_t;
struct sector_t;

// Level set-up: every sector of special 10 and all it reaches through its
// lines are marked under water (and get gravity 0).
void P_SpawnUnderwaterSectors();
void P_MarkUnderwaterSector(sector_t* sector);
// Level start: the fake-surface adjustment of every map object.
void P_GlobalAdjustSwimming();

// The state of the player's sprite set that fits (standing, crouching,
// flying); other states, and things that are no player's, are kept.
int32_t P_TranslatePlayerState(const player_t* player, int32_t state);
// The swim flag of the player's body from its sector.
void P_UpdatePlayerSwimFlag(player_t* player);
// The player's water steps of each tic: the under-water counter, the body
// state of the sprite set, the aim memory, the jet pack and the bubbles.
void P_PlayerWaterEffects(player_t* player);
// The transfer through a water surface, from the player and death thinks.
void P_PlayerUnderwaterThink(player_t* player);
// Raises a swimmer's floor to the fake surface of its sector.
void P_AdjustSwimming(mobj_t* thing);
// z, raised to the fake surface for a thing that swims on one.
fixed_t P_MobjFakeFloorZ(const mobj_t* thing, fixed_t z);
// Line special 121: the glass of the line shatters.
void P_ShatterGlass(line_t* line);

// The tics between two transfers through a water surface.
constexpr int32_t WATERTRANSFERTICS = 17;
