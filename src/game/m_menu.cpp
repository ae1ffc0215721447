#include "game/m_menu.h"

#include "Base/c_cmds.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"

void M_Init() {
  C_AddCmd("set", Cmd_set);
  C_AddCmd("get", Cmd_get);
  C_AddCmd("typeof", Cmd_typeof);
  C_AddCmd("defaults, setdefaults", Cmd_defaults);
  C_AddCmd("default, setdefault", Cmd_defaults);
  C_AddCmd("halt", Cmd_halt);
}

bool menuactive = false;

// Stand-ins until the menus are built.
bool M_Responder(const event_t&) { return false; }
void M_RunTic() {}
void M_DrawMenuLayer() {}
void M_StartControlPanel() {}
