// The console's links to the screens, the lump directory and the output.
#include "Base/c_con.h"
#include "Base/c_con_internal.h"
#include "game/d_main.h"
#include "resources/w_utils.h"
#include "resources/w_wad.h"

void C_ConsoleScreenSize(int32_t& width, int32_t& height) {
  width = requestedscreenwidth;
  height = requestedscreenheight;
}

void C_RegisterLumpCommands() { W_InitUtilCommands(); }

void C_RunAutoExecLumps() {
  const char8 autoexec = stringtochar8("AUTOEXEC");
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (W_GetNameForNum(i) == autoexec) C_ExecuteText(W_TextLumpNum(i), true);
}

void C_LeaveFullScreen() {}
