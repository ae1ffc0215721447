// Status bar logic and cheats. Stand-ins until the status bar is built.
#pragma once

#include "Base/d_event.h"

bool ST_Responder(const event_t& ev);
void ST_Ticker();
void ST_UpdatePalette();
// The game's own status display over the view.
void ZORV_HudDrawer();
