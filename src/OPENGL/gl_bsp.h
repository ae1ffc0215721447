// The BSP walk of the OpenGL scene: the level's subsectors front to back
// from the view point, the angle clipper deciding what may be skipped. It
// draws nothing: each visible subsector hands its floor and ceiling planes,
// its things and its segs to the scene's adders. Sectors whose walls have no
// lower or upper textures get the floor or ceiling of a neighbour where
// their own is missing. Main thread only.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "OPENGL/gl_planes.h"
#include "OPENGL/gl_sectorfields.h"
#include "play/p_level.h"

// The adders the walk hands its finds to: the wall list's, the flat
// list's and the sprite list's. Each program part that builds a list
// registers its adder; an adder left empty takes nothing.
struct glwalkadders_t {
  void (*AddWall)(seg_t* seg) = nullptr;
  void (*AddSectorFlats)(int32_t subsector, glvisplane_t* floorplane, glvisplane_t* ceilingplane) = nullptr;
  void (*AddSectorSprites)(sector_t* sector) = nullptr;
};
extern glwalkadders_t glwalkadders;

// Walk state, valid while the walk runs: the current front sector (the
// sector itself or the height-transfer copy), its planes (a visplane, a fill
// plane or nil) and the seg being added.
extern sector_t* glfrontsector;
extern glvisplane_t* glfloorplane;
extern glvisplane_t* glceilingplane;
extern seg_t* glcurline;
// The sector of the subsector the view point lies in, found when a walk
// starts (nil outside a walk, and when the tree leads nowhere from the view
// point).
extern sector_t* glviewsector;

// What the last walk found: subsectors entered and segs handed to the wall
// adder (counted from each R_RenderBSPNode of a whole tree).
struct glwalkstats_t {
  int32_t subsectors = 0, segs = 0;
};
extern glwalkstats_t glwalkstats;

// Forgets the level's "bad node" warning (the level set-up calls it).
void glh_ResetWalkWarnings();

// The walk's routines under the names the shared frame uses; the software
// renderer has its own.
namespace glbuild {

// From node bspnum down (a subsector number with bit 31). Children out of
// range and nodes reached a second time (a cycle or a shared child) end that
// branch, with one warning per level.
void R_RenderBSPNode(int32_t bspnum);
// Whether the box may be visible (the clipper decides).
bool R_CheckBBox(const fixed_t* box);
void R_Subsector(int32_t num);
void R_AddLine(seg_t* seg);
bool R_SegIsClosed(const seg_t* seg, sector_t* front, sector_t* back);

}  // namespace glbuild
