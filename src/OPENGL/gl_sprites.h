// Things in the OpenGL scene: the sprite projection of this program (the
// shared visibility rules, then a small projected record instead of screen
// columns), the sprite records of the scene's list, their billboards with
// the render styles, halos and the lightmap, and the weapon overlays over
// the view. Polygon models and voxel models of a thing's state are drawn
// through the paths that their modules register here. Main thread only.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct gltexture_t;
struct glsprite_t;
struct mobj_t;
struct psprite_t;
struct sector_t;

// One projected thing of the frame; records live in zone blocks of the
// level tag and serve every later frame of the level.
struct glvissprite_t {
  fixed_t scale = 0;
  int32_t lump = 0;  // counted from firstspritelump
  int32_t thingflags = 0;
  int32_t extraflags = 0;
  mobj_t* thing = nullptr;
  uint8_t flip = 0;
  fixed_t spritescale = FRACUNIT;
  uint8_t fog = 0;
};

// The frame's view constants the projection works with (the frame set-up
// fills them once a frame, before the walk).
struct glspriteview_t {
  fixed_t projection = 0;
  int32_t centerx = 0, centery = 0;
  fixed_t centerxfrac = 0;
  fixed_t viewcos = 0, viewsin = 0;
  // The look up or down that switches culling off at 35 (0 without it).
  int32_t lookdir = 0;
  fixed_t weaponxscale = 0, weaponyscale = 0;
  // The weapon overlays draw only in the straight view.
  uint32_t viewangleoffset = 0;
};
extern glspriteview_t glspriteview;

// What the sprite code takes of the texture manager: a sprite or weapon
// lump's texture record (made on first use, the patch released), its
// measures, and the bind of a colour variant. Left empty, nothing is added.
struct glpatchinfo_t {
  int32_t usedwidth = 0, usedheight = 0;    // texels of the picture
  int32_t texwidth = 1, texheight = 1;      // the power-of-two texture
  int32_t leftoffset = 0, topoffset = 0;    // the patch's offsets
  int32_t realwidth = 0, realheight = 0;    // the patch's size
};
struct glspritetextures_t {
  gltexture_t* (*SetupLumpPatch)(int32_t lump, bool releasepatch) = nullptr;
  bool (*PatchInfo)(const gltexture_t* texture, glpatchinfo_t& info) = nullptr;
  void (*BindPatch)(gltexture_t* texture, int32_t variant) = nullptr;
};
extern glspritetextures_t glspritetextures;

// The model and voxel paths of a sprite: false when nothing was drawn, and
// then the billboard is drawn. Left empty, such things draw as billboards.
struct glspritepaths_t {
  bool (*DrawModels)(glsprite_t* sprite) = nullptr;
  bool (*DrawVoxels)(glsprite_t* sprite) = nullptr;
};
extern glspritepaths_t glspritepaths;

// Sprite flags of glsprite_t.
enum : int32_t {
  GLSPR_SHADOW = 1,
  GLSPR_TRANSLUCENT = 2,
  GLSPR_LIFTED = 4,
  GLSPR_WHITEHALO = 8,
  GLSPR_REDHALO = 0x10,
  GLSPR_GREENHALO = 0x20,
  GLSPR_BLUEHALO = 0x40,
  GLSPR_YELLOWHALO = 0x80,
  GLSPR_ADDITIVE = 0x100,
  GLSPR_SUBTRACTIVE = 0x200,
  GLSPR_STYLES = GLSPR_SHADOW | GLSPR_TRANSLUCENT | GLSPR_ADDITIVE | GLSPR_SUBTRACTIVE,
};

// The scene's sprite record for a projected thing, its lights and shadow.
void glh_AddSprite(const glvissprite_t* vis);
// One sprite of the list: its models, its voxels or its billboard.
void glh_DrawSprite(glsprite_t* sp);
// The pieces the model and voxel paths share with the billboard: the
// lightmap's texture matrix for the sprite's place (push and pop), the halo
// at the sprite's corners, the render style before drawing and its undoing
// after (returns whether a style was set).
void glh_PushSpriteLightmap(const glsprite_t* sp);
void glh_PopSpriteLightmap();
void glh_DrawHalo(const glsprite_t* sp);
bool glh_SetSpriteStyle(const glsprite_t* sp);
void glh_RestoreSpriteStyle(const glsprite_t* sp);

// The angle a voxel model is drawn at: the definition's angle offset in
// degrees and its spin in degrees a second (either sign) at level time t
// (tics, with the interpolation fraction). The spin is reduced to a turn in
// double precision first, so that a long level or a negative speed never
// leaves the range of the conversion; a negative speed turns the other way.
uint32_t glh_VoxelAngle(int32_t angleoffset, int32_t spinspeed, double t);

// One weapon overlay in the 2D mode after the scene.
struct glweaponplacement_t {
  int32_t x1 = 0, x2 = 0;  // view columns
  fixed_t scale = 0;       // vertical weapon scale
  fixed_t texturemid = 0;
  mobj_t* mo = nullptr;
};
void glh_DrawWeapon(int32_t lump, const glweaponplacement_t& placement, int32_t lightlevel);

// The sprite routines of this program under their shared names.
namespace glbuild {

void R_InitSprites(const int32_t* namelist);
void R_ShutDownSprites();
// A new frame: no records handed out, a new projection mark.
void R_ClearSprites();
glvissprite_t* R_AllocVisSprite();
// Every thing of a sector not yet visited in this frame.
void R_AddSectorSprites(sector_t* sector);
void R_ProjectSprite(mobj_t* thing);
// A thing near the view whose state has models or voxels.
bool R_ProjectNearbyThing(mobj_t* thing);
// Every thing within 384 units of the view point (by the blockmap) whose
// state has models or voxels: such things reach beyond their own sector.
void R_AddNearbyVoxelThings();
void R_DrawWeaponSprite(const psprite_t& overlay);
// The view player's overlays (weapon, then flash).
void R_DrawPlayerSprites();
// A new level: the records of the last one are gone with its zone blocks.
void R_ResetVisSprites();

}  // namespace glbuild

// The number of records handed out this frame and the highest count
// reached (tests).
int32_t glh_NumVisSprites();
int32_t glh_MaxVisSpriteAllocated();

// Registers the sprite, light and sky parts with the scene, the walk and
// the renderer's start-up.
void GL_RegisterSceneThings();
// Its part for the renderer's shut-down alone.
void GL_RegisterSceneThingsShutDown();
// Its part for the light-boost table: built by the renderer's data, its
// command registered by the renderer's start-up.
void GL_RegisterLightBoost();
