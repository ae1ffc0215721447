// The console's links to the screens, the lump directory and the output.
#include "Base/c_con.h"
#include "Base/c_con_internal.h"
#include "Base/i_textsource.h"
#include "game/d_main.h"
#include "resources/i_video.h"
#include "resources/v_video.h"
#include "resources/w_utils.h"
#include "resources/w_wad.h"

void C_ConsoleScreenSize(int32_t& width, int32_t& height) {
  if (screens[2].data) {
    width = V_GetScreenWidth(2);
    height = V_GetScreenHeight(2);
  } else {
    width = requestedscreenwidth;
    height = requestedscreenheight;
  }
}

void C_RegisterLumpCommands() { W_InitUtilCommands(); }

void C_RunAutoExecLumps() {
  const char8 autoexec = stringtochar8("AUTOEXEC");
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (W_GetNameForNum(i) == autoexec) {
      TTextSource source(W_LumpSourceName(i));
      C_ExecuteText(W_TextLumpNum(i), true);
    }
}

// Windowed mode is screen mode 2.
void C_LeaveFullScreen() {
  if (I_GraphicsActive()) I_ChangeFullScreen(2);
}
