// Heads-up text: messages, chat and the frame-rate display. Stand-ins until
// the heads-up module is built: the entry points the main loop and the game
// state machine call, doing nothing.
#pragma once

#include <string>

#include "Base/d_event.h"

// The players' names in the heads-up messages.
extern std::string player_names[4];

bool HU_HandleEvent(const event_t& ev);
void HU_Ticker();
void HU_Erase();
void HU_Drawer();
void HU_RecordFrameTime();
// The next character of the chat line to send, 0 when none.
char HU_PopChatChar();
