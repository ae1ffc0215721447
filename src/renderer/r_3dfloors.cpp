/*
 * Draws slabs that hang inside a sector: the sector's midsec names a control sector whose floor
 * and ceiling are the slab's underside and top. R_Project3DFloor clips a subsector to the view,
 * projects the slab's outline into a record with a plane, and narrows ceilingclip and floorclip,
 * so what is projected later is cut by what came earlier. R_Store3DFloorSide works out which
 * height ranges of a slab's side show at a wall and reserves its texture columns in openings;
 * R_Draw3DFloorSide then draws those columns and marks them done. The planes are drawn from the
 * last record back to the first.
 */
#include "renderer/r_3dfloors.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "renderer/drawers32/r_cache32.h"
#include "renderer/r_bsp.h"
#include "renderer/r_clippoint.h"
#include "renderer/r_colormap.h"
#include "renderer/r_data.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_frame.h"
#include "renderer/r_maskedsegs.h"
#include "renderer/r_plane.h"
#include "renderer/r_project.h"
#include "renderer/r_segs.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "resources/i_video.h"
#include "resources/r_2dhooks.h"
#include "resources/r_2dservices.h"

// The first numclip3dfloors records are in use. Those up to index maxclip3dfloorallocated (-1:
// none) own row buffers, which outlast their use and are taken again.
clip3dfloor_t clip3dfloors[MAXCLIP3DFLOORS];
int32_t numclip3dfloors = 0;
int32_t maxclip3dfloorallocated = -1;
// The record of the subsector projected last; null when it has no slab, lies out of view or found
// the pool full.
clip3dfloor_t* cur3dfloor = nullptr;

namespace {

// Null for a null sector or a midsec that names no sector; callers take that as "no slab here".
const sector_t* ControlOf(const sector_t* sec) {
  return sec && sec->midsec >= 0 && sec->midsec < numsectors ? &sectors[sec->midsec] : nullptr;
}

struct screenpoint_t {
  int32_t column, row;
};

// The outline of the face on the screen, the closing point included.
std::vector<screenpoint_t> outline;

// Path coordinates are eighths of a map unit relative to the viewer: X = 8 gives 8 * 8192 = 65536,
// one unit from viewx. Points past MAX3DFLOOROUTLINE are dropped, and an empty path leaves the
// outline empty.
void ProjectOutline(const ClipperLib::Path& path, fixed_t height) {
  outline.clear();
  const size_t n = path.size() < size_t(MAX3DFLOOROUTLINE) ? path.size() : size_t(MAX3DFLOOROUTLINE);
  for (size_t i = 0; i < n; i++) {
    screenpoint_t p;
    R_ProjectPointFloat(fixed_t(path[i].X * 8192 + viewx), fixed_t(path[i].Y * 8192 + viewy), height, p.row,
                        p.column);
    outline.push_back(p);
  }
  if (!outline.empty()) outline.push_back(outline.front());
}

// Besides fitting int16_t, the limits stay inside 0x7FFF and -32768, the values that mark a
// record's column as untouched.
int16_t ClampRow(int64_t y) { return int16_t(y < -32000 ? -32000 : (y > 32000 ? 32000 : y)); }

// The outline's edges into the record's rows, and with a plane into the
// plane's rows (clamped to the view) and its column range.
void RasteriseOutline(clip3dfloor_t* rec, visplane_t* pl) {
  // Written as i + 1 < size because size() - 1 would wrap round for an empty outline.
  for (size_t i = 0; i + 1 < outline.size(); i++) {
    screenpoint_t a = outline[i], b = outline[i + 1];
    // Left to right, so that the column loop runs upwards and the slope's divisor is positive.
    if (a.column > b.column) std::swap(a, b);
    const int32_t first = a.column < 0 ? 0 : a.column;
    const int32_t last = b.column > viewwidth - 1 ? viewwidth - 1 : b.column;
    if (first > last) continue;
    // Rows per column in 16.16: from column 10, row 20 to column 14, row 30 it is 163840 (2.5),
    // which puts column 12 on row 25. A vertical edge records only a's row; b's comes from the
    // next edge, which starts there.
    const int64_t slope =
        b.column == a.column ? 0 : (int64_t(b.row - a.row) << FRACBITS) / int64_t(b.column - a.column);
    for (int32_t x = first; x <= last; x++) {
      const int16_t y = ClampRow((int64_t(a.row) * FRACUNIT + slope * (x - a.column)) / FRACUNIT);
      if (y < rec->top[x]) rec->top[x] = y;
      if (y > rec->bottom[x]) rec->bottom[x] = y;
      if (!pl) continue;
      // The plane's rows are unsigned, so the row is clamped before the cast. They are indexed by
      // x + 1, as its arrays have a spare entry at either end.
      const uint16_t yc = uint16_t(y < 0 ? 0 : (y > viewheight - 1 ? viewheight - 1 : y));
      if (yc < pl->top[x + 1]) pl->top[x + 1] = yc;
      if (yc > pl->bottom[x + 1]) pl->bottom[x + 1] = yc;
    }
    if (pl) {
      if (first < pl->minx) pl->minx = first;
      if (last > pl->maxx) pl->maxx = last;
    }
  }
}

}  // namespace

