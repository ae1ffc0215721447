#include "play/p_user.h"

#include "Base/m_fixed.h"
#include "play/p_hooks.h"

player_t players[MAXPLAYERS];

namespace {
// Stand-in bodies, one per player.
mobj_t standinbodies[MAXPLAYERS];
}  // namespace

// Stand-in until the player code is built: the player gets a body at its
// start, facing the start's angle, with nothing else of a real body.
mobj_t* P_SpawnPlayer(const mapthing_t* mthing) {
  const int32_t n = mthing->type - 1;
  if (n < 0 || n >= MAXPLAYERS || !playeringame[n]) return nullptr;
  if (players[n].playerstate == PST_REBORN && playhooks.rebirthplayer) playhooks.rebirthplayer(n);
  mobj_t& mo = standinbodies[n];
  mo = mobj_t();
  mo.x = fixed_t(mthing->x) * FRACUNIT;
  mo.y = fixed_t(mthing->y) * FRACUNIT;
  mo.angle = angle_t(mthing->angle / 45) << 29;
  mo.spawnpoint = *mthing;
  mo.player = &players[n];
  players[n].mo = &mo;
  players[n].playerstate = PST_LIVE;
  if (n == consoleplayer) {
    if (playhooks.resetstatusbar) playhooks.resetstatusbar();
    if (playhooks.resethud) playhooks.resethud();
  }
  return &mo;
}

// Stand-in until the player code is built: a player's tic does nothing.
void P_PlayerThink(player_t*) {}
