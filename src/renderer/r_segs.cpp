/*
 * Turns the visible columns of one wall seg into a drawseg and draws them. R_StoreWallRange trims
 * solid columns, has R_BeginWallRange set distance and normal, and picks fixed-point or double
 * scales; sloped walls go to R_StoreSlopedWallRange. StoreCommon then chooses textures, lights and
 * planes, runs the segment loop and saves the sprite clips. The state travels in globals, so the
 * order is fixed: distance before scale, height bits before edge rows, edge rows before the loop.
 * Drawsegs and openings are bounded pools, and running out of either warns once per map.
 */
#include "renderer/r_segs.h"

#include <cmath>
#include <numbers>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/z_zone.h"
#include "game/g_game.h"
#include "play/p_level.h"
#include "play/p_slopes.h"
#include "renderer/r_bsp.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "renderer/r_plane.h"
#include "renderer/r_sky.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "renderer/segloops/r_segloops.h"

drawseg_t* drawsegs[MAXDRAWSEGS];
// Index of the next free drawseg. R_NewDrawSeg hands out this entry without counting it;
// StoreCommon moves past it once the wall is complete.
int32_t ds_p = 0;
// The highest index with memory behind it. The blocks are level memory, so this must return to -1
// when they are freed.
int32_t maxdrawsegallocated = -1;

int32_t rw_x = 0, rw_stopx = 0;
angle_t rw_normalangle = 0;
fixed_t rw_distance = 0;
angle_t rw_centerangle = 0;
fixed_t rw_offset = 0;
// Scale at the first column and its change per column, in 16.16. The double pair holds the same
// quantities and is filled by R_StoreWallRangeFloat.
fixed_t rw_scale = 0, rw_scalestep = 0;
double rw_scalef = 0, rw_scalestepf = 0;
fixed_t rw_midtexturemid = 0, rw_toptexturemid = 0, rw_bottomtexturemid = 0;
// Heights relative to viewz. They are 16.16 until FixedHeights or FloatHeights divides them by
// heightdivisor.
int32_t worldtop = 0, worldbottom = 0, worldhigh = 0, worldlow = 0;
double worldhighf = 0, worldlowf = 0;
// Screen rows with heightbits fraction bits, not 16. They are 64 bits wide because the edge of a
// near wall can lie far off the screen.
int64_t topfrac = 0, bottomfrac = 0;
int32_t topstep = 0, bottomstep = 0;
int64_t pixhigh = 0, pixlow = 0;
int32_t pixhighstep = 0, pixlowstep = 0;
double topfracf = 0, topstepf = 0, bottomfracf = 0, bottomstepf = 0, pixhighf = 0, pixhighstepf = 0, pixlowf = 0,
       pixlowstepf = 0;
int16_t* maskedtexturecol = nullptr;
bool segtextured = false, markfloor = false, markceiling = false, maskedtexture = false;
int32_t toptexture = 0, bottomtexture = 0, midtexture = 0;
int32_t toptextureheight = 128, bottomtextureheight = 128, midtextureheight = 128;
drawfunc_t topcolfunc = nullptr, bottomcolfunc = nullptr, midcolfunc = nullptr;
const uint8_t* const* walllights3d = nullptr;
int32_t lightnum3d = 0;

// The last three follow from heightbits and must change with it: 12 bits give a unit of 4096, a
// shift of 4 and a divisor of 16.
int32_t heightbits = 12, heightunit = 1 << 12, heightshift = 4, heightdivisor = 16;
fixed_t maxwallscale = 0x400000;

