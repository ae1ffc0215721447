// The scene of the OpenGL program: one level view a frame. The scene's
// start sets the viewport, the projection and the camera and empties the
// draw lists; the BSP walk and the sprite projection append walls, flats and
// sprites to them, each append also recording a draw group; the scene then
// draws the lists in their passes, walking the groups from the last one
// added (the farthest) to the first; the scene's end returns to the 2D layer.
// Main thread only.
#pragma once

#include <cstdint>

#include "OPENGL/gl_units.h"
#include "play/p_level.h"

struct gltexture_t;
struct mobj_t;
class TKNumberList;
class T2DNumberList;

// The GL vertices of a seg: map x mirrored, 128 map units a GL unit.
struct glseg_t {
  float x1 = 0, x2 = 0, z1 = 0, z2 = 0;
  sector_t* frontsector = nullptr;
  sector_t* backsector = nullptr;
};

// One wall piece (the walls build them).
struct glwall_t {
  const glseg_t* glseg = nullptr;
  float ytop = 0, ybottom = 0;
  float midheight = 0;
  float ul = 0, ur = 0;
  float vt = 0, vb = 0;
  float light = 0, lightbelow = 0;
  bool fog = false, fogbelow = false;
  bool has3dfloor = false;
  float alpha = 1;
  float skyyoffset = 0, skyxoffset = 0;
  gltexture_t* texture = nullptr;
  uint8_t kind = 0;  // 1 upper .. 7 lower flood fill, 8 sky
  bool blend = false;
};

// One floor or ceiling of a sector (the flats build them).
struct glflat_t {
  int32_t sector = 0;
  float light = 0;
  float height = 0;
  float angle = 0, anglex = 0, angley = 0;
  uint8_t hasangle = 0;
  gltexture_t* texture = nullptr;
  float xoffs = 0, yoffs = 0;
  uint8_t hasoffset = 0;
  uint8_t ripple = 0;
  uint8_t fog = 0;
  uint8_t ceiling = 0;
};

// One thing to draw (the sprite code builds them). The scene marks a
// sprite drawn with its own flag: a thing whose scale key happens to be the
// largest value is still drawn.
struct glsprite_t {
  int32_t colorvariant = 11;
  float x = 0, y = 0, z = 0;
  float vt = 0, vb = 0;
  float ul = 0, ur = 0;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float light = 0;
  int32_t scale = 0;  // larger is nearer
  gltexture_t* texture = nullptr;
  int32_t flags = 0;
  float alpha = 1;
  T2DNumberList* lights = nullptr;
  TKNumberList* models = nullptr;
  TKNumberList* voxels = nullptr;
  mobj_t* mo = nullptr;
  int32_t dist = 0;
  bool drawn = false;
};

enum : uint8_t { GDG_NONE = 0, GDG_WALLS = 1, GDG_FLATS = 2, GDG_SPRITES = 3 };

// A run of consecutive items of one kind appended in one frame.
struct gldrawgroup_t {
  uint8_t kind = GDG_NONE;
  int32_t count = 0;
  int32_t first = 0;
  uint8_t marker = 0;
};

// The draw lists: records in zone blocks of the level tag, growing by a
// fixed step; for the groups the count is the index of the current group.
template <typename T>
struct gldrawlist_t {
  T* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern gldrawlist_t<glwall_t> glwalls;
extern gldrawlist_t<glflat_t> glflats;
extern gldrawlist_t<glsprite_t> glsprites;
extern gldrawlist_t<gldrawgroup_t> gldrawgroups;

// The frame marker, advanced (wrapping) by every scene start.
extern uint8_t glframemarker;
// A sky wall was added this frame.
extern bool glskyseen;
// Red, green, blue, alpha of the screen tint; the last palette number.
extern float glscreentint[4];
extern int32_t gllastpalette;

// A new record at the end of a list (its index is count - 1 afterwards),
// the list growing when full.
glwall_t* glh_NewWall();
glflat_t* glh_NewFlat();
glsprite_t* glh_NewSprite();
// Records the item just appended at index of its list in the groups.
void glh_AddDrawGroup(uint8_t kind, int32_t index);
// Empties every list (pointers, counts, capacities), as a new level needs.
void glh_ResetDrawLists();

// What the level's preparation and the freeing of its textures call of
// the parts of the program that own them; each is passed over while empty.
struct glscenelevelhooks_t {
  void (*SetSkyTexture)(int32_t texture) = nullptr;
  void (*PrecacheLevelTextures)() = nullptr;
  // The sectors' flats and the seg vertices of the walls.
  void (*PreprocessSectors)() = nullptr;
  void (*DeleteRecordTextures)() = nullptr;
  void (*FreeWallTextures)() = nullptr;
  void (*FreeLumpTextures)() = nullptr;
  void (*FreeModelTextures)() = nullptr;
  // The game's precache flag is set, or packs came from the command line.
  bool (*PrecacheWanted)() = nullptr;
};
extern glscenelevelhooks_t glscenelevelhooks;
// After the level and its GL nodes are loaded: the sector fields of this
// program as a load leaves them, the sky texture from a sector's
// sky-transfer line, the precache, the sectors' flats and the walls' seg
// vertices, empty draw lists and the flat vertex arrays pointed at.
void glh_PreprocessLevel();
// Before a new level is loaded: the flats' display lists, the wall and
// lump textures, the model textures.
void glh_FreeLevelTextures();
// The sky transfer: the top texture of the front side of the line that the
// first sector with a valid sky-transfer field names; -1 for none.
int32_t glh_SkyTextureFromSectors();
// Empties the lists for a new frame and advances the frame marker.
void glh_StartDrawLists();

// The screen tint of a palette number (negative: the last one again).
void glh_SetPalette(int32_t p);

// The pitch the view is drawn at, in degrees: minus the displayed player's
// look direction / 32 with `zaxisshift` on, at most 45 (no lower limit).
float glh_ScenePitch();

// The viewport and scissor box of the view window on the screen, in GL's
// bottom-up rows.
struct glviewrect_t {
  int32_t x, y, width, height;
  bool operator==(const glviewrect_t&) const = default;
};
struct glsceneview_t {
  glviewrect_t viewport;
  bool scissor;
  glviewrect_t scissorbox;
};
glsceneview_t glh_SceneView(int32_t blocks, int32_t screenheight, int32_t wx, int32_t wy, int32_t ww, int32_t wh);

// The window box that quads of the scene cover: the camera's view as the
// scene sets it up (the perspective of glh_SetPerspective, then roll, pitch
// and yaw in degrees about the camera's position), quads added corner by
// corner around their edge. A quad is cut to the view's pyramid (with a
// plane at half the near distance) before it is projected, so the box holds
// all that GL draws of it, and a pixel more on each side. Rect is the box
// in the viewport's pixels, bottom-up, within the viewport; width and
// height 0 when nothing was in view.
struct glviewbox_t {
  glviewbox_t(const glviewrect_t& viewport, double nearclip, double aspect, double fovy, const glpoint_t& camera,
              float roll, float pitch, float yaw);
  void AddQuad(const glpoint_t (&corners)[4]);
  glviewrect_t Rect() const;

