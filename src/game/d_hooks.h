// The routines of the game and the resources that the core calls: the core
// includes nothing above itself, so the program's entry registers them here
// before the engine starts.
#pragma once

// Registers the engine's start routine and shut-down, the video output's
// shut-down, the main window's title and the console's screenshot command.
void D_InstallSystemHooks();
