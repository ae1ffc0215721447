// Walls and flats cut at the eye plane before they are drawn.
//
// The driver fogs each vertex by its distance in front of the eye and
// interpolates that value over the polygon when it cuts the polygon at the
// near plane. A vertex behind the eye has no distance in front of it (the
// driver takes the absolute value of its eye z), so a floor, a ceiling or a
// wall that reaches behind the player came out fogged near the player as if
// it lay about a hundred units farther off. The scene therefore cuts such a
// polygon itself, half-way between the eye and the near plane: every vertex
// the driver gets lies in front of the eye, its fog follows the true depth
// at every point, and what the near plane removes is the same as before.
// Polygons wholly in front of the cut are drawn as they stand.
// Main thread only.
#pragma once

#include <cstdint>

struct glcamera_t;

// A vertex with its texture coordinate.
struct gleyevertex_t {
  float s = 0, t = 0, x = 0, y = 0, z = 0;
};

// Sets the frame's eye plane from the camera (GL units and degrees, turned
// as the scene's modelview turns it) and the near distance of its
// projection.
void glh_SetEyePlane(const glcamera_t& camera, double nearclip);

// Forgets the plane at the frame's end: outside a frame every point counts
// as in front of the eye, and nothing is cut.
void glh_ClearEyePlane();

// The distance of a point in front of the eye, along the view direction.
float glh_EyeDepth(float x, float y, float z);

// True when the point lies in front of the cut.
bool glh_BeforeEyeCut(float x, float y, float z);

// Draws a convex polygon as a triangle fan, cut at the eye plane when it
// reaches behind it; lift is added to each y for the depth (a flat drawn
// raised to its height by the modelview). Cut, a fan of more than
// MAXEYEFAN vertices is drawn as several.
inline constexpr int32_t MAXEYEFAN = 64;
void glh_DrawEyeFan(const gleyevertex_t* v, int32_t n, float lift = 0);

// Draws a triangle strip; when it reaches behind the eye plane, each of its
// triangles is cut and the pieces are drawn as triangles.
void glh_DrawEyeStrip(const gleyevertex_t* v, int32_t n, float lift = 0);
