// The underwater effect of the OpenGL program: while the displayed player
// is in an underwater sector, the rendered frame is copied into a texture
// and drawn back over the view window through a 16 x 16 grid of quads whose
// texture coordinates wave with sines and cosines, tinted blue. At start-up
// it also finds the custom colormap "WATERMAP", which the view uses under
// water.
#pragma once

#include <cstdint>

struct player_t;

// The custom colormap of views under water (-1 until started).
extern int32_t underwatercolormap;
// The effect texture and the screen-sized buffer behind it: W and H are the
// smallest powers of two not below the screen size.
extern uint32_t underwatertexture;
extern int32_t underwaterbufferwidth, underwaterbufferheight;

// The 17 x 17 texture coordinates of the grid (i across, j down) for an
// underwater counter, a strength in hundredths of the view, the view window
// (size and top left corner) and the screen size. False when nothing is
// drawn (counter 0 or an empty view).
struct glunderwatergrid_t {
  float s[17][17];
  float t[17][17];
};
bool glh_UnderwaterGrid(int32_t counter, int32_t strengthpct, int32_t viewwidth, int32_t viewheight, int32_t viewx,
                        int32_t viewy, int32_t screenwidth, int32_t screenheight, glunderwatergrid_t& grid);

namespace glbuild {

// Finds "WATERMAP" (fatal when there is none) and makes the texture and
// the buffer for the screen size.
void R_InitUnderwater();

}  // namespace glbuild

void glh_ShutDownUnderwater();
// Draws the effect for the player (nothing while its counter is 0), in the
// full-screen 2D projection after the 3D scene.
void glh_DrawUnderwater(const player_t* player);
// Registers the effect with the renderer's start-up and frame.
void GL_RegisterUnderwater();
