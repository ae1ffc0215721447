#include "play/d_player.h"

player_t players[MAXPLAYERS];
