// The OpenGL program's variants of the shared screens (menus, heads-up text,
// automap and the small screen routines), registered with the shared
// modules before the engine starts.
#pragma once

void GL_RegisterScreens();
