// Underwater sectors and fake surfaces, and the player's sprite-set choice.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct line_t;
struct mobj_t;
struct player_t;

// The state of the player's sprite set that fits (standing, crouching,
// flying); other states are kept.
int32_t P_TranslatePlayerState(const player_t* player, int32_t state);
// The player's water state each tic (bubbles, the swimming and crouching
// body states, the aim trace), and the transfer at the water surface.
void P_PlayerWaterEffects(player_t* player);
void P_PlayerUnderwaterThink(player_t* player);
// Raises a swimmer's floor to the fake surface of its sector.
void P_AdjustSwimming(mobj_t* thing);
// z, raised to the fake surface for a thing that swims on one.
fixed_t P_MobjFakeFloorZ(const mobj_t* thing, fixed_t z);
// Line special 121: the glass of the line shatters.
void P_ShatterGlass(line_t* line);
