// The masked-pass drawing of voxel models: each column of slabs is placed
// by the thing's position and the model's angle, then drawn as solid-colour
// blocks, or as single dots when the model is small on screen.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "actordef/info_h.h"
#include "game/g_game.h"
#include "play/p_common.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_colorcolumns.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_lights.h"
#include "renderer/r_zbuffer.h"
#include "renderer/r_main.h"
#include "renderer/r_project.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/r_trans8.h"
#include "renderer/r_view.h"
#include "renderer/r_voxels.h"
#include "renderer/r_blend.h"
#include "renderer/r_border.h"
#include "resources/r_2dservices.h"
#include "actordef/sc_voxeldefs.h"
#include "resources/vx_voxelmodel.h"

// Inclusive screen columns the models may touch. R_DrawVoxelVisSprite sets them before
// R_DrawThingVoxel reads them; the starting pair 0 and -1 is an empty range, with which nothing is
// drawn.
int32_t voxelclipx1 = 0, voxelclipx2 = -1;

namespace {

// The block drawer of the model being drawn: a batched style drawer
// reading voxelsource, or none for the solid-colour drawers.
drawfunc_t voxelstyledrawer = nullptr;
// One colour repeated 256 times, so a textured drawer paints it whichever of these texels it
// samples. voxelsourceindex tells which colour is in place, -1 for none known.
uint8_t voxelsource[256];
int32_t voxelsourceindex = -1;

void FillSource(uint8_t index) {
  if (voxelsourceindex == index) return;
  std::memset(voxelsource, index, sizeof(voxelsource));
  voxelsourceindex = index;
}

// The solid-colour drawers over the batch width (the depth clipping hands
// over one column at a time that way).
void SolidBlock() {
  // The colour drawers take their width from dc_width; it goes back to 1 so that later single
  // columns are not drawn wide.
  dc_width = dc_batchcount;
  if (videomode32)
    R_DrawColorColumn32();
  else
    R_DrawColorColumn();
  dc_width = 1;
}

// What the blocks of one link share: the thing, the depth key of the
// column being drawn, and whether the pass records it in the z-buffer.
struct blockpass_t {
  mobj_t* thing;
  // A y scale: the larger the key, the nearer the block.
  uint32_t key;
  bool nowrite;
  bool record;
};

// Draws columns x1..x2 (already clipped) over rows yl..yh in one colour,
// behind the depth buffer when it is on.
void DrawBlock(int32_t x1, int32_t x2, int32_t yl, int32_t yh, uint8_t index, const blockpass_t& pass) {
  dc_x = x1;
  dc_yl = yl;
  dc_yh = yh;
  dc_batchcount = x2 - x1 + 1;
  drawfunc_t drawer = SolidBlock;
  if (voxelstyledrawer) {
    FillSource(index);
    dc_source = voxelsource;
    dc_texturemid = 0;
    dc_iscale = 1;
    drawer = voxelstyledrawer;
  } else {
    dc_colorindex = index;
  }
  if (!depthbufferactive)
    drawer();
  else if (pass.nowrite)
    R_DepthClipColumnsNoWrite(drawer, pass.key);
  else
    R_DepthClipColumns(drawer, pass.key);
  if (pass.record) R_MergeVoxelColumnToZBuffer(R_VoxelZBufferKey(fixed_t(pass.key)), pass.thing);
  dc_batchcount = 1;
}

// Runs of columns whose clipped rows are equal, each drawn as one block.
void DrawBlockRuns(int32_t x1, int32_t x2, int32_t yl, int32_t yh, uint8_t index, const blockpass_t& pass) {
  // The clip arrays hold the last row hidden above and the first hidden below, hence the + 1 and -
  // 1. With yl 10, yh 20, nothing hidden below, and mceilingclip 12 for columns 5 to 7 but 4 for
  // column 8, rows 13..20 go out as one block for 5..7 and rows 10..20 start another at 8.
  int32_t x = x1;
  while (x <= x2) {
    const int32_t a = std::max(yl, mceilingclip[x] + 1), b = std::min(yh, mfloorclip[x] - 1);
    int32_t end = x;
    while (end + 1 <= x2 && std::max(yl, mceilingclip[end + 1] + 1) == a && std::min(yh, mfloorclip[end + 1] - 1) == b)
      end++;
    if (a <= b) DrawBlock(x, end, a, b, index, pass);
    x = end + 1;
  }
}

struct projected_t {
  fixed_t tz;
  int32_t column;
  fixed_t yscale;
};

// The view depth, screen column and y scale of a map point; false when the
// point is nearer than 4 units.
bool ProjectCorner(fixed_t x, fixed_t y, projected_t& p) {
  // The offset from the view point is turned into the depth tz along the view and the distance tx
  // to its right. On false only tz has been set, so the column and the scale must not be used.
  const fixed_t trx = x - viewx, try_ = y - viewy;
  p.tz = FixedMul(trx, viewcos) + FixedMul(try_, viewsin);
  if (p.tz < 4 * FRACUNIT) return false;
  const fixed_t tx = FixedMul(trx, viewsin) - FixedMul(try_, viewcos);
  const fixed_t xscale = FixedDiv(projection, p.tz);
  p.column = int32_t((int64_t(centerxfrac) + ((int64_t(tx) * xscale) >> FRACBITS)) >> FRACBITS);
  p.yscale = FixedDiv(projectiony, p.tz);
  return true;
}

// A screen row (16.16) of height h seen at scale s.
int64_t RowFrac(fixed_t h, fixed_t s) { return int64_t(centeryfrac) - ((int64_t(h - viewz) * s) >> FRACBITS); }

fixed_t Scaled(fixed_t v, fixed_t k) { return k == FRACUNIT ? v : FixedMul(v, k); }

}  // namespace

