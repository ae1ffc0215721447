// The lights of a frame: the dynamic lights of the things in view and
// around the view point, collected and projected into screen columns; and
// the light-boost halos of glowing things.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "actordef/info_h.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "renderer/r_draw.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_lights.h"
#include "renderer/r_spritesort.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/r_trans8.h"
#include "renderer/r_view.h"
#include "renderer/r_data.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_detail.h"
#include "resources/w_sprite.h"
#include "Base/z_zone.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"

namespace {

// Rounds to the nearest 1/65536 (1.5 gives 98304) and clamps first, since casting a double outside
// the int32 range is undefined.
fixed_t ToFixed(double v) {
  return fixed_t(std::clamp(std::nearbyint(v * 65536.0), -2147483648.0, 2147483647.0));
}

// Returns true so that the block iterator goes on to the next thing.
bool AddThingLightsIterator(mobj_t* thing) {
  R_AddThingLights(thing);
  return true;
}

}  // namespace

// The stamp admits a thing once per view, as R_MarkSpriteLights can reach it both by its sprite
// and by its block. A null thing, or a state without lights, adds nothing.
void R_AddThingLights(mobj_t* thing) {
  if (!thing || thing->lightstamp == renderviewcount) return;
  thing->lightstamp = renderviewcount;
  const state_t* st = thing->state;
  if (!st || !st->dynamiclights) return;
  for (int32_t i = 0; i < st->dynamiclights->Count(); i++) {
    const point2d_t pair = st->dynamiclights->Get(i);
    // A pair's x limits the light to one thing type, with -1 for any type; its y selects the
    // light.
    if (pair.x != thing->type && pair.x != -1) continue;
    const lightdef_t* d = R_CalcDynamicLight(pair.y);
    if (!d) continue;
    visiblelight_t l{};
    l.light = d;
    l.thing = thing;
    l.x = thing->x + ToFixed(d->offset[0]);
    // The definition keeps height second, so offset[2] goes to y and offset[1] to z.
    l.y = thing->y + ToFixed(d->offset[2]);
    l.z = thing->z + ToFixed(d->offset[1]);
    l.size = ToFixed(d->size);
    // Taken in doubles and whole map units, because squared 16.16 differences would overflow.
    const double dx = (double(l.x) - viewx) / 65536.0, dy = (double(l.y) - viewy) / 65536.0,
                 dz = (double(l.z) - viewz) / 65536.0;
    l.distance2 = float(dx * dx + dy * dy + dz * dz);
    if (l.distance2 < LIGHTDISTANCELIMIT2) R_AddVisibleLight(l);
  }
}

// Needs the view's vissprites, and runs once per renderviewcount: a second run would empty the
// list and then skip the things already stamped. The sprites give the lights in view; the blocks
// within 256 units add things without a sprite there, such as those behind the viewer.
void R_MarkSpriteLights() {
  numvisiblelights = 0;
  R_ClearVisLights();
  for (int32_t i = 0; i < numvissprites; i++) R_AddThingLights(vissprites[i]->mo);
  if (!blockthings || bmapwidth <= 0 || bmapheight <= 0) return;
  const fixed_t reach = 256 * FRACUNIT;
  const int32_t x1 = std::max(P_BlockColumn(viewx - reach), 0), x2 = std::min(P_BlockColumn(viewx + reach), bmapwidth - 1);
  const int32_t y1 = std::max(P_BlockRow(viewy - reach), 0), y2 = std::min(P_BlockRow(viewy + reach), bmapheight - 1);
  for (int32_t bx = x1; bx <= x2; bx++)
    for (int32_t by = y1; by <= y2; by++) P_BlockThingsIterator(bx, by, AddThingLightsIterator);
}

