// Players' bodies and one tic of a player: turning, thrust on the ground,
// in the air, flying and swimming, looking, jumping, crouching, the jet
// pack, the view height and bob, the dead player's view, power timers and
// breathing.
#pragma once

#include "play/d_player.h"

// The body is on its floor or on another object (the current player tic).
extern bool onground;

// Spawns the body of the player whose start the map thing is (types 1..4);
// nil when that player is not in the game.
mobj_t* P_SpawnPlayer(const mapthing_t* mthing);
// One tic of a player in the game.
void P_PlayerThink(player_t* player);
void P_MovePlayer(player_t* player);
void P_CalcHeight(player_t* player);
void P_DeathThink(player_t* player);
void P_PlayerBreath(player_t* player);
// Pushes the body along the angle by move (16.16 per unit of the factor).
void P_Thrust(player_t* player, angle_t angle, fixed_t move);
// The thrust factor of the body in a friction sector.
fixed_t P_GetMoveFactor(mobj_t* mo);
// The body turns toward the object over the next tics.
void P_PlayerFaceMobj(player_t* player, const mobj_t* target, int32_t tics);

// Forgets the breath sounds looked up by name (a new sound table).
void P_ResetBreathSounds();
