/*
 * Works out what a draw seg does to a thing and carries it out, either at once while walking the
 * draw-seg bucket or later from a stored list. R_PrepareVisSpriteClips packs the lists into one
 * array, refilled from its start on each run, and hangs each finished one on its sprite's cliplist
 * for R_ClipRangeByDrawSegs to replay. Both walks run from the bucket's last entry to its first
 * with the same tests, so a change to one must be made in the other.
 */
#include "renderer/r_spriteclips.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "renderer/r_3dfloors.h"
#include "renderer/r_geometry.h"
#include "renderer/r_maskedsegs.h"
#include "renderer/r_segs.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/segloops/r_drawsegbuckets.h"

namespace {

// One action of a list; a list starts with a header entry (no draw seg)
// holding the list's columns and its entry count.
struct clipentry_t {
  drawseg_t* ds;
  int32_t first, last;
  int32_t action;  // the header: the entry count
};

constexpr int32_t AREAENTRIES = SPRITECLIPAREABYTES / int32_t(sizeof(clipentry_t));

std::unique_ptr<clipentry_t[]> area;
std::atomic<bool> stopclips{false};
int32_t preparedclips = 0;

void ThingColumns(const vissprite_t* v, int32_t& x1, int32_t& x2) {
  const bool voxel = (v->flags & VSF_VOXEL) != 0;
  x1 = voxel ? v->vx1 : v->x1;
  x2 = voxel ? v->vx2 : v->x2;
}

}  // namespace

int32_t R_DrawSegClipAction(const vissprite_t* spr, const drawseg_t* ds) {
  const fixed_t lo = std::min(ds->scale1, ds->scale2), hi = std::max(ds->scale1, ds->scale2);
  // Behind means that both ends have a smaller scale than the thing, or that one end has and
  // R_PointOnSegSide gives 0.
  if (hi < spr->scale || (lo < spr->scale && !R_PointOnSegSide(spr->gx, spr->gy, ds->curline)))
    return (ds->maskedtexturecol3d ? CLIPACTION_3DSIDES : 0) | (ds->maskedtexturecol ? CLIPACTION_MASKED : 0);
  // Bit 1 clips the bottom and bit 2 the top; each is dropped when the thing already lies clear of
  // that edge.
  int32_t silhouette = ds->silhouette;
  if (spr->gz >= ds->bsilheight) silhouette &= ~1;
  if (ds->tsilheight >= spr->gzt) silhouette &= ~2;
  // Bits 1, 2 and 3 become actions 4, 5 and 6; R_ApplyDrawSegClip takes the same 3 off again.
  return silhouette & 3 ? CLIPACTION_BOTTOM - 1 + (silhouette & 3) : 0;
}

void R_ApplyDrawSegClip(drawseg_t* ds, int32_t r1, int32_t r2, int32_t action, int16_t* clipbot, int16_t* cliptop) {
  if (action < CLIPACTION_BOTTOM) {
    if (action & CLIPACTION_3DSIDES) R_Draw3DFloorSide(ds, r1, r2);
    if ((action & CLIPACTION_MASKED) && ds->maskedtexturecol) R_RenderMaskedSegRange(ds, r1, r2);
    return;
  }
  const int32_t silhouette = action - (CLIPACTION_BOTTOM - 1);
  // The first clip to fill a column keeps it, as later ones no longer find -2 there, so the order
  // of calls decides the result.
  for (int32_t x = r1; x <= r2; x++) {
    if ((silhouette & 1) && ds->sprbottomclip && clipbot[x] == -2) clipbot[x] = ds->sprbottomclip[x];
    if ((silhouette & 2) && ds->sprtopclip && cliptop[x] == -2) cliptop[x] = ds->sprtopclip[x];
  }
}

void R_ClipRangeByDrawSegs(vissprite_t* spr, int32_t x1, int32_t x2, int16_t* clipbot, int16_t* cliptop) {
  const auto* list = static_cast<const clipentry_t*>(spr->cliplist);
  // Entries are cut to the list's own columns, so another range has to take the walk.
  if (list && list->first == x1 && list->last == x2) {
    for (int32_t i = 1; i <= list->action; i++)
      R_ApplyDrawSegClip(list[i].ds, list[i].first, list[i].last, list[i].action, clipbot, cliptop);
    return;
  }
  drawseg_t* const* segs;
  int32_t count;
  R_GetDrawSegBucket(x1, x2, segs, count);
  for (int32_t i = count - 1; i >= 0; i--) {
    drawseg_t* ds = segs[i];
    if (ds->x1 > x2 || ds->x2 < x1 || ds->skip) continue;
    const int32_t action = R_DrawSegClipAction(spr, ds);
    if (action) R_ApplyDrawSegClip(ds, std::max(x1, ds->x1), std::min(x2, ds->x2), action, clipbot, cliptop);
  }
}

void R_ClipSpriteByDrawSegs(vissprite_t* spr, int16_t* clipbot, int16_t* cliptop) {
  R_ClipRangeByDrawSegs(spr, spr->x1, spr->x2, clipbot, cliptop);
}

void R_ResetVisSpriteClipPreparation() { stopclips.store(false, std::memory_order_release); }

void R_StopVisSpriteClipPreparation() { stopclips.store(true, std::memory_order_release); }

void R_PrepareVisSpriteClips() {
  if (!area) area.reset(new clipentry_t[size_t(AREAENTRIES)]);
  preparedclips = 0;
  int32_t used = 0;
  for (int32_t i = 0; i < numvissprites; i++) {
    // Room for a header and one entry.
    if (stopclips.load(std::memory_order_acquire) || AREAENTRIES - used < 2) return;
    vissprite_t* v = vissprites[i];
    int32_t x1, x2;
    ThingColumns(v, x1, x2);
    drawseg_t* const* segs;
    int32_t count;
    R_GetDrawSegBucket(x1, x2, segs, count);
    const int32_t header = used;
    // The header's slot stays open until the count is known, and used moves on only past a
    // finished list.
    int32_t next = header + 1;
    for (int32_t k = count - 1; k >= 0; k--) {
      drawseg_t* ds = segs[k];
      if (ds->x1 > x2 || ds->x2 < x1 || ds->skip) continue;
      const int32_t action = R_DrawSegClipAction(v, ds);
      if (!action) continue;
      // A list that does not fit is dropped: its sprite walks the draw segs.
      if (next == AREAENTRIES) return;
      // A draw seg over columns 40..120 and a thing over 100..140 give an entry for 100..120.
      area[size_t(next++)] = {ds, std::max(x1, ds->x1), std::min(x2, ds->x2), action};
    }
    // A sprite that no draw seg acts on still gets a list, with count 0, which spares it the walk.
    area[size_t(header)] = {nullptr, x1, x2, next - header - 1};
    v->cliplist = &area[size_t(header)];
    used = next;
    preparedclips++;
  }
}

int32_t R_NumPreparedVisSpriteClips() { return preparedclips; }
