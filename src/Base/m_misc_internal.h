#pragma once

// The console player's message after a screenshot (the heads-up display
// shows it once players exist).
void M_ScreenShotMessage(const char* text);
