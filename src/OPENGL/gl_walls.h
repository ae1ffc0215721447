// Walls of the OpenGL scene. For every seg the BSP walk finds visible, the
// wall adder cuts the seg's line into pieces (upper, middle, lower, the sides
// of 3D floors, flood fills where a step has no texture, and sky), each with
// its heights, texture coordinates, light, alpha and fog, and appends them
// to the scene's wall list; the scene draws each piece in the first
// (opaque) or second (blended) wall pass. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "OPENGL/gl_scene.h"
#include "play/p_level.h"

// The GL vertices of every seg of the level, by seg number.
extern std::vector<glseg_t> glwallsegs;

// Level set-up of walls and flats: the sectors' loops and marks, the seg
// vertices. After every level load.
void glh_PreprocessWallsAndFlats();
void glh_BuildWallSegs();

void glh_AddWall(seg_t* seg);
void glh_DrawWall(glwall_t* wall, bool secondpass);

// Hands the walls' and flats' adders to the BSP walk and their drawers and
// vertex arrays to the scene.
void glh_RegisterWallsAndFlats();
