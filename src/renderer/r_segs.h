// Wall segments and draw segments: for every visible stretch of a seg that
// the BSP walk clips out of the view, one draw segment and the seg-loop
// state (scales, texture middles, edge rows and their steps, textures,
// plane marks and the light row) that one seg render loop consumes column
// by column; after the loop, the draw segment's sprite clips and
// silhouettes. Main thread only, during the walk.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "renderer/r_draw.h"

struct seg_t;
struct side_t;
struct line_t;
struct sector_t;
struct clip3dfloor_t;

struct drawseg_t {
  seg_t* curline;
  int32_t x1;
  int32_t x2;
  fixed_t scale1;
  fixed_t scale2;
  fixed_t scalestep;
  double scale1f;
  double scalestepf;
  uint8_t usefloatscale;
  int32_t silhouette;  // 1 bottom, 2 top
  fixed_t bsilheight;
  fixed_t tsilheight;
  int16_t* sprtopclip;
  int16_t* sprbottomclip;
  int16_t* maskedtexturecol;
  int16_t* maskedtexturecol3d;
  sector_t* ctrlsector;
  side_t* ctrlside;
  clip3dfloor_t* cliprecord;
  int32_t numranges;
  fixed_t rangebottom[2];
  fixed_t rangetop[2];
  int32_t rangelight[2];
  uint8_t rangefog[2];
  uint8_t skip;
};

constexpr int32_t MAXDRAWSEGS = 65536;
constexpr int32_t DRAWSEGBLOCK = 4096;

// The draw segs of the frame: ds_p used, records in level blocks of 4096
// (maxdrawsegallocated: the last index whose block exists, -1 none).
extern drawseg_t* drawsegs[MAXDRAWSEGS];
extern int32_t ds_p;
extern int32_t maxdrawsegallocated;

// The seg-loop state.
extern int32_t rw_x, rw_stopx;
extern angle_t rw_normalangle;
extern fixed_t rw_distance;
extern angle_t rw_centerangle;
extern fixed_t rw_offset;
extern fixed_t rw_scale, rw_scalestep;
extern double rw_scalef, rw_scalestepf;
extern fixed_t rw_midtexturemid, rw_toptexturemid, rw_bottomtexturemid;
extern int32_t worldtop, worldbottom, worldhigh, worldlow;
extern double worldhighf, worldlowf;
extern int64_t topfrac, bottomfrac;
extern int32_t topstep, bottomstep;
extern int64_t pixhigh, pixlow;
extern int32_t pixhighstep, pixlowstep;
extern double topfracf, topstepf, bottomfracf, bottomstepf, pixhighf, pixhighstepf, pixlowf, pixlowstepf;
extern int16_t* maskedtexturecol;
extern bool segtextured, markfloor, markceiling, maskedtexture;
extern int32_t toptexture, bottomtexture, midtexture;
extern int32_t toptextureheight, bottomtextureheight, midtextureheight;
extern drawfunc_t topcolfunc, bottomcolfunc, midcolfunc;
extern const uint8_t* const* walllights3d;
extern int32_t lightnum3d;

// The height precision of the loops, chosen per sector height.
extern int32_t heightbits, heightunit, heightshift, heightdivisor;
extern fixed_t maxwallscale;

drawseg_t* R_NewDrawSeg();
void R_StoreWallRange(int32_t start, int32_t stop);
// The first steps of both stores: a new draw seg for columns start..stop of
// the current seg (none when the pool is full), the line marked seen, the
// normal, the distance and the range.
drawseg_t* R_BeginWallRange(int32_t start, int32_t stop);
void R_StoreWallRangeFloat(drawseg_t* ds, int32_t start, int32_t stop);
// The steps of the fixed store after the scales, with the edge rows from
// the given routine (worldtop and the others set by the caller); a sloped
// wall's draw seg always has both silhouettes.
void R_StoreWallRangeWith(drawseg_t* ds, void (*heights)(drawseg_t*), bool sloped);
void R_SetWallHeightBits(sector_t* sec);
fixed_t R_ScaleFromGlobalAngle(angle_t visangle, bool& clamped);
fixed_t R_ScaleFromGlobalAngleFixed(angle_t visangle);
double R_ScaleFromGlobalAngleFloat(angle_t visangle);

// The light row, light index and fog flag of a sector's light for the
// walls of curline, with the fake contrast of axis-aligned segs.
void R_WallLightsOf(const sector_t* sec, const uint8_t* const*& lights, int32_t& lightnum, bool& fog);
