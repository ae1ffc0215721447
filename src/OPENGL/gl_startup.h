// Where the OpenGL program's start-up differs from the shared one: no
// hall-of-mirrors command, none of the software renderer's display switches,
// gl_fullscreen and gl_screenwidth x gl_screenheight set by the display
// switches, and its own D_AddFile, which also adds the GL-node file (".GWA")
// of every WAD file, building it with the node builder when it is missing.
#pragma once

#include <string>

void GL_RegisterStartup();
// The OpenGL program's D_AddFile.
void GL_AddFile(const std::string& name);