namespace {

constexpr fixed_t MAXHEIGHTVALUE = 0x7FFFFFFF;
constexpr fixed_t MINHEIGHTVALUE = fixed_t(0x80000000u);

// The episode and map of the last "no more draw segs" and "openings full"
// warnings: one of each per map.
int32_t warnedepisode = -1, warnedmap = -1;
int32_t openingsepisode = -1, openingsmap = -1;

// The height of the last R_SetWallHeightBits call.
int32_t lastwallheight = 0;

struct heightbits_t {
  fixed_t scalelimit;
  int32_t bits;
};
// Indexed by wallheightlevel, 0 to 8. Taller walls get fewer fraction bits and a lower scale
// limit, which leaves room for their larger rows.
constexpr heightbits_t heightbitstable[9] = {{0x8000000, 12}, {0x4000000, 12}, {0x4000000, 11},
                                             {0x2000000, 11}, {0x2000000, 10}, {0x1000000, 10},
                                             {0x1000000, 9},  {0x800000, 9},   {0x400000, 9}};

// Texture numbers below 0 (custom colormap references) or past the table
// draw no texture.
int32_t SafeTexture(int32_t tex) { return tex > 0 && tex < numtextures ? tex : 0; }

// The translation is checked as well as the number, so the result is a valid index or 0 and the
// height lookups need no range test.
int32_t Translated(int32_t tex) {
  tex = SafeTexture(tex);
  return tex ? SafeTexture(texturetranslation[size_t(tex)]) : 0;
}

int32_t DrawHeight(int32_t tex) { return tex ? texturedrawheight[size_t(tex)] : 128; }

// Only a height of exactly 128 goes to wallcolfunc; lower and higher textures both take
// tallcolfunc.
drawfunc_t TierDrawer(int32_t height) { return height == 128 ? wallcolfunc : tallcolfunc; }

fixed_t TexHeight(int32_t tex) { return tex ? textureheight[size_t(tex)] : 0; }
fixed_t WrapHeight(int32_t tex) { return tex ? texturewrapheight[size_t(tex)] : 0; }

// A texture middle moved by the side's row offset, wrapped into the
// texture's height.
fixed_t WithRowOffset(fixed_t mid, fixed_t rowoffset, int32_t tex) {
  // The offset is reduced first, so a large one cannot swell the sum. With a middle of 40, an
  // offset of -8 and both heights 128, -8 becomes 120 and 160 wraps to 32.
  return PositiveMod(mid + PositiveMod(rowoffset, TexHeight(tex)), WrapHeight(tex));
}

// count entries of openings, or none when the pool is full (warned once
// per map).
int16_t* TakeOpenings(int32_t count) {
  // The sum is taken in 64 bits so it cannot overflow. A negative count or a pool not yet
  // allocated counts as full.
  if (count < 0 || !openings || int64_t(lastopening) + count > openingssize) {
    if (openingsepisode != gameepisode || openingsmap != gamemap) {
      openingsepisode = gameepisode;
      openingsmap = gamemap;
      I_Warning("R_StoreWallRange(): openings full, walls dropped\r\n");
    }
    return nullptr;
  }
  int16_t* p = openings + lastopening;
  lastopening += count;
  return p;
}

// A copy of the clip rows of the wall's columns in openings, indexed by
// column; with the pool full, the full-view array (the wall clips sprites as
// a closed wall does).
int16_t* CopyClips(const int16_t* clips, int16_t* full) {
  const int32_t width = rw_stopx - rw_x;
  int16_t* copy = TakeOpenings(width);
  if (!copy) return full;
  for (int32_t i = 0; i < width; i++) copy[i] = clips[rw_x + i];
  // Shifted back so that the screen column is the index: with rw_x at 100, entry 100 is copy[0].
  // Only rw_x to rw_stopx - 1 may be read.
  return copy - rw_x;
}

const sector_t* ControlSector(int32_t index) { return index >= 0 && index < numsectors ? &sectors[index] : nullptr; }

// Steps 9 to 13 and 15 to 20 of both store routines: the textures, marks,
// light, planes, the loop and the clips afterwards. heights sets the edge
// rows of the path in use (fixed or float) between the marks and the planes.
void StoreCommon(drawseg_t* ds, bool floatpath, void (*heights)(drawseg_t*), bool sloped = false) {
  const int32_t start = rw_x, stop = rw_stopx - 1;
  side_t* side = curline->sidedef;
  line_t* line = curline->linedef;
  // These globals and the reused drawseg still hold the last wall's values. Zero means no texture,
  // and the segtextured test further down relies on it.
  midtexture = toptexture = bottomtexture = 0;
  maskedtexture = false;
  ds->maskedtexturecol = ds->maskedtexturecol3d = nullptr;
  ds->ctrlsector = nullptr;
  ds->ctrlside = nullptr;
  ds->numranges = 0;
  ds->skip = 0;

  // A one-sided wall has only a middle texture and hides all behind it: both silhouette bits are
  // set, and the ready-made clip arrays close the whole column.
  if (!backsector) {
    const int32_t tex = SafeTexture(side->midtexture);
    midtexture = Translated(tex);
    midtextureheight = DrawHeight(midtexture);
    midcolfunc = TierDrawer(midtextureheight);
    markfloor = markceiling = true;
    // Pegged to the bottom, the texture's top lies one texture height above the floor: floor 0,
    // height 128 and eye 41 give 87. The height is that of the side's own texture, so a translated
    // one does not shift the anchor.
    if (line->flags & ML_DONTPEGBOTTOM)
      rw_midtexturemid = TexHeight(tex) + frontsector->floorheight - viewz;
    else
      rw_midtexturemid = frontsector->ceilingheight - viewz;
    rw_midtexturemid = WithRowOffset(rw_midtexturemid, side->rowoffset, midtexture);
    ds->silhouette = 3;
    ds->sprtopclip = screenheightarray;
    ds->sprbottomclip = negonearray;
    ds->bsilheight = MAXHEIGHTVALUE;
    ds->tsilheight = MINHEIGHTVALUE;
  } else {
    ds->sprtopclip = ds->sprbottomclip = nullptr;
    // Bit 1 stands for the bottom edge and bit 2 for the top edge.
    ds->silhouette = 0;
    if (frontsector->floorheight > backsector->floorheight) {
      ds->silhouette = 1;
      ds->bsilheight = frontsector->floorheight;
    } else if (backsector->floorheight > viewz) {
      ds->silhouette = 1;
      ds->bsilheight = MAXHEIGHTVALUE;
    }
    if (backsector->ceilingheight > frontsector->ceilingheight) {
      ds->silhouette |= 2;
      ds->tsilheight = frontsector->ceilingheight;
    } else if (backsector->ceilingheight < viewz) {
      ds->silhouette |= 2;
      ds->tsilheight = MINHEIGHTVALUE;
    }
    // A closed opening uses the ready-made arrays. As the pointers are then set, the copies at the
    // end are skipped and take nothing from openings.
    if (doorclosed || backsector->ceilingheight <= frontsector->floorheight) {
      ds->sprbottomclip = negonearray;
      ds->bsilheight = MAXHEIGHTVALUE;
      ds->silhouette |= 1;
    }
    if (doorclosed || backsector->floorheight >= frontsector->ceilingheight) {
      ds->sprtopclip = screenheightarray;
      ds->tsilheight = MINHEIGHTVALUE;
      ds->silhouette |= 2;
    }
    // A sloped wall's caller gives the heights at the seg's first vertex.
    if (!sloped) {
      worldhigh = backsector->ceilingheight - viewz;
      worldlow = backsector->floorheight - viewz;
    }
    // Between two sky ceilings the top drops to the back ceiling. worldhigh < worldtop is then
    // false, so no upper wall is drawn across the sky.
    if (frontsector->ceilingpic == skyflatnum && backsector->ceilingpic == skyflatnum) worldtop = worldhigh;

    const sector_t* f = frontsector;
    const sector_t* b = backsector;
    const bool controlsdiffer = f->midsec != b->midsec && f->tag != b->tag;
    // Tested first: a seg with the same sector on both sides marks no planes, even when that
    // sector is closed.
    if (curline->frontsector == curline->backsector) {
      markfloor = markceiling = false;
    } else if (b->ceilingheight <= f->floorheight || b->floorheight >= f->ceilingheight) {
      markfloor = markceiling = true;
    } else {
      // A plane stays unmarked only when nothing listed here differs, so it runs on across the
      // line. A new sector property that changes how a plane is drawn must join these comparisons.
      markfloor = worldlow != worldbottom || b->floorpic != f->floorpic || b->lightlevel != f->lightlevel ||
                  b->floorangle != f->floorangle || b->flooranglex != f->flooranglex ||
                  b->floorangley != f->floorangley || b->floor_xoffs != f->floor_xoffs ||
                  b->floor_yoffs != f->floor_yoffs || f->heightsec != -1 || b->floorlightsec != f->floorlightsec ||
                  controlsdiffer || b->flags != f->flags;
      markceiling = worldhigh != worldtop || b->ceilingpic != f->ceilingpic || b->lightlevel != f->lightlevel ||
                    b->ceilingangle != f->ceilingangle || b->ceilinganglex != f->ceilinganglex ||
                    b->ceilingangley != f->ceilingangley || b->ceiling_xoffs != f->ceiling_xoffs ||
                    b->ceiling_yoffs != f->ceiling_yoffs || (f->heightsec != -1 && f->ceilingpic != skyflatnum) ||
                    b->ceilinglightsec != f->ceilinglightsec || controlsdiffer || b->flags != f->flags;
    }
    if (worldhigh < worldtop) {
      const int32_t tex = SafeTexture(side->toptexture);
      toptexture = Translated(tex);
      toptextureheight = DrawHeight(toptexture);
      topcolfunc = TierDrawer(toptextureheight);
      // Unless pegged to the top, the texture's lower edge sits on the back ceiling: height 64,
      // back ceiling 72 and eye 41 give 95.
      rw_toptexturemid = (line->flags & ML_DONTPEGTOP) ? worldtop : TexHeight(tex) + backsector->ceilingheight - viewz;
    }
    if (worldlow > worldbottom) {
      bottomtexture = Translated(SafeTexture(side->bottomtexture));
      bottomtextureheight = DrawHeight(bottomtexture);
      bottomcolfunc = TierDrawer(bottomtextureheight);
      // Normally the texture hangs from the top of the step; with the flag it lines up with
      // worldtop, which is the back ceiling when both ceilings are sky.
      rw_bottomtexturemid = (line->flags & ML_DONTPEGBOTTOM) ? worldtop : worldlow;
    }
    rw_toptexturemid = WithRowOffset(rw_toptexturemid, side->rowoffset, toptexture);
    rw_bottomtexturemid = WithRowOffset(rw_bottomtexturemid, side->rowoffset, bottomtexture);

    // Must follow the clearing of ctrlsector and precede the light and loop choices, which read
    // it.
    R_Store3DFloorSide(ds, frontsector, backsector);

    // With the pool full the masked middle is not drawn.
    if (SafeTexture(side->midtexture)) {
      if (int16_t* cols = TakeOpenings(rw_stopx - rw_x)) {
        maskedtexture = true;
        maskedtexturecol = ds->maskedtexturecol = cols - rw_x;
      }
    }
  }

  segtextured = midtexture || toptexture || bottomtexture || maskedtexture;
  if (segtextured) {
    rw_offset = R_ViewOffsetAlongSeg(curline);
    // Angles are unsigned and wrap, so one comparison tells the two half turns apart. The sign
    // must be settled before the texture and seg offsets are added.
    if (rw_normalangle - rw_angle1 < ANG180) rw_offset = -rw_offset;
    rw_offset += side->textureoffset + curline->offset;
    rw_centerangle = ANG90 + viewangle - rw_normalangle;
    if (!fixedcolormap) {
      bool fog;
      R_WallLightsOf(frontsector, walllights, dc_lightnum, fog);
      dc_fog = fog;
      // The first sector found lights the 3D part: the front's control sector, the drawseg's
      // control sector, then, with a clip record, the back's control sector, the back sector
      // itself or the record's own sector. If none is found, the 3D light globals are left as they
      // are.
      const sector_t* light3d = ControlSector(frontsector->midsec);
      if (!light3d) light3d = ds->ctrlsector;
      if (!light3d && ds->cliprecord) {
        if (backsector) {
          light3d = ControlSector(backsector->midsec);
          if (!light3d) light3d = backsector;
        } else {
          light3d = R_3DFloorRecordSector(ds->cliprecord);
        }
      }
      if (light3d) {
        bool fog3d;
        R_WallLightsOf(light3d, walllights3d, lightnum3d, fog3d);
        dc_fog3d = fog3d;
      }
    }
  }

  // A plane is seen from its open side only: a sloped one where it passes
  // the view.
  if (frontsector->heightsec == -1) {
    if (P_FloorHeight(frontsector, viewx, viewy) >= viewz) markfloor = false;
    if (P_CeilingHeight(frontsector, viewx, viewy) <= viewz && frontsector->ceilingpic != skyflatnum)
      markceiling = false;
  }

  // The marks and texture middles above need undivided heights. FixedHeights and FloatHeights
  // divide them, so code below must not use worldtop and its companions as map heights.
  heights(ds);

  if (markceiling) {
    if (ceilingplane)
      ceilingplane = R_ExtendPlane(ceilingplane, rw_x, rw_stopx - 1);
    else
      markceiling = false;
  }
  // Floor and ceiling can share one plane, for example when both are sky. The ceiling has just
  // claimed these columns, so the floor then asks R_CheckPlane instead of extending the same plane
  // again.
  if (markfloor) {
    if (!floorplane)
      markfloor = false;
    else if (markceiling && floorplane == ceilingplane)
      floorplane = R_CheckPlane(floorplane, rw_x, rw_stopx - 1);
    else
      floorplane = R_ExtendPlane(floorplane, rw_x, rw_stopx - 1);
  }

  // Index into segloops: 4 for a clip record, 2 for a control sector, 1 for the double path, so a
  // record on the double path gives 5. The table must keep this order.
  const int32_t kind = (ds->cliprecord ? 4 : 0) + (ds->ctrlsector ? 2 : 0) + (floatpath ? 1 : 0);
  {
    const FS_Stage stage(fs_walls);
    segloops[kind](ds);
  }

  // For a masked middle the rounded double scales are replaced by those of the fixed-point
  // routine, at the wall's first and last column.
  if (floatpath && maskedtexture) {
    ds->scale1 = rw_scale = R_ScaleFromGlobalAngleFixed(viewangle + xtoviewangle[start]);
    if (start < stop) {
      ds->scale2 = R_ScaleFromGlobalAngleFixed(viewangle + xtoviewangle[stop]);
      ds->scalestep = rw_scalestep = (ds->scale2 - rw_scale) / (stop - start);
    } else {
      ds->scale2 = ds->scale1;
      ds->scalestepf = 0;
    }
  }

  // The clip rows are exclusive. With ceilingclip 99 and floorclip 100 no row is left and the
  // column becomes solid; with floorclip 101 row 100 is still open.
  if (!midtexture && (markfloor || markceiling)) {
    bool closed = false;
    for (int32_t x = rw_x; x < rw_stopx; x++)
      if (floorclip[x] <= ceilingclip[x] + 1) {
        solidcol[x] = 1;
        closed = true;
      }
    // A closed column must also hide sprites, so missing silhouette bits are added now, before the
    // clips below are copied on their account.
    if (closed && backsector) {
      if (!(ds->silhouette & 1)) {
        ds->silhouette |= 1;
        ds->bsilheight = backsector->floorheight;
      }
      if (!(ds->silhouette & 2)) {
        ds->silhouette |= 2;
        ds->tsilheight = backsector->ceilingheight;
      }
    }
  }

  // A single height cannot describe a slanted edge, so a sloped wall gets both bits with the
  // extreme heights.
  if (sloped) {
    ds->silhouette = 3;
    ds->bsilheight = MAXHEIGHTVALUE;
    ds->tsilheight = MINHEIGHTVALUE;
  }
  // Copied after the loop, so the clips include this wall. A pointer that is already set is kept.
  if ((maskedtexture || (ds->silhouette & 2)) && !ds->sprtopclip)
    ds->sprtopclip = CopyClips(ceilingclip, screenheightarray);
  if ((maskedtexture || (ds->silhouette & 1)) && !ds->sprbottomclip)
    ds->sprbottomclip = CopyClips(floorclip, negonearray);
  // A masked middle needs both clips whatever the heights on its two sides.
  if (maskedtexture) {
    if (!(ds->silhouette & 2)) {
      ds->silhouette |= 2;
      ds->tsilheight = MINHEIGHTVALUE;
    }
    if (!(ds->silhouette & 1)) {
      ds->silhouette |= 1;
      ds->bsilheight = MAXHEIGHTVALUE;
    }
  }
  ds_p++;
}

// Brings the 16.16 centre to heightbits fraction bits: row 100 with a divisor of 16 becomes 100 <<
// 12.
int64_t CenterRow() { return centeryfrac / heightdivisor; }

void FixedHeights(drawseg_t*) {
  // The undivided heights are kept for the comparisons below, because division can make two close
  // heights equal: 20 and 17 both give 1 with a divisor of 16.
  const int32_t undivtop = worldtop, undivbottom = worldbottom;
  worldtop /= heightdivisor;
  worldbottom /= heightdivisor;
  topstep = -FixedMulInt(rw_scalestep, worldtop);
  // Rows grow downward, so height times scale is taken from the centre: 64 units at scale 2 with
  // centre 100 give row -28. The steps are negated for the same reason.
  topfrac = CenterRow() - ((int64_t(worldtop) * rw_scale) >> 16);
  bottomstep = -FixedMulInt(rw_scalestep, worldbottom);
  bottomfrac = CenterRow() - ((int64_t(worldbottom) * rw_scale) >> 16);
  if (backsector) {
    const int32_t undivhigh = worldhigh, undivlow = worldlow;
    worldhigh /= heightdivisor;
    worldlow /= heightdivisor;
    if (undivhigh < undivtop) {
      pixhigh = CenterRow() - ((int64_t(worldhigh) * rw_scale) >> 16);
      pixhighstep = -FixedMulInt(rw_scalestep, worldhigh);
    }
    if (undivlow > undivbottom) {
      pixlow = CenterRow() - ((int64_t(worldlow) * rw_scale) >> 16);
      pixlowstep = -FixedMulInt(rw_scalestep, worldlow);
    }
  }
}

int64_t Round64(double v) { return int64_t(std::nearbyint(v)); }
// Going through unsigned keeps the low 32 bits of a value that does not fit: 2^32 + 5 gives 5.
int32_t Round32(double v) { return int32_t(uint32_t(uint64_t(Round64(v)))); }

void FloatHeights(drawseg_t*) {
  // Taken before worldtop and worldbottom are divided, so the doubles keep the fraction that
  // integer division drops. rw_scalef is a 16.16 value held in a double, hence the divisions by
  // 65536.
  const double wt = double(worldtop) / heightdivisor, wb = double(worldbottom) / heightdivisor;
  const double center = double(centeryfrac / heightdivisor);
  topstepf = (-rw_scalestepf / 65536) * wt;
  topfracf = center - wt / 65536 * rw_scalef;
  bottomstepf = (-rw_scalestepf / 65536) * wb;
  bottomfracf = center - wb / 65536 * rw_scalef;
  // The integer globals get rounded copies, so both sets describe the same edges.
  topstep = Round32(topstepf);
  topfrac = Round64(topfracf);
  bottomstep = Round32(bottomstepf);
  bottomfrac = Round64(bottomfracf);
  worldtop /= heightdivisor;
  worldbottom /= heightdivisor;
  if (backsector) {
    worldhighf = double(worldhigh) / heightdivisor;
    worldlowf = double(worldlow) / heightdivisor;
    worldhigh /= heightdivisor;
    worldlow /= heightdivisor;
    // Compared as doubles, so edges closer together than one divided step still count as
    // different.
    if (wt > worldhighf) {
      pixhigh = CenterRow() - FixedMulInt(worldhigh, rw_scale);
      pixhighstep = -FixedMulInt(rw_scalestep, worldhigh);
      pixhighf = center - worldhighf / 65536 * rw_scalef;
      pixhighstepf = worldhighf * (-rw_scalestepf / 65536);
    }
    if (worldlowf > wb) {
      pixlow = CenterRow() - FixedMulInt(worldlow, rw_scale);
      pixlowstep = -FixedMulInt(rw_scalestep, worldlow);
      pixlowf = center - worldlowf / 65536 * rw_scalef;
      pixlowstepf = worldlowf * (-rw_scalestepf / 65536);
    }
  }
}

}  // namespace