clip3dfloor_t* R_New3DFloorRecord() {
  // With the pool full the caller gets null and leaves the slab out.
  if (numclip3dfloors >= MAXCLIP3DFLOORS) return nullptr;
  clip3dfloor_t* rec = &clip3dfloors[numclip3dfloors];
  // Buffers are made the first time an index is reached and sized by the screen width of that
  // moment. Later uses do not check the size, so a wider screen needs R_Release3DFloorBuffers
  // first.
  if (numclip3dfloors > maxclip3dfloorallocated) {
    const int32_t w = soft_screenwidth;
    rec->plane = static_cast<visplane_t*>(Z_Malloc(int32_t(sizeof(visplane_t)), ZT_LEVEL, nullptr));
    std::memset(static_cast<void*>(rec->plane), 0, sizeof(visplane_t));
    rec->plane->top = static_cast<uint16_t*>(Z_Malloc(2 * w + 4, ZT_LEVEL, nullptr));
    rec->plane->bottom = static_cast<uint16_t*>(Z_Malloc(2 * w + 4, ZT_LEVEL, nullptr));
    rec->top = static_cast<int16_t*>(Z_Malloc(2 * w, ZT_LEVEL, nullptr));
    rec->bottom = static_cast<int16_t*>(Z_Malloc(2 * w, ZT_LEVEL, nullptr));
    maxclip3dfloorallocated = numclip3dfloors;
  }
  numclip3dfloors++;
  return rec;
}

void R_Release3DFloorBuffers() {
  for (int32_t i = 0; i <= maxclip3dfloorallocated && i < MAXCLIP3DFLOORS; i++) {
    clip3dfloor_t& rec = clip3dfloors[i];
    if (rec.plane) {
      // The rows are reached through the plane and so go before it.
      Z_Free(rec.plane->top);
      Z_Free(rec.plane->bottom);
      Z_Free(rec.plane);
    }
    if (rec.top) Z_Free(rec.top);
    if (rec.bottom) Z_Free(rec.bottom);
    // Clears the freed pointers; with maxclip3dfloorallocated back at -1, R_New3DFloorRecord
    // allocates anew.
    rec = clip3dfloor_t{};
  }
  maxclip3dfloorallocated = -1;
  numclip3dfloors = 0;
  cur3dfloor = nullptr;
}

void R_Install3DFloors() { r_free3dfloorbuffershook = R_Release3DFloorBuffers; }

