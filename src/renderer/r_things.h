// The projected sprites of a frame: one vissprite_t per thing (or weapon
// overlay) that reaches the view, kept in a pool of records that live per
// level and are reused from frame to frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/m_fixed.h"
#include "renderer/r_interpolate.h"

struct mobj_t;

struct vissprite_t {
  int32_t x1, x2;  // first and last view column
  fixed_t gx, gy;  // map position, for the seg side tests
  fixed_t gz, gzt;  // bottom and top of the picture in the world
  fixed_t footclip;
  fixed_t startfrac;  // texture column at x1
  fixed_t scale;
  fixed_t xiscale;  // negative when mirrored
  fixed_t texturemid;
  fixed_t halotexturemid;
  int32_t heightsec;  // -1 for none
  int32_t vx1, vx2;
  const void* cliplist;
  const void* halocliplist;
  int32_t patch;  // counted from firstspritelump
  const uint8_t* colormap;  // null: the fuzz drawer
  int32_t flags;  // VSF_*
  int32_t mobjflags;
  uint32_t lightflags;
  mobj_t* mo;
  fixed_t thingscale;
  uint8_t fog;
};

// vissprite_t::flags.
constexpr int32_t VSF_BACKTOFRONT = 1;  // fuzz, translucent, additive, subtractive, averaged
constexpr int32_t VSF_VOXEL = 2;

// The frame's list and its count.
extern vissprite_t** vissprites;
extern int32_t numvissprites;

// A new record at the end of the frame's list (never null; the pool grows
// without limit).
vissprite_t* R_NewVisSprite();
// Frees the pointer array (the records belong to the level zone).
void R_FreeVisSprites();

struct sector_t;
struct spriteframe_t;

// Nearer than this a thing is not drawn (4 units).
constexpr fixed_t MINSPRITEZ = 4 * FRACUNIT;
// The light bits of a state and a thing that a vissprite keeps.
constexpr uint32_t LIGHTFLAGBITS = 0x3F;

// renderviewcount (r_interpolate.h) is raised once per view; a thing
// projected in this view keeps it in its renderstamp.

// The masked column state: the clip rows of the current column range, the
// scale of the current column and the screen row of texture row 0 (16.16).
extern int16_t* mfloorclip;
extern int16_t* mceilingclip;
extern fixed_t spryscale;
extern fixed_t sprtopscreen;

void R_ProjectSprite(mobj_t* thing);
// The rotation entry of a frame for angle a (view-to-thing angle minus the
// thing's angle); frames without pictures warn once per thing name.
int32_t R_SpriteRotationEntry(const spriteframe_t* frame, uint32_t a, std::string_view thingname);
void R_DrawSprite(vissprite_t* spr);
// The clip rows of a sprite over its x1..x2 from the draw segs, its height
// sector (unless left out) and the view limits, made the current clip rows.
void R_BuildSpriteClips(vissprite_t* spr, bool heightsector = true);
// Projects a thing with the light of its own sector (things the walk did
// not reach).
void R_ProjectSpriteInSector(mobj_t* thing);
void R_DrawVisSprite(vissprite_t* vis, bool weapon);
// Draws the posts of one picture column at dc_x through colfunc, clipped to
// the current clip rows and the bottom limit.
void R_DrawMaskedColumn(const uint8_t* column, fixed_t depth, mobj_t* owner, int32_t flags, int32_t bottomlimit);
// Draws a column of `height` texels without posts (dc_source set by the
// caller).
void R_DrawMaskedSolidColumn(int32_t height, mobj_t* owner);
// The column of an external high-resolution texture that R_GetColumn has
// just made current (dc_source32), texheight texels high at `scale`, from
// sprtopscreen, clipped to the current clip rows, through colfunc.
void R_DrawMaskedColumnHires(int32_t texheight, fixed_t scale);

// Forgets which sprite pictures were checked (the sprite lumps changed).
void R_ResetSpritePictureChecks();
