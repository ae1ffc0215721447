// Players' bodies: spawning at a start and one tic of a player.
#pragma once

#include "play/d_player.h"
#include "play/d_think.h"

// The player's body at its start, or nil.
mobj_t* P_SpawnPlayer(const mapthing_t* mthing);
// One tic of a player in the game.
void P_PlayerThink(player_t* player);