// Sets cur3dfloor to the new record or null. The floor light is overwritten as soon as the sector
// has a slab, even if the slab turns out to be out of view, and is left alone otherwise.
void R_Project3DFloor(subsector_t* sub, int16_t* floorlightlevel) {
  cur3dfloor = nullptr;
  const sector_t* sec = sub ? sub->sector : nullptr;
  const sector_t* c = ControlOf(sec);
  if (!c) return;
  *floorlightlevel = c->lightlevel;

  fixed_t height, otherheight;
  int32_t picnum;
  bool above, outside = true;
  // Picks the face that the viewer can see. For a slab from 64 to 96, viewz 40 sees the underside
  // at 64, viewz 120 the top at 96, and viewz 80 is inside and sees neither. A viewz of exactly 64
  // or 96 counts as inside.
  if (viewz < c->floorheight) {
    height = c->floorheight, otherheight = c->ceilingheight, picnum = c->floorpic, above = false;
  } else {
    above = true;
    height = c->ceilingheight, otherheight = c->floorheight;
    if (c->ceilingheight < viewz) {
      picnum = c->ceilingpic;
    } else {
      picnum = 0;
      outside = false;
    }
  }

  // Kept from call to call, so that they keep their memory.
  static ClipperLib::Path subject;
  static ClipperLib::Path clipped;
  subject.clear();
  for (int32_t i = 0; i < sub->numlines; i++) subject.push_back(R_ClipPointOfVertex(segs[sub->firstline + i].v1));
  // The near edge a degree wider either side.
  constexpr angle_t ANGLE1 = 0xB60B60;
  if (!R_ClipToViewWedge(subject, clipped, ANGLE1)) return;
  // Taken only after the clipping, so that a slab out of view uses up no record.
  clip3dfloor_t* rec = R_New3DFloorRecord();
  if (!rec) return;

  // The row pointers are set aside because the reset of *pl below would lose them.
  visplane_t* pl = rec->plane;
  uint16_t* plt = pl->top;
  uint16_t* plb = pl->bottom;
  // Every top becomes 65535 and every bottom 0, so the first row written always counts, and an
  // untouched column has top > bottom, which means empty.
  std::memset(plt, 0xFF, size_t(soft_screenwidth + 2) * 2);
  std::memset(plb, 0, size_t(soft_screenwidth + 2) * 2);
  for (int32_t x = 0; x < soft_screenwidth; x++) rec->top[x] = 0x7FFF, rec->bottom[x] = -32768;
  *pl = visplane_t{};
  pl->top = plt;
  pl->bottom = plb;
  pl->height = height;
  pl->picnum = picnum;
  // The top face is lit by the space above the slab, the sector's own light; the underside by the
  // control sector's.
  pl->lightlevel = above ? sec->lightlevel : c->lightlevel;
  // An empty range: if no edge reaches the screen, the loop over minx..maxx below does not run.
  pl->minx = soft_screenwidth;
  pl->maxx = -1;
  pl->sectornum = -1;
  pl->xoffs = above ? c->ceiling_xoffs : c->floor_xoffs;
  pl->yoffs = above ? c->ceiling_yoffs : c->floor_yoffs;
  pl->angle = above ? c->ceilingangle : c->floorangle;
  pl->originx = above ? c->ceilinganglex : c->flooranglex;
  pl->originy = above ? c->ceilingangley : c->floorangley;
  // The control sector's flags also serve as plane flags. The ripple of the face not seen is
  // removed, and the top face takes its fog from the sector around it.
  int32_t flags = int32_t(c->flags) | PLANE_3DFLOOR;
  if (above) {
    flags &= ~(PLANE_FOG | PLANE_FLOORRIPPLE);
    if (sec->flags & SF_FOG) flags |= PLANE_FOG;
  } else {
    flags &= ~PLANE_CEILINGRIPPLE;
  }
  // R_Draw3DFloorPlanes skips planes with this flag; only the rows and the clipping of such a
  // record matter.
  if (!outside) flags |= PLANE_INSIDE3DFLOOR;
  pl->flags = flags;

  // The chosen face goes into the plane and the record, the other face into the record alone,
  // whose rows thus span the whole slab. Both calls share the one outline, so each must be
  // rasterised before the next is projected.
  ProjectOutline(clipped, height);
  RasteriseOutline(rec, pl);
  ProjectOutline(clipped, otherheight);
  RasteriseOutline(rec, nullptr);

  // The face's rows, one row wider on either end, within the open rows of
  // the column; a face that reaches the open range's end closes it there.
  for (int32_t x = pl->minx; x <= pl->maxx; x++) {
    int32_t t = pl->top[x + 1], b = pl->bottom[x + 1];
    const int32_t cc = ceilingclip[x], fc = floorclip[x];
    // Rows 50..80 become 49..81. An untouched column (65535, 0) fails the test and stays empty.
    if (t < b) {
      if (t != 0) t--;
      if (b < viewheight - 1) b++;
    }
    // Top 1 and bottom 0 mark an empty column. Neither clip test below can pass with these values,
    // so an empty column closes nothing.
    if (fc - 1 <= t || b <= cc + 1) {
      t = 1, b = 0;
    } else {
      if (b > fc - 1) b = fc - 1;
      if (t < cc + 1) t = cc + 1;
    }
    // With ceilingclip 9 and floorclip 100, rows 10..99 are open. A face on rows 5..40 is widened
    // to 4..41 and cut to 10..41; ceilingclip becomes 41 and floorclip stays. A face over all open
    // rows moves both, which shuts the column.
    if (t <= cc + 1 && b > cc) ceilingclip[x] = int16_t(b);
    if (b >= fc - 1 && t < fc) floorclip[x] = int16_t(t);
    pl->top[x + 1] = uint16_t(t);
    pl->bottom[x + 1] = uint16_t(b);
  }
  rec->subsector = sub;
  cur3dfloor = rec;
}

