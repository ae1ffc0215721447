// What the console's files share among themselves.
#pragma once

#include <cstdint>

void C_RegisterBuiltInCommands();
void C_FreeRunningFiles();
// "cls": empties the visible line slots and resets the input line.
void C_ClearVisibleLines();

// Links to the modules around the console (c_con_links.cpp).
// The size of the screen the console draws into (screen 2).
void C_ConsoleScreenSize(int32_t& width, int32_t& height);
// W_InitUtilCommands, once the lump directory is part of the program.
void C_RegisterLumpCommands();
// C_ExecuteText of every AUTOEXEC lump, in directory order, as game data.
void C_RunAutoExecLumps();
