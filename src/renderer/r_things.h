// The projected sprites of a frame: one vissprite_t per thing (or weapon
// overlay) that reaches the view, kept in a pool of records that live per
// level and are reused from frame to frame.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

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
