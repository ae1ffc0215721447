// The menu module's start-up: M_Init registers the settings commands.
#pragma once

void M_Init();

// True while a menu is open.
extern bool menuactive;
