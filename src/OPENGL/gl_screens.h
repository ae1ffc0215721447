// The OpenGL program's variants of the shared screens (menus, heads-up text,
// automap and the small screen routines), registered with the shared
// modules before the engine starts.
#pragma once

void GL_RegisterScreens();
// What the frame display and the 2D layer take from the screens and the
// texture manager: the cross-fade wipe with its read-back, the end screen's
// picture, the rows drawn by the heads-up display and the script overlay,
// the thumbnail's read-back, the automap's marks, and the flats and
// pictures of the 2D layer. Unregister takes them back (tests).
void GL_RegisterDisplayHooks();
void GL_UnregisterDisplayHooks();