bool R_IsVoxelThing(const mobj_t* thing) {
  return r_drawvoxels && thing && thing->state && thing->state->voxels && thing->state->voxels->Count() > 0;
}

// The result indexes mips, where level i has cells i + 1 times as coarse. With detail above 1, a
// scale of 1.0 gives level 0, 0.75 gives 1 and 0.25 gives 2; at detail 1 or less the full level is
// never used.
int32_t R_VoxelDetailLevel(int32_t detail, fixed_t xscale) {
  if (detail <= 1) return xscale < FRACUNIT ? 2 : 1;
  if (xscale >= FRACUNIT) return 0;
  return xscale < FRACUNIT / 2 ? 2 : 1;
}

// Dots are used while the column's longest slab comes out less than one pixel high: length 3 at
// scale 0.25 gives 0xC000 and dots, length 4 gives 0x10000 and blocks.
bool R_VoxelDotMode(uint16_t maxlength, fixed_t xscale) { return int64_t(maxlength) * xscale <= 0xFFFF; }

angle_t R_VoxelSpinAngle(int32_t speed, int32_t angleoffset) {
  // The spin follows the frame between tics, not while the ticker stands.
  const double tics = leveltime + (paused ? 0.0 : interpolationfraction / 65536.0);
  // speed is in degrees a second at 35 tics a second, and 11930464.708 is one degree as an angle:
  // speed 90 has made a quarter turn after 35 tics. fmod keeps the value within one turn, and a
  // negative one wraps in the cast.
  const double spin = std::fmod(double(speed) * (tics / 35.0) * 11930464.708, 4294967296.0);
  return angle_t(uint32_t(int64_t(spin))) - angle_t(uint32_t(angleoffset) * ANG1);
}

uint32_t R_VoxelZBufferKey(fixed_t s0) {
  const uint32_t s = uint32_t(s0);
  if (r_voxellightmapaccuracy <= 0) return s | 0xFFF;
  // Rounds the scale to the middle of a step, 256, 1024 or 4096 wide as it grows, so that close
  // scales share one key: 0x10000 to 0x100FF all give 0x1007F.
  if (r_voxellightmapaccuracy == 1) {
    if (s <= 0x20000) return (s | 0xFF) - 128;
    if (s <= 0x40000) return (s | 0x3FF) - 512;
    return (s | 0xFFF) - 2048;
  }
  return (s | 0x3F) - 32;
}