// Gives the sector that the slab hangs in, not its control sector.
const sector_t* R_3DFloorRecordSector(const clip3dfloor_t* record) {
  return record && record->subsector ? record->subsector->sector : nullptr;
}

// Records the side of back's slab as seen from front. Without a slab in back the drawseg is left
// untouched; numranges 0 means that no side is drawn.
void R_Store3DFloorSide(drawseg_t* ds, sector_t* front, sector_t* back) {
  const sector_t* b = ControlOf(back);
  if (!b) return;
  const sector_t* f = ControlOf(front);
  ds->numranges = 0;
  if (!f) {
    if (front->floorheight >= b->ceilingheight || b->floorheight >= front->ceilingheight) return;
    ds->numranges = 1;
    ds->rangelight[0] = front->lightlevel;
    ds->rangefog[0] = (front->flags & SF_FOG) != 0;
  } else {
    // lo..hi is the opening that the two sectors share.
    const fixed_t lo = back->floorheight > front->floorheight ? back->floorheight : front->floorheight;
    const fixed_t hi = back->ceilingheight < front->ceilingheight ? back->ceilingheight : front->ceilingheight;
    if (b->ceilingheight < lo || hi < b->floorheight) return;
    if (f->ceilingheight < lo || hi < f->floorheight || front->ceilingheight < b->ceilingheight ||
        b->floorheight < front->floorheight ||
        (f->floorheight == b->floorheight && f->ceilingheight == b->ceilingheight))
      return;
    // After the tests above, u and v equal the back slab's own top and bottom.
    const fixed_t u = front->ceilingheight < b->ceilingheight ? front->ceilingheight : b->ceilingheight;
    const fixed_t v = front->floorheight > b->floorheight ? front->floorheight : b->floorheight;
    // The slabs overlap in height. With a back slab of 0..128 and a front slab of 32..64, the
    // ranges are 128..64 in the front sector's light and 32..0 in the front slab's light. A front
    // slab that covers the whole side leaves no range.
    if (v < f->ceilingheight && f->floorheight < u) {
      // The front slab cuts the side: what shows above and below it.
      if (f->ceilingheight < u) {
        ds->rangetop[ds->numranges] = u;
        ds->rangebottom[ds->numranges] = f->ceilingheight;
        ds->rangelight[ds->numranges] = front->lightlevel;
        ds->rangefog[ds->numranges] = (front->flags & SF_FOG) != 0;
        ds->numranges++;
      }
      if (v < f->floorheight) {
        ds->rangetop[ds->numranges] = f->floorheight;
        ds->rangebottom[ds->numranges] = v;
        ds->rangelight[ds->numranges] = f->lightlevel;
        ds->rangefog[ds->numranges] = (f->flags & SF_FOG) != 0;
        ds->numranges++;
      }
    } else {
      // The slabs do not overlap. A front slab below the side leaves it in the sector's light; one
      // above it puts it in the slab's light.
      const sector_t* lit = f->floorheight < u ? front : f;
      ds->numranges = 1;
      ds->rangelight[0] = lit->lightlevel;
      ds->rangefog[0] = (lit->flags & SF_FOG) != 0;
    }
  }
  // The side's texture columns; with the pool full the side is not drawn.
  const int32_t count = rw_stopx - rw_x;
  if (count < 0 || !openings || int64_t(lastopening) + count > openingssize) {
    ds->numranges = 0;
    return;
  }
  maskedtexture = true;
  // Offset by rw_x so that the array is indexed by screen column: with rw_x 100 and lastopening
  // 5000, column 100 is openings[5000].
  maskedtexturecol = ds->maskedtexturecol = ds->maskedtexturecol3d = openings + lastopening - rw_x;
  lastopening += count;
  ds->ctrlsector = const_cast<sector_t*>(b);
  const line_t* line = back->midline >= 0 && back->midline < numlines ? &lines[back->midline] : nullptr;
  // The side texture comes from the first side of back's midline; when this is null,
  // DrawSideRanges draws nothing.
  ds->ctrlside = line && line->sidenum[0] >= 0 && line->sidenum[0] < numsides ? &sides[line->sidenum[0]] : nullptr;
}

