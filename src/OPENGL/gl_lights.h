// The lights of the OpenGL scene: the light definitions in GL units, the
// frame's visible-light list (the dynamic lights of nearby things and the
// dark lights of their shadows), its sort by distance, the coronas drawn
// over the scene, the sixteen shadow lights, and the light texture, a
// radial falloff picture made from the light-boost table that halos and
// coronas blend with. Main thread only.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

struct glsprite_t;
struct gltexture_t;
struct lightdef_t;

// One light of the frame: its definition (a light definition with its
// current values, or a shadow light), the squared distance from the camera
// and the position, both in GL units.
struct glvislight_t {
  const lightdef_t* light = nullptr;
  float key = 0;
  float x = 0, y = 0, z = 0;
};

// The list, emptied by every scene start; the lightmap reads it too.
extern glvislight_t* glvislights;
extern int32_t numglvislights;

void glh_ClearVisibleLights();
void glh_FreeVisibleLights();
// Appends a light at a GL position, keyed by its squared distance from the
// frame's camera.
void glh_AddVisibleLight(const lightdef_t* light, float x, float y, float z);
// The lights of the sprite's state whose owner is the thing's type (or
// any type); its shadow, a dark light as wide as the thing on its floor.
void glh_AddThingLights(const glsprite_t* sp);
void glh_AddShadow(const glsprite_t* sp);
// Ascending by key.
void glh_SortLights();
// With `uselightboost`: one soft disc facing the viewer per light, farthest
// first, added to the picture; a light repeated at the same place once.
void glh_DrawCoronas();
void glh_DrawCorona(const glvislight_t& rec);

// The shadow lights: record i is black, (i + 1) * 16 map units wide, and
// dark (the lightmap takes it away).
constexpr int32_t NUMSHADOWLIGHTS = 16;
void glh_InitShadowLights();
void glh_ShutDownShadowLights();
// The record for a thing radius in map units: radius / 16 within 0..15.
const lightdef_t* glh_GetShadowLight(int32_t radius);
bool glh_IsShadowLight(const lightdef_t* light);

// Binds the light texture, making it on first use: a 256 x 256 record of
// the light kind, kept outside the texture manager's tables, mipmapped and
// filtered as the manager's filter mode says when it is made.
void glh_BindLightTexture();
// The light texture with blending, a low alpha test and the colour at half
// alpha: the state a halo draws in.
void glh_SetLightTextureDraw(float red, float green, float blue);
// Deletes the light texture (a new context needs a new one).
void glh_FreeLightTexture();
// The light texture's GL name (0 before its first use).
GLuint glh_LightTextureName();
const gltexture_t* glh_LightTexture();

namespace glbuild {

// The light-boost table of this program: entry (row i, column j) at
// i * 256 + j, 0x10000 outside the disc of radius 128 around (128, 128),
// inside 0x10000 + (255 - round(2d)) * 192; per row the first lit column
// (0x7FFFFFFF for none) and the number of lit columns.
constexpr int32_t GLLIGHTBOOSTSIZE = 256;
extern int32_t* lightboosttable;
extern int32_t lightboostfirstcolumn[GLLIGHTBOOSTSIZE];
extern int32_t lightboostcolumns[GLLIGHTBOOSTSIZE];
void R_InitLightBoostTable();
void R_ShutDownLightBoost();
// The console command "lightboostfactor" [value]: a new value in 16..1024
// is stored in the setting and the table rebuilt (this program's table
// keeps its factor of 192); others are refused. Prints the setting.
void Cmd_lightboostfactor(const std::string& parm, const std::string& unused);
// Registers the command with the console.
void R_RegisterLightBoostCommand();

// The light definitions in GL units (sizes and offsets / 128), with this
// program's progress line; freed with the visible-light list.
void R_InitDynamicLights();
void R_DynamicLightsDone();

}  // namespace glbuild
