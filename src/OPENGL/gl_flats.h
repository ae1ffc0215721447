// Floors and ceilings of the OpenGL scene. At level set-up every sector gets
// a list of convex polygons (loops) covering its area: from the GL-node
// subsectors when the level has GL nodes, else carved out of the BSP, each
// subsector's polygon cut by the partitions above it and by its own segs.
// The BSP walk adds a sector's visible floor and ceiling (and its 3D
// floor's surfaces) once a frame; the scene draws each record from the
// sector's loops, through a display list compiled at the first draw unless
// the flat is sloped or its texture scale changed. Main thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_scene.h"
#include "play/p_level.h"

struct glflatloop_t {
  GLenum mode = GL_TRIANGLE_FAN;
  int32_t count = 0;
  int32_t first = 0;  // index of the first vertex in the flat vertex buffers
};

struct sectorloops_t {
  std::vector<glflatloop_t> loops;
  int32_t list = 0;   // display list: 0 not built yet, -1 none
  float scale = 0;    // the texture scale the list was compiled with
};

// The flat vertex buffers (x, 0, z in GL units; s, t in 64-unit repeats),
// the scene's vertex and texture-coordinate arrays.
extern std::vector<float> glflatvertexes, glflattexcoords;
extern int32_t numglflatvertexes;

// Per level, one entry per sector (segrendered: per seg).
extern std::vector<sectorloops_t> sectorloops;
extern std::vector<uint8_t> sectorrendered, csectorrenderedflatex, fsectorrenderedflatex, sectorrenderedflatex2,
    segrendered;

// Level set-up: texture marks, the lines' loop bit, the loops.
void glh_PreprocessSectors();
void glh_MarkSectorTextures(sector_t* sector);
void glh_GrowFlatVertexes(int32_t n);
void glh_BuildSectorLoopsFromGLNodes();
void glh_CarveNode(int32_t node);
// Deletes the display lists of the sectors (before the next level).
void glh_DeleteSectorLists();

// A polygon point in 16.16 map units and a clip line (x, y, dx, dy); a point
// is kept when it lies on the right of the line or on it.
struct glcarvepoint_t {
  int32_t x = 0, y = 0;
  bool operator==(const glcarvepoint_t&) const = default;
};
struct glcarveline_t {
  int32_t x = 0, y = 0, dx = 0, dy = 0;
};
// Clips the polygon by every line in turn; the polygon grows as it needs.
void glh_FlatEdgeClipper(std::vector<glcarvepoint_t>& points, const std::vector<glcarveline_t>& lines);

// The BSP walk's adder: the subsector's floor and ceiling planes (either
// may be nil) and its sector's 3D floor.
void glh_AddSectorFlats(int32_t subsector, glvisplane_t* floorplane, glvisplane_t* ceilingplane);
// Heights and origins in 16.16, the angle in 2^32 units.
void glh_AddSectorFlat(int32_t sector, int32_t picture, fixed_t height, bool ceiling, uint8_t ripple, angle_t angle,
                       fixed_t originx, fixed_t originy);
void glh_Add3DFloorFlat(int32_t sector, int32_t picture, fixed_t height, uint8_t ripple, int32_t lightlevel,
                        angle_t angle, fixed_t originx, fixed_t originy, bool fog);
void glh_DrawFlat(glflat_t* flat);

// Heights of a sector's floor and ceiling at GL point (x, z), in GL units:
// the slope plane where sloped, else the flat height.
float glh_FloorPlaneHeight(const sector_t* sector, float x, float z);
float glh_CeilingPlaneHeight(const sector_t* sector, float x, float z);
float glh_FloorHeightAt(const sector_t* sector, float x, float z);
float glh_CeilingHeightAt(const sector_t* sector, float x, float z);

// Points the scene's vertex arrays at the flat vertex buffers.
void glh_PointFlatArrays();
