// View moves of the frame set-up: the teleport zoom, which pulls the view
// back along the player's facing for a few tics after a teleport, and the
// chase camera behind and above the player's thing.
#pragma once

struct player_t;

// Applied first, then the chase camera; both move viewx, viewy (and the
// camera viewz) after the view point was taken from the player.
void R_TeleportZoomOffset(player_t* player);
// fillwindow: when the camera had to be pulled in, the view window starts
// black (the OpenGL program only moves the view point).
void R_ChaseCamera(bool fillwindow = true);
