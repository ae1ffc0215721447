#include "play/p_setup.h"

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"

std::string P_GetMapName(int32_t episode, int32_t map) { return FormatText("E%dM%d", episode, map); }

namespace {
// Stand-in bodies, one per player, until map things are spawned.
mobj_t standinbodies[MAXPLAYERS];
}  // namespace

// Stand-in until the level set-up is built: it announces the map, starts
// the level clock and, when the map's marker lump exists, gives every player
// in the game a body at the origin.
void P_SetupLevel(int32_t episode, int32_t map) {
  const std::string name = P_GetMapName(episode, map);
  PrintText("\r\n-------------\r\n");
  PrintText(FormatText("Loading %s\r\n", name));
  leveltime = 0;
  const bool found = W_CheckNumForName(name) >= 0;
  for (int i = 0; i < MAXPLAYERS; i++) {
    players[i].killcount = players[i].itemcount = players[i].secretcount = 0;
    players[i].mo = nullptr;
    if (!playeringame[i] || !found) continue;
    standinbodies[i] = mobj_t();
    standinbodies[i].player = &players[i];
    players[i].mo = &standinbodies[i];
    players[i].playerstate = PST_LIVE;
  }
}