drawseg_t* R_NewDrawSeg() {
  // Callers must handle null: the wall is then dropped.
  if (ds_p >= MAXDRAWSEGS) {
    if (warnedepisode != gameepisode || warnedmap != gamemap) {
      warnedepisode = gameepisode;
      warnedmap = gamemap;
      I_Warning("R_NewDrawSeg(): ds_p = MAXDRAWSEGS\r\n");
    }
    return nullptr;
  }
  if (ds_p > maxdrawsegallocated) {
    // The masks need DRAWSEGBLOCK to be a power of two, and MAXDRAWSEGS must be a multiple of it,
    // or the last block would run past drawsegs. With blocks of 128, ds_p 128 fills entries 128 to
    // 255.
    const int32_t first = ds_p & ~(DRAWSEGBLOCK - 1);
    drawseg_t* block =
        static_cast<drawseg_t*>(Z_Malloc(int32_t(sizeof(drawseg_t)) * DRAWSEGBLOCK, ZT_LEVEL, nullptr));
    for (int32_t i = 0; i < DRAWSEGBLOCK; i++) drawsegs[first + i] = &block[i];
    maxdrawsegallocated = ds_p | (DRAWSEGBLOCK - 1);
  }
  drawseg_t* ds = drawsegs[ds_p];
  // Entries are reused, so the flag of an earlier wall must go; R_StoreWallRangeFloat sets it
  // again.
  ds->usefloatscale = 0;
  return ds;
}

