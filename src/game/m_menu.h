// The menu module. M_Init registers the settings commands; the menu entry
// points of the main loop are stand-ins until the menus are built.
#pragma once

#include "Base/d_event.h"

extern bool menuactive;

void M_Init();
bool M_Responder(const event_t& ev);
void M_RunTic();
void M_DrawMenuLayer();
void M_StartControlPanel();
