// Players' bodies and movement.
#pragma once

#include "play/d_player.h"

// Spawns the body of the player whose start the map thing is (types 1..4);
// nil when that player is not in the game.
mobj_t* P_SpawnPlayer(const mapthing_t* mthing);
// One tic of a player in the game.
void P_PlayerThink(player_t* player);
