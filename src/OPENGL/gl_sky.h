// The sky dome: an upper and a lower half around the camera, each compiled
// once into a display list, textured with the level's sky texture; the
// scene decides each frame which halves to draw. Main thread only.
#pragma once

#include <GL/gl.h>

// Grid of the dome: 17 rings of 65 points, ring 0 on the horizon and ring
// 16 at the zenith; points 0 and 64 of a ring coincide.
constexpr int32_t SKYDOMERINGS = 17;
constexpr int32_t SKYDOMEPOINTS = 65;
struct glskypoint_t {
  float x, y, z;
  float s, t;
};
// The point (ring k, point i) of a dome of radius R, before the lower
// half's mirroring.
glskypoint_t glh_SkyDomePoint(double radius, int32_t ring, int32_t point);

// The lists' names (0 before they are built).
extern GLuint glskydomeupper, glskydomelower;

// Binds the sky texture (the texture manager: the current sky texture as a
// wall texture without mipmaps, the manager's bound texture forgotten
// first); the dome draws untextured while it is left empty.
extern void (*glh_BindSkyTexture)();

void glh_BuildSkyDome(double radius);
void glh_DrawSkyDome(bool upper, bool lower);
void glh_FreeSkyDome();
