// The briefing: full-screen pictures shown before a map of episode 1
// starts (A<map><nn>, nn 00 to 99), one key press a picture; a held key
// pages on after 35 tics, then every 4. When they are done the level runs.
#pragma once

#include <cstdint>

#include "Base/d_event.h"

void ZORV_InitBriefing();
void ZORV_ShutDownBriefing();
void ZORV_StartBriefing();
bool ZORV_BriefingResponder(const event_t& ev);
void ZORV_BriefingTicker();
void ZORV_BriefingDrawer();
void ZORV_NextBriefingPicture();
// The pictures still to show (the first is on the screen).
int32_t ZORV_BriefingPictureCount();
