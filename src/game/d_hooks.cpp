/*
 * Fills one table of engine callbacks for the system layer, then installs the remaining hooks one
 * subsystem at a time.
 */
#include "game/d_main.h"

#include "Base/c_con.h"
#include "Base/i_system.h"
#include "Base/m_misc.h"
#include "game/g_game.h"
#include "game/zorv_dialog.h"
#include "play/d_player.h"
#include "resources/i_video.h"
#include "resources/v_screenlinks.h"
#include "sound/zorv_xmisongs.h"

namespace {

std::string MainWindowTitle() { return D_GetVersionText() + " - " + D_GetBuildText(); }

void ShutDownGraphics() {
  // Tested at call time, so a routine set after registration still runs and an unset one is
  // skipped.
  if (videooutput.shutdowngraphics) videooutput.shutdowngraphics();
}

}  // namespace

void D_InstallSystemHooks() {
  enginehooks_t engine;
  engine.main = D_HektMain;
  engine.shutdown = D_ShutDown;
  engine.shutdowngraphics = ShutDownGraphics;
  engine.title = MainWindowTitle;
  I_SetEngineHooks(engine);
  V_InstallScreenLinks();
  C_SetScreenShotHook(G_ScreenShot);
  // Reads consoleplayer when a message arrives, not at registration.
  m_screenshotmessage = [](const char* text) { SetPlayerMessage(players[consoleplayer], text); };
  G_InstallPlayHooks();
  ZORV_InstallDialogAction();
  ZORV_InstallXmiSongReader();
}