void R_SetWallHeightBits(sector_t* sec) {
  int32_t h = int32_t(uint32_t(sec->ceilingheight - sec->floorheight) >> 16);
  // At least 1, so the starting value 0 of lastwallheight never matches and the first call always
  // fills the globals.
  if (h < 1) h = 1;
  if (h == lastwallheight) return;
  lastwallheight = h;
  // The level is kept in the sector and worked out again only when its height has changed.
  if (h != sec->wallheightcache) {
    sec->wallheightcache = h;
    int32_t level = 0;
    // Counts the doublings above 128 units: 1000 >> 7 is 7, which halves to 3 and 1 before
    // reaching 0, so the level is 2 and heightbits 11.
    for (int32_t v = h >> 7;;) {
      v >>= 1;
      if (v == 0) break;
      level++;
    }
    sec->wallheightlevel = level > 8 ? 8 : level;
  }
  const heightbits_t& e = heightbitstable[sec->wallheightlevel];
  maxwallscale = e.scalelimit;
  heightbits = e.bits;
  heightunit = 1 << heightbits;
  heightshift = 16 - heightbits;
  heightdivisor = 1 << heightshift;
}

fixed_t R_ScaleFromGlobalAngle(angle_t visangle, bool& clamped) {
  // The scale is projectiony times the sine of the angle to the wall, over rw_distance times the
  // sine of the angle to the view. rw_distance and rw_normalangle must belong to the current seg.
  const angle_t anglea = visangle - viewangle + ANG90;
  const angle_t angleb = visangle - rw_normalangle + ANG90;
  const fixed_t num = FixedMulInt(projectiony, precisesine[angleb >> 16]);
  const fixed_t den = FixedMulInt(rw_distance, precisesine[anglea >> 16]);
  clamped = false;
  // Catches quotients of 65536.0 or more, which 16.16 cannot hold, before the division; a den of 0
  // with a num of 0 or more is among them.
  if (den <= num >> 16) {
    // Stays false while precisescalefromglobalangle is off, so R_StoreWallRange then keeps the
    // fixed path even at a limit.
    clamped = precisescalefromglobalangle;
    return maxwallscale;
  }
  const fixed_t scale = FixedDivInt(num, den);
  if (scale > maxwallscale) {
    clamped = precisescalefromglobalangle;
    return maxwallscale;
  }
  if (scale < 256) {
    clamped = precisescalefromglobalangle;
    return 256;
  }
  return scale;
}