namespace {

// One height range of a slab side: its top and bottom and the light row,
// light index and fog flag it is drawn in.
struct siderange_t {
  fixed_t top, bottom;
  const lighttable_t* const* lights;
  int32_t lightnum;
  bool fog;
};

// The local sector only carries the stored light level and fog flag into R_WallLightsOf.
siderange_t SideRange(const drawseg_t* ds, int32_t i, fixed_t top, fixed_t bottom) {
  sector_t lit;
  lit.lightlevel = int16_t(ds->rangelight[i]);
  lit.flags = ds->rangefog[i] ? SF_FOG : 0;
  siderange_t r{top, bottom, nullptr, 0, false};
  R_WallLightsOf(&lit, r.lights, r.lightnum, r.fog);
  return r;
}

// The 8-bit light row entry and the 32-bit light value of a column at a
// scale (its whole part for the float scale).
void ColumnLight(const siderange_t& r, int64_t scale) {
  // DrawSideRanges has already set the fixed colormap for all columns.
  if (fixedcolormap) return;
  // Scaled to a 320-wide screen, so that light does not depend on resolution: scale 65536 gives
  // index 16 at width 320 and 8 at width 640, before the clamp.
  int64_t index = ((scale >> 12) * 320) / soft_screenwidth;
  index = index < 0 ? 0 : (index > MAXLIGHTSCALE - 1 ? MAXLIGHTSCALE - 1 : index);
  dc_colormap = r.lights[index];
  if (!videomode32) return;
  dc_colormap32 = R_GetColormap32(dc_colormap);
  if (forcecolormaps) {
    dc_light32 = R_LightFromColormap32(dc_colormap);
  } else {
    // A finer table than the 8-bit one: scale 65536 at width 640 gives 1024 here, before the
    // clamp.
    int64_t i = scale <= 0x1000000 ? ((scale >> 5) * 320) / soft_screenwidth : ((scale >> 5) / soft_screenwidth) * 320;
    i = i < 0 ? 0 : (i > MAXLIGHTSCALE32 - 1 ? MAXLIGHTSCALE32 - 1 : i);
    dc_light32 = scalelight32[r.lightnum][i];
  }
}

// cursor: the side's texture columns over its ranges (no lump is freed
// meanwhile).
void DrawSideColumn(texturecolumncursor_t& cursor, int32_t texture, int32_t v) {
  if (videomode32) {
    // v counts eighths of a column: 43 is column 5, eighth 3. The eighth is passed only as
    // dc_subcolumnraw, which picks the external picture's column; dc_subcolumn 0 keeps the 8-bit
    // texture's columns unblended.
    dc_subcolumn = 0;
    dc_subcolumnraw = v & 7;
    R_CacheWallColumn32(texture, v >> 3);
  } else {
    dc_source = R_GetTextureColumn(cursor, texture, v >> 3);
  }
  if (depthbufferactive)
    R_DepthClipColumn(basecolfunc);
  else
    basecolfunc();
  if (zbufferactive && r_lightmaponmasked) R_AddWallColumnToZBuffer();
}

// The side's ranges over columns x1..x2, the fixed or the float scale.
template <bool FLOAT>
void DrawSideRanges(drawseg_t* ds, int32_t x1, int32_t x2, const siderange_t* ranges, int32_t count) {
  if (!ds->ctrlside || !ds->maskedtexturecol3d || !ds->curline) return;
  const side_t* side = ds->ctrlside;
  if (side->midtexture < 0 || side->midtexture >= numtextures) return;
  const int32_t texture = texturetranslation[size_t(side->midtexture)];
  if (texture <= 0 || texture >= numtextures) return;
  curline = ds->curline;
  R_GetColumn(texture, 0);
  dc_texheight = textureheight[size_t(texture)] >> FRACBITS;
  const int16_t* bottomclip = ds->sprbottomclip ? ds->sprbottomclip : screenheightarray;
  const int16_t* topclip = ds->sprtopclip ? ds->sprtopclip : negonearray;
  if (fixedcolormap) {
    dc_colormap = fixedcolormap;
    if (videomode32) {
      dc_colormap32 = R_GetColormap32(dc_colormap);
      dc_light32 = fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(dc_colormap);
    }
  }
  texturecolumncursor_t cursor;
  for (int32_t x = x1; x <= x2; x++) {
    const int16_t v = ds->maskedtexturecol3d[x];
    if (v == MASKEDCOLUMNDONE) continue;
    // Counted from the drawseg's start, not from x1, so that a side drawn in pieces gets the same
    // scales.
    const int32_t step = x - ds->x1;
    dc_x = x;
    for (int32_t i = 0; i < count; i++) {
      const siderange_t& r = ranges[i];
      const fixed_t mid = r.top - viewz;
      const int64_t h = (int64_t(r.top) - int64_t(r.bottom)) / FRACUNIT;
      int64_t yl, yh, scalewhole;
      if constexpr (FLOAT) {
        const double scale = double(step) * ds->scalestepf + ds->scale1f;
        scalewhole = int64_t(scale);
        int64_t iscale;
        // The inverse in 16.16: scale 131072 (2.0) gives 32768 (0.5). Below 4 the quotient would
        // pass the limit, and 0 would divide by zero, so the limit is used directly.
        if (std::fabs(scale) >= 4) {
          iscale = int64_t(4294967296.0 / scale);
          iscale = iscale < -0x3FFFFFFF ? -0x3FFFFFFF : (iscale > 0x3FFFFFFF ? 0x3FFFFFFF : iscale);
        } else {
          iscale = scale < 0 ? -0x3FFFFFFF : 0x3FFFFFFF;
        }
        if (iscale > -4 && iscale < 4) iscale = iscale <= 0 ? -4 : 4;
        dc_iscale = fixed_t(iscale);
        const double top = scale * mid / 65536.0;
        const double bottomoffset = scale * double(h);
        // With the horizon at row 100, scale 1.0, a top 40 units above the eye and a height of 64,
        // yl is 61 and yh is 124: 64 rows.
        yl = int64_t((centeryfrac - top + 65536.0) / 65536.0);
        yh = int64_t((centeryfrac - top + bottomoffset) / 65536.0);
      } else {
        // Unsigned arithmetic, so that an overflow wraps instead of being undefined.
        const fixed_t scale = fixed_t(uint32_t(ds->scale1) + uint32_t(step) * uint32_t(ds->scalestep));
        scalewhole = scale;
        dc_iscale = fixed_t(0xFFFFFFFFu / uint32_t(scale != 0 ? scale : 1));
        // Start and step are multiplied separately, which gives the same rows as adding a fixed
        // step per column.
        const int64_t topstart = int64_t(FixedMulInt(mid, ds->scale1)) + int64_t(step) * FixedMulInt(mid, ds->scalestep);
        const int64_t bottomoffset = int64_t(scale) * h;
        const int64_t sprtop = int64_t(centeryfrac) - topstart;
        yl = (sprtop + 0x10000) / 65536;
        yh = (sprtop + bottomoffset) / 65536;
      }
      // Both clip values are exclusive: the rows kept lie strictly between topclip and bottomclip.
      if (yh >= bottomclip[x]) yh = bottomclip[x] - 1;
      if (topclip[x] >= yl) yl = topclip[x] + 1;
      // A column wholly above the view draws nothing (no stray row 0).
      if (yh < yl) continue;
      dc_yl = int32_t(yl);
      dc_yh = int32_t(yh);
      dc_texturemid = mid + side->rowoffset;
      dc_fog = r.fog;
      dc_lightnum = r.lightnum;
      ColumnLight(r, scalewhole);
      DrawSideColumn(cursor, texture, v);
    }
    // Set after all ranges, since they share the column's v; a later call over the same columns
    // then skips it.
    ds->maskedtexturecol3d[x] = MASKEDCOLUMNDONE;
  }
}

// Uses the control sector's heights because R_Store3DFloorSide sets no rangetop or rangebottom
// when the front has no slab or the slabs do not overlap.
siderange_t WholeSide(const drawseg_t* ds) {
  return SideRange(ds, 0, ds->ctrlsector->ceilingheight, ds->ctrlsector->floorheight);
}

}  // namespace

