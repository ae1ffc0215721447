// The automap. Stand-ins until the automap is built.
#pragma once

#include <cstdint>

#include "Base/d_event.h"

// 0 off, 1 full screen, 2 overlay.
extern int32_t automapstate;
// What the map reveals: 0 what the player has seen, 1 all lines, 2 also things.
extern int32_t am_reveal;

bool AM_Responder(const event_t& ev);
void AM_Ticker();
void AM_Drawer();
void AM_Close();
