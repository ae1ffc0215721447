#include "play/p_user.h"

player_t players[MAXPLAYERS];

// Stand-ins until the player movement module is built: no body is spawned,
// so player starts are only stored, and a player's tic does nothing.
mobj_t* P_SpawnPlayer(const mapthing_t*) { return nullptr; }
void P_PlayerThink(player_t*) {}
