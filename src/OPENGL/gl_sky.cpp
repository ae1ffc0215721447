/*
 * Builds the sky dome as two display lists from one grid of points and replays them on request.
 * The grid is computed and compiled for the upper half, then mirrored in place and compiled again
 * for the lower one. Building needs a current GL context, and drawing binds the sky texture first
 * because the lists contain no bind.
 */
#include "OPENGL/gl_sky.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "OPENGL/gl_api.h"

GLuint glskydomeupper = 0, glskydomelower = 0;
void (*glh_BindSkyTexture)() = nullptr;

glskypoint_t glh_SkyDomePoint(double radius, int32_t ring, int32_t point) {
  const double a = M_PI / 32;
  const double sx = radius * std::cos(ring * a), sy = radius * std::sin(ring * a), sz = 0;
  const double c = std::cos(point * a), s = std::sin(point * a);
  glskypoint_t p;
  p.x = float(sx * c - sz * s);
  p.y = float(sy);
  p.z = float(sx * s + sz * c);
  p.s = float(-double(point) / 16.0);
  // The texture row runs from -0.01 at the horizon; past -1 it is reflected, so the zenith's -1.21
  // becomes -0.79 and the picture runs back instead of repeating.
  double t = -(double(p.y) / radius * 1.2 + 0.01);
  if (t < -1) t = -2 - t;
  p.t = float(t);
  return p;
}

namespace {

// One half: 16 bands of triangle strips, ring q + 1 before ring q; the
// colour fades towards the pole above (or below) radius / 1.8.
GLuint CompileHalf(const std::vector<glskypoint_t>& grid, double radius, bool lower) {
  const GLuint list = gl.GenLists(1);
  gl.NewList(list, GL_COMPILE);
  static const GLfloat white[4] = {1, 1, 1, 1};
  gl.Color4fv(white);
  const auto vertex = [&](const glskypoint_t& p) {
    const double y = p.y;
    // With y at radius / 1.8 the formula gives 1.6, which GL clamps to white; it reaches 0 near
    // 0.79 of the radius and stays black to the pole. Lower vertices keep the colour set before
    // them.
    if (!lower && y > radius / 1.8) {
      const float w = float(1 - 4.8 * (y - radius / 1.6) / y);
      gl.Color4f(w, w, w, 1);
    } else if (lower && y < -radius / 1.8) {
      const float w = float(1 + 4.8 * (-y - radius / 1.6) / y);
      gl.Color4f(w, w, w, 1);
    }
    const GLfloat tc[2] = {p.s, p.t};
    const GLfloat v[3] = {p.x, p.y, p.z};
    gl.TexCoord2fv(tc);
    gl.Vertex3fv(v);
  };
  for (int32_t q = 0; q < SKYDOMERINGS - 1; q++) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int32_t i = 0; i < SKYDOMEPOINTS; i++) {
      vertex(grid[size_t((q + 1) * SKYDOMEPOINTS + i)]);
      vertex(grid[size_t(q * SKYDOMEPOINTS + i)]);
    }
    gl.End();
  }
  gl.EndList();
  return list;
}

}  // namespace

void glh_BuildSkyDome(double radius) {
  std::vector<glskypoint_t> grid;
  grid.reserve(SKYDOMERINGS * SKYDOMEPOINTS);
  for (int32_t k = 0; k < SKYDOMERINGS; k++)
    for (int32_t i = 0; i < SKYDOMEPOINTS; i++) grid.push_back(glh_SkyDomePoint(radius, k, i));
  glskydomeupper = CompileHalf(grid, radius, false);
  // Mirroring about 0.5 puts the lower half's horizon ring at y = 1, so the halves overlap by one
  // unit. The texture coordinates stay as computed.
  for (glskypoint_t& p : grid) p.y = 1 - p.y;
  glskydomelower = CompileHalf(grid, radius, true);
}

void glh_DrawSkyDome(bool upper, bool lower) {
  if (glh_BindSkyTexture) glh_BindSkyTexture();
  if (upper) gl.CallList(glskydomeupper);
  if (lower) gl.CallList(glskydomelower);
}

void glh_FreeSkyDome() {
  if (gl.DeleteLists) {
    if (glskydomelower) gl.DeleteLists(glskydomelower, 1);
    if (glskydomeupper) gl.DeleteLists(glskydomeupper, 1);
  }
  glskydomelower = glskydomeupper = 0;
}
