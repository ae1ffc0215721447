#include "OPENGL/gl_view.h"

#include <cmath>

double glh_widescreenfactor = 1.0;

glviewsize_t glh_ViewSize(int32_t blocks, int32_t screenwidth, int32_t screenheight) {
  if (blocks > 10) return {screenwidth, screenheight};
  if (blocks == 10) return {screenwidth, int32_t(std::trunc(double(screenheight) * 169.0 / 200.0))};
  return {(screenwidth * blocks / 10) & ~7, (int32_t(std::trunc(double(screenheight) * 169.0 / 2000.0)) * blocks) & ~7};
}