void R_Draw3DFloorSideRange1(drawseg_t* ds, int32_t x1, int32_t x2) {
  const siderange_t r = WholeSide(ds);
  DrawSideRanges<false>(ds, x1, x2, &r, 1);
}

void R_Draw3DFloorSideRange1Float(drawseg_t* ds, int32_t x1, int32_t x2) {
  const siderange_t r = WholeSide(ds);
  DrawSideRanges<true>(ds, x1, x2, &r, 1);
}

void R_Draw3DFloorSideRange2(drawseg_t* ds, int32_t x1, int32_t x2) {
  // Range 0 is the part above the front slab, range 1 the part below it.
  const siderange_t r[2] = {SideRange(ds, 0, ds->rangetop[0], ds->rangebottom[0]),
                            SideRange(ds, 1, ds->rangetop[1], ds->rangebottom[1])};
  DrawSideRanges<false>(ds, x1, x2, r, 2);
}

void R_Draw3DFloorSideRange2Float(drawseg_t* ds, int32_t x1, int32_t x2) {
  const siderange_t r[2] = {SideRange(ds, 0, ds->rangetop[0], ds->rangebottom[0]),
                            SideRange(ds, 1, ds->rangetop[1], ds->rangebottom[1])};
  DrawSideRanges<true>(ds, x1, x2, r, 2);
}