fixed_t R_ScaleFromGlobalAngleFixed(angle_t visangle) {
  bool clamped;
  return R_ScaleFromGlobalAngle(visangle, clamped);
}

double R_ScaleFromGlobalAngleFloat(angle_t visangle) {
  const angle_t anglea = visangle - viewangle + ANG90;
  const angle_t angleb = visangle - rw_normalangle + ANG90;
  // Converts a 32-bit angle to radians: 0x40000000 becomes a quarter turn, pi / 2.
  constexpr double TURN = 2 * std::numbers::pi / 4294967296.0;
  const double den = rw_distance * std::sin(anglea * TURN);
  const double num = projectiony * std::sin(angleb * TURN);
  // The result stays within 256 to maxwallscale, as in the fixed routine; a division by zero goes
  // to the limit its sign points to.
  if (den == 0) return num >= 0 ? maxwallscale : 256;
  const double scale = num / den * 65536;
  if (scale < 256) return 256;
  if (scale > maxwallscale) return maxwallscale;
  return scale;
}

drawseg_t* R_BeginWallRange(int32_t start, int32_t stop) {
  drawseg_t* ds = R_NewDrawSeg();
  if (!ds) return nullptr;
  ds->curline = curline;
  ds->cliprecord = cur3dfloor;
  sidedef = curline->sidedef;
  linedef = curline->linedef;
  // Set only after a drawseg was obtained, so a wall dropped for lack of one is not marked as seen
  // on the automap.
  linedef->flags |= ML_MAPPED;

  // Both scale routines read the normal and the distance, so these must be set before a scale is
  // asked for.
  rw_normalangle = curline->angle + ANG90;
  rw_distance = R_ViewToSegDistance(curline);
  rw_x = ds->x1 = start;
  ds->x2 = stop;
  rw_stopx = stop + 1;
  return ds;
}

