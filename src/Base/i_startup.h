// The start-up form's stand-in: while the engine initialises, its writer is
// the program's text output; every line goes into the output cache and to
// the terminal. The progress position is kept for whoever shows it.
#pragma once

#include <string>

void I_OpenStartUpConsole();
void I_CloseStartUpConsole();
bool I_StartUpConsoleOpen();
// The form's window; null (there is no separate window).
void* I_StartUpConsoleHandle();
void I_StartUpWriter(std::string_view text);
void I_StartUpProgress(int position);
int I_StartUpProgressPosition();
