#include "game/zorv_screens.h"

#include "Base/i_system.h"
#include "game/d_loop.h"
#include "game/g_game.h"

// Stand-ins until the game's own screens are built. The briefing goes
// straight to the level and the intermission ends at once, as they do when
// a map has no pictures for them.
void ZORV_StartBriefing() { gamestate = gs_level; }
void ZORV_BriefingTicker() {}
void ZORV_BriefingDrawer() {}
bool ZORV_BriefingResponder(const event_t&) { return false; }

void ZORV_StartIntermission(const levelstats_t&) { G_FinishIntermission(); }
void ZORV_IntermissionTicker() {}
void ZORV_IntermissionDrawer() {}
bool ZORV_IntermissionResponder(const event_t&) { return false; }

void ZORV_StartFinale() {
  gameaction = ga_nothing;
  gamestate = gs_finale;
}
void ZORV_FinaleTicker() {}
void ZORV_FinaleDrawer() {}
bool ZORV_FinaleResponder(const event_t&) { return false; }

// The intro with none of its animations: the title loop starts at once.
void ZORV_StartIntro() {
  gameaction = ga_nothing;
  D_RestartTitleLoop();
}
void ZORV_IntroTicker() {}
void ZORV_IntroDrawer() {}
bool ZORV_IntroResponder(const event_t&) { return false; }

void E_Init() {}
// The end screen shows nothing yet, but ends the program after its 350 tics.
void E_Ticker() {
  static int32_t tics = 0;
  if (gamestate != gs_endscreen) {
    tics = 0;
    return;
  }
  if (++tics >= 350) I_Destroy(0);
}
void E_DrawEndScreen() {}
bool E_Responder(const event_t&) { return false; }
