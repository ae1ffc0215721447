// The software lights of a frame: each projected light is drawn over the
// walls, planes and sprites already in the frame, by the depth and owner of
// every pixel in the span z-buffer; in threaded frames the light columns
// are split over the worker pool, each job keeping its own look-up state.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "play/p_mobj.h"
#include "renderer/r_draw.h"
#include "renderer/r_dynamiclights.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_lights.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/r_trans8.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"

namespace {

// What one drawing job keeps of its own: the last z-buffer item of the
// plain drawer, the last wall seg and its side test, and the item row of
// the masked drawer.
struct lightjob_t {
  const zbufferitem_t* last = nullptr;
  int32_t lastcolumn = -1;
  const seg_t* lastseg = nullptr;
  bool lastfront = false;
  const zbufferitem_t* nearest[MAXHEIGHT];
};

enum lightdrawer_t { ld_plain, ld_3dfloor, ld_masked };

// One lit pixel: G is the light's weight 1..255 of the pixel.
inline uint32_t LightColor(uint32_t c, uint32_t light, int32_t G) {
  uint32_t out = c & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8) {
    const uint32_t C = (c >> sh) & 255, k = (light >> sh) & 255;
    out |= (k ? C + (uint32_t(G) * lightfadetables[k * 256 + C]) / 65536 : C) << sh;
  }
  return out;
}

inline void LightPixel(int32_t x, int32_t y, uint32_t light, int32_t G) {
  if (videomode32) {
    uint32_t* p = R_Pixel32(x, y);
    *p = LightColor(*p, light, G);
    return;
  }
  uint8_t* p = R_Pixel8(x, y);
  const uint32_t c = LightColor(palette32[*p] & 0xFFFFFF, light, G);
  *p = rgbcube8[((c >> 19) & 31) * 1024 + ((c >> 11) & 31) * 32 + ((c >> 3) & 31)];
}

// The weight of a pixel of falloff value F at depth key u, 0 when unlit.
inline int32_t Weight(const vislight_t* v, uint32_t F, uint32_t u) {
  if (F == 0 || u < uint32_t(v->farscale) || u > uint32_t(v->nearscale)) return 0;
  const int64_t diff = std::abs(int64_t(u) - v->scale);
  const int64_t span = std::max<int64_t>(u < uint32_t(v->scale) ? v->farspan : v->nearspan, 1);
  const int64_t m = 65536 - (diff << 16) / span;
  if (m <= 0) return 0;
  return int32_t((int64_t(F) * m) >> 24);
}

// True when a wall seg's front faces the light (remembered per seg).
inline bool FacesLight(const vislight_t* v, const seg_t* seg, lightjob_t& job) {
  if (seg != job.lastseg) {
    job.lastseg = seg;
    job.lastfront = R_PointOnSegSide(v->x, v->y, seg) == 0;
  }
  return job.lastfront;
}

// The nearest item at a pixel; the plain drawer keeps the last column item
// while the rows stay inside it.
inline const zbufferitem_t* ItemAt(int32_t x, int32_t y, lightdrawer_t kind, lightjob_t& job) {
  if (kind == ld_plain && job.last && job.lastcolumn == x && y >= job.last->start && y <= job.last->end)
    return job.last;
  const zbufferitem_t* item = R_ZBufferAt(x, y);
  if (kind == ld_plain) {
    const zbufferlist_t& col = zbuffercolumns[x];
    const bool incolumn = item >= col.items && item < col.items + col.count;
    job.last = incolumn ? item : nullptr;
    job.lastcolumn = x;
  }
  return item;
}

void DrawLightColumn(const vislight_t* v, int32_t x, int32_t yl, int32_t yh, const uint32_t* falloff, int32_t u,
                     int32_t n, int64_t top, int64_t h, lightdrawer_t kind, lightjob_t& job) {
  const auto texel = [&](int32_t y) {
    int64_t r = u + ((int64_t(y) << FRACBITS) - top) / h;
    r = std::clamp<int64_t>(r, u, u + n - 1);
    return falloff[r];
  };
  if (kind == ld_masked) {
    while (yl <= yh && texel(yl) == 0) yl++;
    while (yh >= yl && texel(yh) == 0) yh--;
    if (yl > yh) return;
    R_ZBufferColumnNearest(uint32_t(v->farscale), x, yl, job.nearest, yh);
    for (int32_t y = yl; y <= yh; y++) {
      const zbufferitem_t* item = job.nearest[y - yl];
      if (!item || item->kind != ZBUFFERKIND_THING) continue;
      if (item->owner == v->mo && !r_lightmaponemitters && !(v->mo && (v->mo->flags4_ex & MF4_EX_SELFAPPLYINGLIGHT)))
        continue;
      const int32_t G = Weight(v, texel(y), item->key);
      if (G > 0) LightPixel(x, y, v->color, G);
    }
    return;
  }
  for (int32_t y = yl; y <= yh; y++) {
    const uint32_t F = texel(y);
    if (F == 0) continue;
    const zbufferitem_t* item = ItemAt(x, y, kind, job);
    if (!item || item->key == 0) continue;
    if (item->seg && !FacesLight(v, item->seg, job)) continue;
    const int32_t G = Weight(v, F, item->key);
    if (G > 0) LightPixel(x, y, v->color, G);
  }
}

