// View moves of the frame set-up: the teleport zoom, which pulls the view
// back along the player's facing for a few tics after a teleport, and the
// chase camera behind and above the player's thing.
#pragma once

struct player_t;

// Applied first, then the chase camera; both move viewx, viewy (and the
// camera viewz) after the view point was taken from the player.
void R_TeleportZoomOffset(player_t* player);
void R_ChaseCamera();
