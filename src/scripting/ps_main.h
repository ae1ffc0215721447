// The script manager's entry points that the game flow calls. Stand-ins
// until the script manager is built.
#pragma once

// Clears the map variables, the overlay and the map's script events.
void PS_NewMap();
// Clears the world and map variables.
void PS_NewGame();
// Draws the script overlay over the frame.
void OverlayDraw();
