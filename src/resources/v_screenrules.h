// What the screen routines do differently for a program whose screen 0 is
// not the software program's frame (the OpenGL program's 2D screen).
#pragma once

#include <cstdint>

// A 32-bit screen 0 whose alpha byte says how each pixel covers what lies
// behind it (the OpenGL program's 2D screen over its 3D scene: 255 opaque,
// 128 half-transparent, 0 transparent). Off (the software program's frame,
// whose alpha byte nothing reads), the routines write the colours alone.
// On: translucent pictures and shaded pixels get alpha 128, blended copies
// 255 minus the integer part of the factor (a factor of exactly 1.0 then
// draws too), the 4:3 band's bars are opaque; translucent pictures drawn on
// the 8-bit screens are opaque.
extern bool v_alphascreen;
// The size of screens 0 to 2 (null: soft_screenwidth x soft_screenheight);
// the OpenGL program's 2D screen has a size of its own.
extern void (*v_screensizehook)(int32_t& width, int32_t& height);