void R_Draw3DFloorSide(drawseg_t* ds, int32_t x1, int32_t x2) {
  if (!ds || !ds->ctrlsector) return;
  const drawfunc_t saved = colfunc;
  if (ds->numranges == 1)
    (ds->usefloatscale ? R_Draw3DFloorSideRange1Float : R_Draw3DFloorSideRange1)(ds, x1, x2);
  else if (ds->numranges == 2)
    (ds->usefloatscale ? R_Draw3DFloorSideRange2Float : R_Draw3DFloorSideRange2)(ds, x1, x2);
  colfunc = saved;
}

void R_Draw3DFloorPlanes() {
  if (numclip3dfloors == 0) return;
  R_DepthBufferStart();
  // Records projected earlier narrowed the clip rows of later ones and so lie in front; going
  // backwards draws far planes before near ones.
  for (int32_t i = numclip3dfloors - 1; i >= 0; i--) {
    visplane_t* pl = clip3dfloors[i].plane;
    if (!(pl->flags & PLANE_INSIDE3DFLOOR)) R_DrawPlane(pl);
  }
}

void R_Draw3DFloorPlanesMultiThread() {
  // Without records R_DepthBufferStart is not called, so the flush is skipped too.
  if (numclip3dfloors == 0) return;
  R_Draw3DFloorPlanes();
  R_DepthBufferFlush();
}
