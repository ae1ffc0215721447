// Tic commands from input: the game responder turns events into held keys,
// buttons and movement; the builder turns that state, once per tic, into
// the console player's command.
#pragma once

#include <cstdint>

#include "Base/d_event.h"
#include "play/d_ticcmd.h"

// The move speeds (walk, run); -turbo scales them at start-up.
extern int32_t forwardmove[2];
extern int32_t sidemove[2];
extern const int32_t angleturn[3];  // walk, run, slow start
constexpr int32_t SLOWTURNTICS = 6;

// Scales the four move speeds by a percentage (integer division).
void G_SetTurboScale(int32_t percent);
// The largest forward or side move of a command: the run forward speed.
int32_t G_MaxMove();

bool G_HandleEvent(const event_t& ev);
void G_BuildTicCommand(ticcmd_t& cmd);
// Forgets the held times, the double-click detectors and the jump and
// crouch states (a new run; tests).
void G_ResetTicBuilder();