 private:
  struct eye_t {
    double x, y, w;
  };
  eye_t ToEye(const glpoint_t& p) const;
  void AddEye(const eye_t& e);
  glviewrect_t viewport;
  double xscale, yscale, nearw;
  glpoint_t camera;
  double cr, sr, cp, sp, cy, sy;
  double left, bottom, right, top;
};

// The drawers the scene's passes call (the walls, flats and sprites
// register theirs); a drawer left empty draws nothing.
struct glscenedrawers_t {
  void (*DrawWall)(glwall_t* wall, bool secondpass) = nullptr;
  void (*DrawFlat)(glflat_t* flat) = nullptr;
  void (*DrawSprite)(glsprite_t* sprite) = nullptr;
};
extern glscenedrawers_t glscenedrawers;

// The scene's passes over the lists. Walls and flats that cover what is
// behind them are drawn nearest first, so that the depth test spares the
// texturing of what they hide: the solid walls (kinds 1 to
// GL_LASTSOLIDWALLKIND, not blended) in the walk's order, then the flats
// in the walk's order. The other walls follow, group by group from the
// farthest, by kind within a group: glh_DrawWalls draws kinds firstkind to
// kinds of one pass (the first pass starts after the solid kinds).
constexpr int32_t GL_LASTSOLIDWALLKIND = 5;
void glh_DrawSolidWalls();
void glh_DrawFlatGroups();
void glh_DrawWalls(int32_t kinds, bool secondpass, int32_t firstkind = 1);
// More than 1000 sprites are drawn as added; otherwise farthest first
// within each group.
void glh_DrawSprites();

// The frame's three calls, in this order, with the clipper started and the
// BSP walk run between the first two.
void glh_StartDrawScene();
void glh_DrawScene();
void glh_EndDrawScene();
// The gamma level's table applied to every colour of the view window
// (window pixels, origin at the top left), in the 2D projection that
// glh_EndDrawScene leaves.
void glh_ApplyViewGamma(int32_t wx, int32_t wy, int32_t ww, int32_t wh);

// The camera of the frame in GL units and degrees (the lightmap and the
// light lists read it; roll is always 0).
struct glcamera_t {
  float x = 0, y = 0, z = 0;
  float pitch = 0, yaw = 0, roll = 0;
  float inverseyaw = 0;  // turns billboards to the viewer
};
extern glcamera_t glcamera;
// The pitch the frame is drawn at; the view window is scissored.
extern float glscenepitch;
extern bool glscissored;

// What the frame calls of the parts of the program that own it: the sky
// dome's halves, the lights, the lightmap, the flat vertex arrays, the 2D
// reset, the underwater effect, the weapon, the view's custom colormap fog
// (red, green, blue, density; false without one) and the texture manager's
// bound texture. Each is passed over while left empty.
struct glscenehooks_t {
  void (*DrawSkyDome)(bool upper, bool lower) = nullptr;
  void (*ClearVisibleLights)() = nullptr;
  void (*SortLights)() = nullptr;
  void (*BeginLightmap)() = nullptr;
  void (*EndLightmap)() = nullptr;
  void (*SuspendLightmap)() = nullptr;
  void (*ResumeLightmap)() = nullptr;
  void (*DrawCoronas)() = nullptr;
  void (*PointFlatArrays)() = nullptr;
  void (*Reset2D)() = nullptr;
  void (*DrawUnderwater)() = nullptr;
  void (*DrawPlayerWeapons)() = nullptr;
  bool (*ViewFog)(float fog[4]) = nullptr;
  void (*ForgetBoundTexture)() = nullptr;
};
extern glscenehooks_t glscenehooks;

// Multiplies the current matrix by a perspective with no far plane.
void glh_SetPerspective(double nearclip, double aspect, double fovy);
// The normal fog of the view, or none; the white fog of sectors so marked.
void glh_SetFog();
void glh_SetWhiteFog();
// Around the sky pieces of a wall pass (kinds 8 and up).
void glh_SkyWallsBegin();
void glh_SkyWallsEnd();