// Draws one linked model column by column in a sorted order. Columns that come out tiny are
// plotted as dots tested against depth, the key handed in for the whole thing; the others become
// screen rectangles with a depth key of their own, taken from one of their corners.
void R_DrawThingVoxel(mobj_t* thing, const voxelstate_t* link, fixed_t depth, int32_t flags) {
  if (!thing || !link) return;
  const voxeldef_t* def = VX_GetVoxelDef(link->voxelidx);
  if (!def) return;
  const TVoxelModel* model = def->model;
  if (!model || model->FrameCount() == 0) {
    I_Warning("R_DrawThingVoxel(): Can not load voxel %s\r\n", def->name);
    return;
  }
  const voxelmodel_t* frame = model->Frame(link->frame);
  if (!frame) return;

  const angle_t modelangle =
      R_VoxelSpinAngle((thing->flags & MF_DROPPED) ? def->droppedspin : def->placedspin, def->angleoffset);
  // Picks one of eight 45 degree sectors. Subtracting 0x70000000 equals adding 180 + 22.5 degrees,
  // which turns the direction around to point from the thing to the viewer and centres the
  // sectors.
  const int32_t r = int32_t((R_PointToAngle(thing->x, thing->y) + modelangle - thing->angle - 0x70000000u) >> 29);

  const fixed_t trx = thing->x - viewx, try_ = thing->y - viewy;
  const fixed_t tz = FixedMul(trx, viewcos) + FixedMul(try_, viewsin);
  if (tz <= 0x3FFFF) return;
  const fixed_t xscale = FixedDiv(projection, tz);
  const voxelmip_t& mip = frame->mips[R_VoxelDetailLevel(detaillevel, xscale)];
  if (mip.numcolumns <= 0) return;
  // Front to back against the depth buffer, else back to front.
  voxelslab_t* const* order = mip.sorted[depthbufferactive ? (r + 4) & 7 : r];
  const bool record = zbufferactive && zbuffermaskedrecording && !(flags & VSF_BACKTOFRONT);

  const int32_t x1 = std::max(voxelclipx1, 0), x2 = std::min(voxelclipx2, viewwidth - 1);
  if (x1 > x2) return;
  const fixed_t k = model->scale;
  const angle_t phi = thing->angle - modelangle;
  // The quarter turn added makes sinphi the cosine of phi and cosphi minus its sine. At phi 0 they
  // are about 1 and 0, so place maps u to -x and v to -y.
  const int32_t fine = int32_t((phi + 0x40000000u) >> ANGLETOFINESHIFT);
  const fixed_t sinphi = finesine[fine], cosphi = finecosine[fine];
  const auto place = [&](fixed_t u, fixed_t v, fixed_t& wx, fixed_t& wy) {
    wx = thing->x - FixedMul(u, sinphi) - FixedMul(v, cosphi);
    wy = thing->y + FixedMul(u, cosphi) - FixedMul(v, sinphi);
  };
  const fixed_t base = thing->z - thing->floorclip;

  for (int32_t c = 0; c < mip.numcolumns; c++) {
    const voxelslab_t* column = order[c];
    // The square a column covers is e wide and centred on (dx, dz); cu and cv are its low corner.
    const fixed_t e = column->unit * mip.divisor;
    const fixed_t cu = column->dx - e / 2, cv = column->dz - e / 2;
    if (R_VoxelDotMode(column->maxlength, xscale)) {
      fixed_t wx, wy;
      place(cu, cv, wx, wy);
      for (const voxelslab_t* s = column; s; s = s->next) {
        const fixed_t z = base + Scaled(s->top, k);
        if (z < thing->floorz || z > thing->ceilingz) continue;
        int32_t row, col;
        if (!R_ProjectPoint(wx, wy, z, row, col)) continue;
        if (col < x1 || col > x2 || row <= mceilingclip[col] || row >= mfloorclip[col]) continue;
        if (depthbufferactive && uint32_t(depth) < R_DepthBufferAt(col, row)) continue;
        dc_colorindex = s->index;
        if (videomode32)
          R_DrawColorPixel32(col, row);
        else
          R_DrawColorPixel(col, row);
        if (record) R_AddThingPixelToZBuffer(uint32_t(depth), col, row, thing);
      }
      continue;
    }
    projected_t p[4];
    fixed_t wx, wy;
    bool near = false;
    const fixed_t corners[4][2] = {{cu, cv}, {cu, cv + e}, {cu + e, cv}, {cu + e, cv + e}};
    // One corner closer than 4 units drops the whole column, as that corner has no usable
    // projection.
    for (int i = 0; i < 4 && !near; i++) {
      place(corners[i][0], corners[i][1], wx, wy);
      near = !ProjectCorner(wx, wy, p[i]);
    }
    if (near) continue;
    int32_t cx1 = p[0].column, cx2 = p[0].column;
    // S ends as the scale at the nearest corner, smin as that at the farthest.
    fixed_t S = p[0].yscale, smin = p[0].yscale;
    for (int i = 1; i < 4; i++) {
      cx1 = std::min(cx1, p[i].column);
      cx2 = std::max(cx2, p[i].column);
      S = std::max(S, p[i].yscale);
      smin = std::min(smin, p[i].yscale);
    }
    cx1 = std::max(cx1, x1);
    cx2 = std::min(cx2, x2);
    if (cx1 > cx2) continue;
    const blockpass_t pass{thing, uint32_t(p[0].yscale), (flags & VSF_BACKTOFRONT) != 0, record};
    for (const voxelslab_t* s = column; s; s = s->next) {
      fixed_t top = base + Scaled(s->top, k);
      fixed_t bottom = top - Scaled(s->lengthfrac, k);
      top = std::min(top, thing->ceilingz);
      bottom = std::max(bottom, thing->floorz);
      if (top <= bottom) continue;
      // The rectangle must enclose the box as seen in perspective. A top above the eye reaches
      // highest at the nearest corner, one below the eye at the farthest; for the bottom it is the
      // other way round.
      const int64_t topfrac = RowFrac(top, top > viewz ? S : smin);
      const int64_t bottomfrac = RowFrac(bottom, bottom > viewz ? smin : S);
      // The first row is rounded up and the last is the one before the bottom edge: 10.5 to 14.0
      // gives rows 11..13. A slab between 10.2 and 10.6 gives 11 and 10, so the next line widens
      // it to one row.
      int64_t yl = (topfrac + 0xFFFF) >> FRACBITS, yh = (bottomfrac - 1) >> FRACBITS;
      if (yh < yl) yh = yl;
      if (yh < 0 || yl >= viewheight) continue;
      yl = std::max<int64_t>(yl, 0);
      yh = std::min<int64_t>(yh, viewheight - 1);
      DrawBlockRuns(cx1, cx2, int32_t(yl), int32_t(yh), s->index, pass);
    }
  }
}

