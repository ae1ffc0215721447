// GL units: the OpenGL renderer places a map point (x, y) at height z, all
// 16.16 fixed point, at GL coordinates (-x / 2^23, z / 2^23, y / 2^23): one
// GL unit is 128 map units, map x is mirrored, map height is GL's y.
#pragma once

#include "Base/m_fixed.h"

// 2^23: fixed-point map coordinates per GL unit.
inline constexpr float GLUNIT = 8388608.0f;
inline constexpr float GL_INVUNIT = 1.0f / GLUNIT;

struct glpoint_t {
  float x = 0, y = 0, z = 0;
};

inline float GL_UnitsX(fixed_t mapx) { return -float(mapx) * GL_INVUNIT; }
inline float GL_UnitsY(fixed_t mapz) { return float(mapz) * GL_INVUNIT; }
inline float GL_UnitsZ(fixed_t mapy) { return float(mapy) * GL_INVUNIT; }

// Map point (x, y) at height z to GL.
inline glpoint_t GL_MapToGL(fixed_t x, fixed_t y, fixed_t z) { return {GL_UnitsX(x), GL_UnitsY(z), GL_UnitsZ(y)}; }
// Map units given as floats (map units, not 16.16) to GL: divide by 128.
inline glpoint_t GL_MapUnitsToGL(float x, float y, float z) { return {-x / 128.0f, z / 128.0f, y / 128.0f}; }
