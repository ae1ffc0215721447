// The OpenGL program's side of the texture and flat animations: the
// picture each texture and flat number is drawn as. Play's animation steps
// set these through the renderer table (play/p_rendererhooks.h); the program
// registers its entries at start-up, before play's start-up reads the
// animation lumps. Numbers are those of the program's texture and flat
// tables (gl_data.h) once they are read, else of play's default name tables.
#pragma once

#include <cstdint>

// Registers the animation entries with play.
void GL_RegisterPlayHooks();
// The picture a texture or flat number is drawn as: the number itself until
// an animation shows another.
int32_t GL_TextureTranslation(int32_t texture);
int32_t GL_FlatTranslation(int32_t flat);
// Every number drawn as itself again (tests).
void GL_ResetTranslations();