// Both ends are inclusive. Only the ends are trimmed: with 10, 11 and 20 solid, 10..20 becomes
// 12..19, while solid columns in between stay in the range.
void R_StoreWallRange(int32_t start, int32_t stop) {
  while (start <= stop && solidcol[start]) start++;
  while (stop >= start && solidcol[stop]) stop--;
  if (start > stop) return;
  // Handed over before a drawseg is taken, so nothing is held here for a sloped wall.
  if (curline->linedef->renderflags & RF_SLOPED) {
    R_StoreSlopedWallRange(start, stop);
    return;
  }
  drawseg_t* ds = R_BeginWallRange(start, stop);
  if (!ds) return;

  if (curline->length >= 1024) {
    R_StoreWallRangeFloat(ds, start, stop);
    return;
  }
  // A wall with a 3D floor behind it: the back sector has a control sector.
  const bool has3dside = backsector && backsector->midsec >= 0;
  bool clamped;
  rw_scale = R_ScaleFromGlobalAngle(viewangle + xtoviewangle[start], clamped);
  // The float routine gets the same drawseg and overwrites its scales, so falling back, even after
  // the second scale, uses no further entry. 0x400000 is scale 64.
  if (clamped || (precisescalefromglobalangle && has3dside && rw_scale > 0x400000)) {
    R_StoreWallRangeFloat(ds, start, stop);
    return;
  }
  ds->scale1 = rw_scale;
  if (start < stop) {
    ds->scale2 = R_ScaleFromGlobalAngle(viewangle + xtoviewangle[stop], clamped);
    if (clamped || (precisescalefromglobalangle && has3dside && ds->scale2 > 0x400000)) {
      R_StoreWallRangeFloat(ds, start, stop);
      return;
    }
    // The last column is stop - start steps away: scales 0x10000 and 0x14000 over columns 0 to 4
    // give a step of 0x1000. A single column is kept out, as it would divide by zero.
    rw_scalestep = ds->scalestep = (ds->scale2 - rw_scale) / (stop - start);
  } else {
    ds->scale2 = ds->scale1;
  }
  worldtop = frontsector->ceilingheight - viewz;
  worldbottom = frontsector->floorheight - viewz;
  // Must come before StoreCommon, whose height routines divide by heightdivisor.
  R_SetWallHeightBits(frontsector);
  StoreCommon(ds, false, FixedHeights);
}