void R_DrawVoxelVisSprite(vissprite_t* vis) {
  mobj_t* thing = vis->mo;
  if (!R_IsVoxelThing(thing) || vis->vx1 > vis->vx2) return;
  // The clip arrays are built from a copy, because the model may span other columns than the
  // sprite's x1..x2 and vis must keep its own.
  vissprite_t wide = *vis;
  wide.x1 = vis->vx1;
  wide.x2 = vis->vx2;
  R_BuildSpriteClips(&wide);
  voxelclipx1 = vis->vx1;
  voxelclipx2 = vis->vx2;

  dc_colormap = vis->colormap ? vis->colormap : colormaps;
  dc_fog = vis->fog != 0;
  if (videomode32) {
    dc_colormap32 = R_GetColormap32(dc_colormap);
    dc_light32 = fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(dc_colormap);
  }
  // The block drawer by the tests of the sprite drawing; the solid-colour
  // drawers for the rest and for styles without a batched drawer.
  voxelstyledrawer = nullptr;
  // Two flag bits hold a translation number from 0 to 3. Number 0 means none and has no table, so
  // number 2 uses the one at offset 256.
  const uint32_t translation = (uint32_t(vis->mobjflags) & 0xC000000u) >> 26;
  if (!vis->colormap) {
    voxelstyledrawer = batchfuzzcolfunc;
  } else if (translation != 0 && translationtables) {
    dc_translation = translationtables + 256 * (translation - 1);
    voxelstyledrawer = batchtranscolfunc;
  } else if (usetransparentsprites) {
    switch (thing->renderstyle) {
      case mrs_translucent:
        dc_alpha = thing->alpha;
        alphatable8 = R_GetTransparency8Table(thing->alpha);
        voxelstyledrawer = batchalphacolfunc;
        break;
      case mrs_add:
        dc_alpha = thing->alpha;
        addtable8 = R_GetAdditive8Table(thing->alpha);
        // In 8-bit mode this blend needs its table; without one the blocks are drawn solid.
        if (videomode32 || addtable8) voxelstyledrawer = batchaddcolfunc;
        break;
      case mrs_subtract:
        dc_alpha = thing->alpha;
        subtable8 = R_GetSubtractive8Table(thing->alpha);
        if (videomode32 || subtable8) voxelstyledrawer = batchsubcolfunc;
        break;
      default:
        if (vis->lightflags & MF_EX_TRANSPARENT) voxelstyledrawer = batchavgcolfunc;
        break;
    }
  }
  voxelsourceindex = -1;

  const TKNumberList* links = thing->state->voxels;
  for (int32_t i = 0; i < links->Count(); i++) {
    const voxelstate_t* link = VX_GetVoxelState(links->Get(i));
    if (link) R_DrawThingVoxel(thing, link, vis->scale, vis->flags);
  }
  voxelstyledrawer = nullptr;
}

namespace {

bool NearbyVoxelThing(mobj_t* thing) {
  if (R_IsVoxelThing(thing)) R_ProjectSpriteInSector(thing);
  return true;
}

}  // namespace

void R_AddNearbyVoxelThings() {
  if (r_drawvoxels) P_BlockThingsAround(viewx, viewy, 384 * FRACUNIT, NearbyVoxelThing);
}
