// View moves of the frame set-up: the teleport zoom, which pulls the view
// back along the player's facing for a few tics after a teleport, and the
// chase camera behind and above the player's thing (both shared with the
// OpenGL program, r_viewpoint.h).
#pragma once

#include "renderer/r_viewpoint.h"

// The chase camera; fillwindow: when the camera had to be pulled in, the
// view window starts black.
void R_ChaseCamera(bool fillwindow = true);
