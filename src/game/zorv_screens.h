// The game's own screens: briefing, intermission, finale, intro and the end
// text screen. Stand-ins until those screens are
// built: the briefing and the intermission are skipped at once, the others
// show nothing.
#pragma once

#include "Base/d_event.h"

struct levelstats_t;

void ZORV_StartBriefing();
void ZORV_BriefingTicker();
void ZORV_BriefingDrawer();
bool ZORV_BriefingResponder(const event_t& ev);

void ZORV_StartIntermission(const levelstats_t& stats);
void ZORV_IntermissionTicker();
void ZORV_IntermissionDrawer();
bool ZORV_IntermissionResponder(const event_t& ev);

void ZORV_StartFinale();
void ZORV_FinaleTicker();
void ZORV_FinaleDrawer();
bool ZORV_FinaleResponder(const event_t& ev);

void ZORV_StartIntro();
void ZORV_IntroTicker();
void ZORV_IntroDrawer();
bool ZORV_IntroResponder(const event_t& ev);

void E_Init();
void E_Ticker();
void E_DrawEndScreen();
bool E_Responder(const event_t& ev);