void R_StoreWallRangeFloat(drawseg_t* ds, int32_t start, int32_t stop) {
  rw_scalef = R_ScaleFromGlobalAngleFloat(viewangle + xtoviewangle[start]);
  // The integer scales are rounded copies of the doubles; usefloatscale marks scale1f and
  // scalestepf as filled in.
  rw_scale = ds->scale1 = Round32(rw_scalef);
  ds->scale1f = rw_scalef;
  ds->usefloatscale = 1;
  if (start < stop) {
    const double scale2 = R_ScaleFromGlobalAngleFloat(viewangle + xtoviewangle[stop]);
    rw_scalestepf = (scale2 - rw_scalef) / (stop - start);
    ds->scale2 = Round32(scale2);
    rw_scalestep = ds->scalestep = Round32(rw_scalestepf);
    ds->scalestepf = rw_scalestepf;
  } else {
    ds->scale2 = rw_scale;
    ds->scalestepf = 0;
  }
  worldtop = frontsector->ceilingheight - viewz;
  worldbottom = frontsector->floorheight - viewz;
  R_SetWallHeightBits(frontsector);
  StoreCommon(ds, true, FloatHeights);
}

// Entry for callers with a height routine of their own; it runs the integer loops. With sloped
// set, worldhigh and worldlow are not computed here, so the caller must have set them.
void R_StoreWallRangeWith(drawseg_t* ds, void (*heights)(drawseg_t*), bool sloped) {
  StoreCommon(ds, false, heights, sloped);
}

void R_WallLightsOf(const sector_t* sec, const uint8_t* const*& lights, int32_t& lightnum, bool& fog) {
  int32_t index = (sec->lightlevel >> LIGHTSEGSHIFT) + extralight;
  // Walls along the x axis go one light step down and walls along the y axis one up. The direction
  // comes from curline, which must be set even when sec is another sector.
  if (r_fakecontrast) {
    if (curline->v1->y == curline->v2->y)
      index--;
    else if (curline->v1->x == curline->v2->x)
      index++;
  }
  // Clamped after the extra light and the contrast, since either can push the index out of the
  // table. The caller gets the clamped value in lightnum.
  if (index < 0) index = 0;
  if (index > LIGHTLEVELS - 1) index = LIGHTLEVELS - 1;
  fog = (sec->flags & SF_FOG) != 0;
  lights = fog ? scalelightfog[index] : scalelight[index];
  lightnum = index;
}
