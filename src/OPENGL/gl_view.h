// The view of the OpenGL program: the view window from `screenblocks`, the
// values the scene and the clipper read from it, and the frame of the 3D
// view. The view point itself (viewx, viewy, viewz, viewangle, viewplayer)
// is the shared frame state.
#pragma once

#include <cstdint>

// The widescreen factor the view-size set-up stored (1 until it runs).
extern double glh_widescreenfactor;

// The view window's size for a `screenblocks` value on a screen of the
// given size: above 10 the whole screen, 10 the whole width above the status
// bar (169/200 of the height), below 10 that much of it, in multiples of 8.
struct glviewsize_t {
  int32_t width, height;
  bool operator==(const glviewsize_t&) const = default;
};
glviewsize_t glh_ViewSize(int32_t blocks, int32_t screenwidth, int32_t screenheight);