// Turns the light's centre into view space, tz being the depth and tx the sideways offset. Returns
// null at a depth of 4 units or less, when the offset is over four times the depth, or when the
// columns miss the view.
vislight_t* R_ProjectLight(fixed_t x, fixed_t y, fixed_t z, mobj_t* thing, uint32_t color, fixed_t radius) {
  const fixed_t trx = x - viewx, try_ = y - viewy;
  const fixed_t tz = FixedMul(trx, viewcos) + FixedMul(try_, viewsin);
  if (tz <= 4 * FRACUNIT) return nullptr;
  fixed_t xscale = FixedDiv(projection, tz);
  if (xscale > 0x3FFF0000) xscale = 0x3FFF0000;
  const fixed_t tx = FixedMul(trx, viewsin) - FixedMul(try_, viewcos);
  if (std::abs(int64_t(tx)) > int64_t(tz) * 4) return nullptr;
  // The product stays in 64 bits, since a wide offset at a large xscale does not fit in 32.
  const auto column = [&](fixed_t offset) {
    return int32_t((int64_t(centerxfrac) + ((int64_t(offset) * xscale) >> FRACBITS)) >> FRACBITS);
  };
  int32_t x1 = column(tx - radius);
  const int32_t x2 = column(tx + radius) - 1;
  if (x1 > viewwidth || x2 < 0) return nullptr;
  vislight_t* v = R_NewVisLight();
  v->mo = thing;
  v->x = x;
  v->y = y;
  v->z = z;
  v->color = color;
  v->scale = FixedDiv(projectiony, tz);
  v->iscale = FixedDiv(FRACUNIT, xscale);
  v->top = z + radius - viewz;
  v->startfrac = 0;
  // Cut at the left edge, the light starts further into its falloff: x1 = -10 gives a startfrac of
  // ten iscale steps.
  if (x1 < 0) {
    v->startfrac = fixed_t(int64_t(v->iscale) * -x1);
    x1 = 0;
  }
  v->x1 = x1;
  v->x2 = std::min(x2, viewwidth - 1);
  // The scales of the sphere's far and near points along the view ray.
  const double dist = std::hypot(double(trx), double(try_));
  // A light straight above or below the viewer has no horizontal direction; zero avoids the
  // division.
  const double ux = dist > 0 ? trx / dist : 0, uy = dist > 0 ? try_ / dist : 0;
  const auto scaleat = [&](double sign) {
    const double px = trx + sign * ux * radius, py = try_ + sign * uy * radius;
    const double depth = (px * viewcos + py * viewsin) / 65536.0;
    // The near point can lie beside or behind the viewer, where the division would give a huge or
    // negative scale, so it takes the largest one.
    if (depth <= 4.0 * FRACUNIT) return fixed_t(0x3FFF0000);
    const double s = double(projectiony) * 65536.0 / depth;
    return fixed_t(std::clamp(s, 256.0, double(0x3FFF0000)));
  };
  // Weight in the light drawer fades from the centre's scale to these two. With projectiony 160,
  // depth 320 and radius 32 straight ahead, the scale is 0.5, farscale about 0.455 and nearscale
  // about 0.556.
  v->farscale = scaleat(1);
  v->nearscale = scaleat(-1);
  // Equal ends, as with a zero radius, would leave no depth range, so a narrow one of 256 on each
  // side is set.
  if (v->farscale == v->nearscale) {
    v->nearscale = v->scale + 256;
    v->farscale = v->scale < 512 ? 256 : v->scale - 256;
    v->farspan = v->nearspan = 256;
  } else {
    v->farspan = v->scale - v->farscale;
    v->nearspan = v->nearscale - v->scale;
  }
  return v;
}

// ---- Light-boost halos ---------------------------------------------------

bool R_LightBoostActive() {
  // The halos need 32-bit mode, and the invulnerability colours have a switch of their own.
  return videomode32 && (fixedcolormapnum == 32 ? uselightboostgodmode : uselightboost);
}

bool R_SpriteHasLightBoost(const vissprite_t* vis) {
  // The transparency bit alone does not make a halo.
  return (vis->lightflags & (LIGHTFLAGBITS & ~MF_EX_TRANSPARENT)) && lightboosttable && R_LightBoostActive();
}

bool R_LightBoostColumns(const vissprite_t* vis, int32_t& x1, int32_t& x2) {
  // The halo is twice as wide as the sprite: columns 100 to 140 give 80 to 160 before clipping.
  // False means that no column is left in the view.
  const int32_t half = (vis->x2 - vis->x1) / 2;
  x1 = std::max(vis->x1 - half, 0);
  x2 = std::min(vis->x2 + half, viewwidth - 1);
  return x1 <= x2;
}