// One light over its columns first, first + step, ...
void DrawLight(const vislight_t* v, float size, int32_t first, int32_t step, lightdrawer_t kind, lightjob_t& job) {
  const float e = size * 2.0f * float(lightwidthfactor) / 5.0f;
  if (!(e > 0) || step < 1) return;
  // The remembered item and wall side belong to this light.
  job.last = nullptr;
  job.lastcolumn = -1;
  job.lastseg = nullptr;
  const int64_t colstep = int64_t(double(v->iscale) * 128.0 / e);
  const int64_t start = int64_t(double(v->startfrac) * 128.0 / e);
  const int64_t h = std::max<int64_t>(int64_t(double(e) * v->scale / 128.0), 1);
  const int64_t toprow = int64_t(centeryfrac) - ((int64_t(v->top) * v->scale) >> FRACBITS);
  for (int32_t x = first; x <= v->x2; x += step) {
    const int32_t i = int32_t(((start + (x - v->x1) * colstep) >> FRACBITS) & (LIGHTFALLOFFSIZE - 1));
    const int32_t u = R_LightFalloffFirstRow(i), n = R_LightFalloffRows(i);
    if (n <= 0) continue;
    const int64_t top = toprow + h * u;
    const int64_t yl = std::max<int64_t>((top + 0xFFFF) >> FRACBITS, 0);
    const int64_t yh = std::min<int64_t>((top + h * n - 1) >> FRACBITS, viewheight - 1);
    if (yl > yh) continue;
    DrawLightColumn(v, x, int32_t(yl), int32_t(yh), R_LightFalloffColumn(i), u, n, top, h, kind, job);
  }
}

// ---- The frame's light pass --------------------------------------------

lightjob_t serialjob;

// The drawer of the pass: the masked one for sprites, the 3D-floor one in
// frames with 3D floors, else the plain one.
lightdrawer_t DrawerFor(bool masked) {
  if (masked) return ld_masked;
  return viewhas3dfloors ? ld_3dfloor : ld_plain;
}

uint32_t LightColorOf(const lightdef_t* d) {
  if (fixedcolormapnum == 32) return 0xFFFFFF;
  uint32_t c = 0;
  for (int i = 0; i < 3; i++) {
    const double v = std::clamp(std::nearbyint(double(d->color[i]) * 256.0), 0.0, 255.0);
    c = c << 8 | uint32_t(v);
  }
  return c;
}

// Prepares, sorts (nearest first) and projects the frame's lights, the
// farthest first.
void ProjectLights() {
  R_PrepareSoftLights();
  std::sort(visiblelights, visiblelights + numvisiblelights,
            [](const visiblelight_t& a, const visiblelight_t& b) { return a.distance2 < b.distance2; });
  for (int32_t i = numvisiblelights - 1; i >= 0; i--) {
    visiblelight_t& l = visiblelights[i];
    const fixed_t radius = fixed_t(int64_t(l.size) * lightwidthfactor / 5);
    l.projected = R_ProjectLight(l.x, l.y, l.z, l.thing, LightColorOf(l.light), radius);
  }
}

struct lightpass_t {
  lightdrawer_t kind;
  int32_t jobs;
};

lightjob_t threadjobs[MAXITERATESLICES];

int32_t LightJob(void* parm) {
  const auto* it = static_cast<const mt_iterator_t*>(parm);
  const auto* pass = static_cast<const lightpass_t*>(it->data);
  lightjob_t& job = threadjobs[it->idx];
  for (int32_t i = numvisiblelights - 1; i >= 0; i--) {
    const visiblelight_t& l = visiblelights[i];
    const vislight_t* v = l.projected;
    if (!v) continue;
    // The first column of this job's share: x1 <= x, x = idx (mod n).
    const int32_t n = it->numidxs;
    const int32_t first = v->x1 + ((it->idx - v->x1) % n + n) % n;
    DrawLight(v, l.light->size, first, n, pass->kind, job);
  }
  return 0;
}

}  // namespace

void R_DrawLights(bool masked) {
  ProjectLights();
  const lightdrawer_t kind = DrawerFor(masked);
  for (int32_t i = numvisiblelights - 1; i >= 0; i--) {
    const visiblelight_t& l = visiblelights[i];
    if (!l.projected) continue;
    DrawLight(l.projected, l.light->size, l.projected->x1, 1, kind, serialjob);
  }
}

void R_DrawLightsThreaded(bool masked) {
  ProjectLights();
  lightpass_t pass{DrawerFor(masked), 0};
  MT_Iterate(LightJob, &pass);
}

bool zbuffermaskedrecording = false;

namespace {

void MaskedWithLights(void (*drawmasked)(), void (*drawlights)(bool)) {
  zbuffermaskedrecording = false;
  if (r_uselightmaps) {
    R_MarkSpriteLights();
    if (numvisiblelights > 0) {
      drawlights(false);
      zbuffermaskedrecording = r_lightmaponmasked;
      drawmasked();
      zbuffermaskedrecording = false;
      if (r_lightmaponmasked) drawlights(true);
      return;
    }
  }
  drawmasked();
}

}  // namespace

void R_DrawMaskedWithLights() { MaskedWithLights(R_DrawMasked, R_DrawLights); }
void R_DrawMaskedWithLightsThreaded() { MaskedWithLights(R_DrawMaskedMultiThread, R_DrawLightsThreaded); }