// Draws columns first to last of the halo. vis must keep the sprite's own x1 and x2, from which
// the halo's left edge is worked out, and mfloorclip and mceilingclip must already hold the clips
// for these columns.
void R_DrawVisSpriteLightBoost(vissprite_t* vis, int32_t first, int32_t last) {
  if (!lightboosttable || vis->patch < 0 || vis->patch >= numspritelumps) return;
  const patch_t* patch = W_CacheSpriteNum(vis->patch + firstspritelump, ZT_CACHE);
  if (!patch) return;
  const int32_t w = patch->width, ht = patch->height;
  if (w <= 0 || ht <= 0) return;
  int64_t pos = (int64_t(vis->startfrac) * 256) / w;
  // A halo cut at the view's left edge starts further into the table.
  const int32_t unclipped = vis->x1 - (vis->x2 - vis->x1) / 2;
  // Table columns per screen column: a patch 64 wide at xiscale 1.0 steps by 2.0, so the halo's
  // 128 columns cross 256 table columns. A negative xiscale walks the table backwards.
  const int64_t step = (int64_t(vis->xiscale) * 128) / w;
  // Screen rows per table row: a patch 56 high at scale 1.0 gives 0.4375, so 256 rows cover 112,
  // twice the patch's height.
  const fixed_t yscale = fixed_t(int64_t(vis->scale) * ht / 128);
  if (yscale <= 0) return;
  const fixed_t iscale = FixedDiv(FRACUNIT, yscale);
  const int64_t topscreen = int64_t(centeryfrac) - ((int64_t(vis->halotexturemid) * vis->scale) >> FRACBITS);
  // The colour's drawers become the current light drawers: white under the
  // invulnerability colours, in fog and for white light or none.
  drawfunc_t single = baselightcolfunc, batch = basebatchlightcolfunc;
  const uint32_t bits = vis->lightflags;
  if (fixedcolormapnum != 32 && !vis->fog) {
    if (bits & MF_EX_REDLIGHT)
      single = lightcolfunc4, batch = batchlightcolfunc4;
    else if (bits & MF_EX_GREENLIGHT)
      single = lightcolfunc8, batch = batchlightcolfunc8;
    else if (bits & MF_EX_BLUELIGHT)
      single = lightcolfunc16, batch = batchlightcolfunc16;
    else if (bits & MF_EX_YELLOWLIGHT)
      single = lightcolfunc32, batch = batchlightcolfunc32;
  }
  lightcolfunc = single;
  batchlightcolfunc = batch;
  if (!lightcolfunc) return;
  // Neighbouring columns on one table column with equal clips go as one
  // batch.
  const bool batched =
      !depthbufferactive && step >= -0x8000 && step <= 0x8000 && optimizedthingsrendering && batchlightcolfunc;
  dc_iscale = iscale;
  // Counted from the halo's edge, so a halo drawn in pieces reads the same table columns as one
  // drawn whole.
  if (first > unclipped) pos += step * (first - unclipped);
  for (int32_t x = first; x <= last;) {
    const int64_t here = pos;
    int32_t end = x;
    pos += step;
    if (batched)
      while (end + 1 <= last && (pos >> FRACBITS) == (here >> FRACBITS) && mfloorclip[end + 1] == mfloorclip[x] &&
             mceilingclip[end + 1] == mceilingclip[x]) {
        end++;
        pos += step;
      }
    const int32_t run = x;
    x = end + 1;
    // Positions outside the table have no halo, but the loop goes on, as later columns may enter
    // it.
    if (here < 0 || (here >> FRACBITS) >= LIGHTBOOSTSIZE) continue;
    const int32_t i = int32_t(here >> FRACBITS);
    const int32_t r0 = lightboostfirstrow[i], n = lightboostrows[i];
    if (n <= 0) continue;
    const int64_t top = topscreen + int64_t(yscale) * r0;
    const int64_t bottom = top + int64_t(yscale) * n;
    // The first row is rounded up and the last stays above the bottom edge: 10.25 to 20.0 gives
    // rows 11 to 19.
    int64_t yl = (top + 0xFFFF) >> FRACBITS;
    int64_t yh = (bottom - 1) >> FRACBITS;
    // Must use yl before clipping: the source starts at row r0, and a clipped column then begins
    // further down in it.
    dc_texturemid = fixed_t((int64_t(centery) - yl) * iscale);
    if (yl <= mceilingclip[run]) yl = mceilingclip[run] + 1;
    if (yh >= mfloorclip[run]) yh = mfloorclip[run] - 1;
    if (yl > yh) continue;
    dc_x = run;
    dc_yl = int32_t(yl);
    dc_yh = int32_t(yh);
    dc_source32 = reinterpret_cast<const uint32_t*>(lightboosttable + i * LIGHTBOOSTSIZE + r0);
    if (end > run) {
      dc_batchcount = end - run + 1;
      batchlightcolfunc();
      dc_batchcount = 1;
    } else if (depthbufferactive) {
      R_DepthClipColumnNoWrite(lightcolfunc);
    } else {
      lightcolfunc();
    }
  }
}

// The columns and clip list change only in the copy. The drawer still gets vis, because it derives
// the halo's edge from the sprite's columns.
void R_DrawSpriteLightBoost(vissprite_t* vis) {
  vissprite_t halo = *vis;
  if (!R_LightBoostColumns(vis, halo.x1, halo.x2)) return;
  // Clipped by the halo's own list when the frame's task built one.
  halo.cliplist = vis->halocliplist;
  R_BuildSpriteClips(&halo, false);
  R_DrawVisSpriteLightBoost(vis, halo.x1, halo.x2);
}
