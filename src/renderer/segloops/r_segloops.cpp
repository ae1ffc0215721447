#include "renderer/segloops/r_segloops.h"

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <string>

#include "Base/m_defaults.h"
#include "play/p_level.h"
#include "renderer/r_3dfloors.h"
#include "renderer/r_bsp.h"
#include "renderer/r_data.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "Base/m_defaults.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"

segloop_t segloops[8];
bool talllevel = false;

namespace {

// A row from a float edge: the quotient truncated toward zero as a 64-bit
// integer, its low 32 bits.
int32_t TruncRow(double q) { return int32_t(uint32_t(uint64_t(int64_t(q)))); }
int64_t RoundHalfEven(double q) { return int64_t(std::nearbyint(q)); }

template <bool TALL>
int16_t CeilingClipValue(int32_t v) {
  if constexpr (TALL) v = R_TallCeilingClip(v);
  return int16_t(v);
}

template <bool TALL>
int16_t FloorClipValue(int32_t v) {
  if constexpr (TALL) v = R_TallFloorClip(v);
  return int16_t(v);
}

// The two lights of a column in the clip-record kinds: the wall's own and
// the one below the 3D floor.
struct columnlights_t {
  const uint8_t* upper8 = nullptr;
  const uint8_t* lower8 = nullptr;
  int32_t upper32 = 0;
  int32_t lower32 = 0;
};

// A light row of the wall scale, (scale x MUL / screen width) >> SHIFT
// within 0..ROWS - 1, kept with the range of scale x MUL that gives it:
// along a wall the row changes seldom, so the division is done only where
// it does.
template <int64_t MUL, int SHIFT, int32_t ROWS>
struct lightrow_t {
  int64_t lo = 1, hi = 0;  // the range of the row found last (none yet)
  int32_t row = 0;

  int32_t At(fixed_t scale) {
    const int64_t q = int64_t(scale) * MUL;
    if (q < lo || q >= hi) Find(q);
    return row;
  }

  void Find(int64_t q) {
    const int32_t width = soft_screenwidth;
    int64_t r = (q / width) >> SHIFT;
    if (r >= ROWS) r = ROWS - 1;
    if (r < 0) r = 0;
    row = int32_t(r);
    // A quotient above 0 floors, one below rounds up to a row of 0 at
    // most: the rows are the steps of q / (width << SHIFT).
    const int64_t step = int64_t(width) << SHIFT;
    lo = row == 0 ? INT64_MIN : row * step;
    hi = row == ROWS - 1 ? INT64_MAX : (row + 1) * step;
  }
};

// The open batch of a slot in the batched modes: a column into it, or the
// batch closed.
template <int MODE>
void StoreSlot(int32_t slot) {
  if constexpr (MODE == SLM_8B)
    R_StoreWallColumn8(wallcolumnslots8[slot]);
  else
    R_StoreWallColumn32(wallcolumnslots32[slot]);
}

template <int MODE>
void FlushSlot(int32_t slot) {
  if constexpr (MODE == SLM_8B)
    R_FlushWallColumn8(wallcolumnslots8[slot]);
  else
    R_FlushWallColumn32(wallcolumnslots32[slot]);
}

// One tier's column: the source, then the drawer or the open batch of the
// mode. slot: 0 middle, 1 lower, 2 upper (the 3D-floor lower ranges three
// slots further). In the clip-record kinds the tier's rows dc_yl..dc_yh are
// split around the rows the 3D floor covers in column x: the upper range in
// the wall's light, the lower one in the light below the 3D floor.
template <bool ZBUF, int MODE, bool CLIP>
void Emit(texturecolumncursor_t& cursor, int32_t texture, int32_t column, drawfunc_t drawer, int32_t slot,
          const drawseg_t* ds, int32_t x, const columnlights_t& lights) {
  constexpr bool WIDE = MODE == SLM_32 || MODE == SLM_32B;
  if constexpr (MODE == SLM_8 || MODE == SLM_8B)
    dc_source = R_GetTextureColumn(cursor, texture, column);
  else
    R_CacheWallColumn32(texture, column);
  if constexpr (!CLIP) {
    if constexpr (MODE == SLM_8B || MODE == SLM_32B)
      StoreSlot<MODE>(slot);
    else
      drawer();
    if constexpr (ZBUF) R_AddWallColumnToZBuffer();
  } else {
    using light_t = std::conditional_t<WIDE, int32_t, const uint8_t*>;
    rangepair_t<light_t> r;
    uint8_t lowerempty;
    const clip3dfloor_t* rec = ds->cliprecord;
    if constexpr (WIDE)
      R_Split3DFloorRows(dc_yh, dc_yl, lights.upper32, rec->bottom[x], rec->top[x], lights.lower32, r, lowerempty);
    else
      R_Split3DFloorRows(dc_yh, dc_yl, lights.upper8, rec->bottom[x], rec->top[x], lights.lower8, r, lowerempty);
    for (int32_t i = 0; i < 2; i++) {
      dc_yl = r.yl[i];
      dc_yh = r.yh[i];
      if constexpr (WIDE)
        dc_light32 = r.light[i];
      else
        dc_colormap = r.light[i];
      if constexpr (MODE == SLM_8B || MODE == SLM_32B) {
        if (i == 0) {
          StoreSlot<MODE>(slot);
          if (lowerempty) FlushSlot<MODE>(slot);
        } else if (lowerempty) {
          FlushSlot<MODE>(slot + 3);
        } else {
          StoreSlot<MODE>(slot + 3);
        }
      } else {
        drawer();
      }
      if constexpr (ZBUF) R_AddWallColumnToZBuffer();
    }
  }
}

template <bool TALL, bool ZBUF, int MODE, int KIND>
void SegLoop(drawseg_t* ds) {
  constexpr bool FLOAT = (KIND & 1) != 0;
  constexpr bool MASKED3D = (KIND & 2) != 0;
  constexpr bool CLIP = (KIND & 4) != 0;
  constexpr bool WIDE = MODE == SLM_32 || MODE == SLM_32B;
  int32_t t = 0;
  int16_t m = 0;
  // Without a textured seg the column state keeps its light.
  columnlights_t lights{dc_colormap, dc_colormap, dc_light32, dc_light32};
  // The middle, lower and upper texture's columns (no lump is freed while
  // a wall range is drawn).
  texturecolumncursor_t cursors[3];
  lightrow_t<320, 12, MAXLIGHTSCALE> lightrows;
  lightrow_t<10, 0, MAXLIGHTSCALE32> lightrows32;
  // The wall's state in locals through its columns (the drawers and the
  // queues called here read only the column state), written back after.
  const int32_t stopx = rw_stopx, vheight = viewheight, hunit = heightunit, hbits = heightbits;
  const bool markc = markceiling, markf = markfloor, textured = segtextured, masked = maskedtexture;
  const int32_t midtex = midtexture, toptex = toptexture, bottomtex = bottomtexture;
  visplane_t* const cplane = ceilingplane;
  visplane_t* const fplane = floorplane;
  int64_t tfrac = topfrac, bfrac = bottomfrac, phigh = pixhigh, plow = pixlow;
  const int64_t tstep = topstep, bstep = bottomstep, phighstep = pixhighstep, plowstep = pixlowstep;
  fixed_t scale = rw_scale;
  const fixed_t scalestep = rw_scalestep;
  double tfracf = topfracf, bfracf = bottomfracf, phighf = pixhighf, plowf = pixlowf, scalef = rw_scalef;
  const double tstepf = topstepf, bstepf = bottomstepf, phighstepf = pixhighstepf, plowstepf = pixlowstepf,
               scalestepf = rw_scalestepf;
  for (int32_t x = rw_x; x < stopx; x++) {
    // The top row and the ceiling marks.
    int32_t yl = FLOAT ? TruncRow((hunit - 1 + tfracf) / hunit) : int32_t((tfrac + hunit - 1) >> hbits);
    if (yl > vheight) yl = vheight + 1;
    const int32_t c = ceilingclip[x];
    if (yl <= c) yl = c + 1;
    if (markc) {
      const int32_t top = c + 1;
      int32_t bottom = yl - 1;
      if (floorclip[x] <= bottom) bottom = floorclip[x] - 1;
      if (top <= bottom) {
        cplane->top[x + 1] = uint16_t(top);
        cplane->bottom[x + 1] = uint16_t(bottom);
      }
      ceilingclip[x] = CeilingClipValue<TALL>(bottom);
    }
    // The bottom row and the floor marks.
    int32_t yh = FLOAT ? TruncRow(bfracf / hunit) : int32_t(bfrac >> hbits);
    const int32_t f = floorclip[x];
    if (yh >= f) yh = f - 1;
    if (markf) {
      int32_t top = yh + 1;
      if (top <= ceilingclip[x]) top = ceilingclip[x] + 1;
      const int32_t bottom = f - 1;
      if (top <= bottom) {
        fplane->top[x + 1] = uint16_t(top);
        fplane->bottom[x + 1] = uint16_t(bottom);
      }
      floorclip[x] = FloorClipValue<TALL>(top);
    }
    // Texture column and light.
    if (textured) {
      const uint32_t a = (rw_centerangle + xtoviewangle[x]) >> ANGLETOFINESHIFT;
      const fixed_t v = fixed_t(uint32_t(rw_offset) - uint32_t((int64_t(finetangent[a]) * rw_distance) >> 16));
      t = int32_t(uint32_t(v) >> 16);
      m = int16_t(uint16_t(uint32_t(v) >> 13));
      if constexpr (WIDE) {
        dc_subcolumnraw = int32_t((uint32_t(v) & 0xFFFF) >> 13);
        dc_subcolumn = detaillevel == 5 ? dc_subcolumnraw : (detaillevel == 4 ? dc_subcolumnraw & ~1 : 0);
      }
      int32_t light;
      if constexpr (FLOAT)
        light = int32_t(RoundHalfEven(scalef * 320.0 / soft_screenwidth) >> 12);
      else
        light = lightrows.At(scale);
      if (light >= MAXLIGHTSCALE) light = MAXLIGHTSCALE - 1;
      if (light < 0) light = 0;
      dc_colormap = walllights[light];
      // The light row below the 3D floor (the wall's own when the store
      // found none).
      const uint8_t* const* lights3d = walllights3d ? walllights3d : walllights;
      if constexpr (CLIP && !WIDE) {
        if (fixedcolormap) dc_colormap = fixedcolormap;
        lights.upper8 = dc_colormap;
        lights.lower8 = fixedcolormap ? fixedcolormap : lights3d[light];
      }
      if constexpr (WIDE) {
        dc_colormap32 = R_GetColormap32(dc_colormap);
        if (!forcecolormaps && !fixedcolormap) {
          int32_t s;
          if constexpr (FLOAT)
            s = int32_t(RoundHalfEven(scalef * 320.0 / 32.0 / soft_screenwidth));
          else
            s = lightrows32.At(scale);
          if (s >= MAXLIGHTSCALE32) s = MAXLIGHTSCALE32 - 1;
          if (s < 0) s = 0;
          dc_light32 = scalelight32[dc_lightnum][s];
          if constexpr (CLIP) lights.lower32 = scalelight32[lightnum3d][s];
        } else {
          dc_light32 = fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(dc_colormap);
          if constexpr (CLIP)
            lights.lower32 =
                fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(fixedcolormap ? fixedcolormap : lights3d[light]);
        }
        if constexpr (CLIP) lights.upper32 = dc_light32;
      }
      dc_x = x;
      if constexpr (FLOAT)
        dc_iscale = fixed_t(uint32_t(uint64_t(RoundHalfEven(4294967296.0 / scalef))));
      else
        dc_iscale = fixed_t(0xFFFFFFFFu / uint32_t(scale));
    }
    if (midtex) {
      dc_texturemid = rw_midtexturemid;
      dc_texheight = midtextureheight;
      dc_yl = yl;
      dc_yh = yh;
      // An empty column draws nothing; the float rows are not raised to 0
      // (that would draw a stray row 0).
      if (CLIP || !FLOAT || dc_yl <= dc_yh) Emit<ZBUF, MODE, CLIP>(cursors[0], midtex, t, midcolfunc, 0, ds, x, lights);
      ceilingclip[x] = int16_t(vheight);
      floorclip[x] = -1;
    } else {
      if (toptex) {
        int32_t mid;
        if constexpr (FLOAT) {
          mid = TruncRow(phighf / hunit);
          phighf += phighstepf;
        } else {
          mid = int32_t(phigh >> hbits);
          phigh += phighstep;
        }
        if (mid >= floorclip[x]) mid = floorclip[x] - 1;
        if (yl <= mid) {
          dc_texturemid = rw_toptexturemid;
          dc_texheight = toptextureheight;
          dc_yl = yl;
          dc_yh = mid;
          Emit<ZBUF, MODE, CLIP>(cursors[2], toptex, t, topcolfunc, 2, ds, x, lights);
          ceilingclip[x] = CeilingClipValue<TALL>(mid);
        } else {
          ceilingclip[x] = CeilingClipValue<TALL>(yl - 1);
        }
      } else if (markc) {
        ceilingclip[x] = CeilingClipValue<TALL>(yl - 1);
      }
      if (bottomtex) {
        int32_t mid;
        if constexpr (FLOAT) {
          mid = TruncRow((hunit + plowf - 1.0) / hunit);
          plowf += plowstepf;
        } else {
          mid = int32_t((plow + hunit - 1) >> hbits);
          plow += plowstep;
        }
        if (mid <= ceilingclip[x]) mid = ceilingclip[x] + 1;
        if (mid <= yh) {
          dc_texturemid = rw_bottomtexturemid;
          dc_texheight = bottomtextureheight;
          dc_yl = mid;
          dc_yh = yh;
          Emit<ZBUF, MODE, CLIP>(cursors[1], bottomtex, t, bottomcolfunc, 1, ds, x, lights);
          floorclip[x] = FloorClipValue<TALL>(mid);
        } else {
          floorclip[x] = FloorClipValue<TALL>(yh + 1);
        }
      } else if (markf) {
        floorclip[x] = FloorClipValue<TALL>(yh + 1);
      }
      if (masked) {
        maskedtexturecol[x] = m;
        if constexpr (MASKED3D)
          if (ds && ds->maskedtexturecol3d) ds->maskedtexturecol3d[x] = m;
      }
    }
    if constexpr (FLOAT) {
      scalef += scalestepf;
      tfracf += tstepf;
      bfracf += bstepf;
    } else {
      scale += scalestep;
      tfrac += tstep;
      bfrac += bstep;
    }
  }
  topfrac = tfrac, bottomfrac = bfrac, pixhigh = phigh, pixlow = plow, rw_scale = scale;
  topfracf = tfracf, bottomfracf = bfracf, pixhighf = phighf, pixlowf = plowf, rw_scalef = scalef;
  constexpr int32_t slots = CLIP ? 6 : 3;
  if constexpr (MODE == SLM_8B || MODE == SLM_32B)
    for (int32_t i = 0; i < slots; i++) FlushSlot<MODE>(i);
}

struct member_t {
  segloop_t loop;
  std::string name;
};

// The 128 members: block (N, NZ, T, TZ), kind 0..7, mode (8, 8B, 32, 32B).
template <int BLOCK, int KIND, int MODE>
constexpr segloop_t Member() {
  return SegLoop<BLOCK == SLB_T || BLOCK == SLB_TZ, BLOCK == SLB_NZ || BLOCK == SLB_TZ, MODE, KIND>;
}

template <int BLOCK, int KIND>
void AddModes(member_t (&table)[4][8][4]) {
  table[BLOCK][KIND][SLM_8].loop = Member<BLOCK, KIND, SLM_8>();
  table[BLOCK][KIND][SLM_8B].loop = Member<BLOCK, KIND, SLM_8B>();
  table[BLOCK][KIND][SLM_32].loop = Member<BLOCK, KIND, SLM_32>();
  table[BLOCK][KIND][SLM_32B].loop = Member<BLOCK, KIND, SLM_32B>();
}

template <int BLOCK, int... KINDS>
void AddKinds(member_t (&table)[4][8][4], std::integer_sequence<int, KINDS...>) {
  (AddModes<BLOCK, KINDS>(table), ...);
}

struct membertable_t {
  member_t m[4][8][4];
  membertable_t() {
    const auto kinds = std::make_integer_sequence<int, 8>{};
    AddKinds<SLB_N>(m, kinds);
    AddKinds<SLB_NZ>(m, kinds);
    AddKinds<SLB_T>(m, kinds);
    AddKinds<SLB_TZ>(m, kinds);
    const char* blocks[4] = {"N", "NZ", "T", "TZ"};
    const char* modes[4] = {"8", "8B", "32", "32B"};
    for (int b = 0; b < 4; b++)
      for (int k = 0; k < 8; k++)
        for (int md = 0; md < 4; md++)
          m[b][k][md].name =
              std::string("R_RenderSegLoop_") + blocks[b] + "_K" + char('0' + k) + "_" + modes[md];
  }
};

const membertable_t& Members() {
  static const membertable_t table;
  return table;
}

}  // namespace

int32_t R_TallCeilingClip(int32_t v) { return v > viewheight ? viewheight : (v < 0 ? -1 : v); }

segloop_t R_SegLoopMember(int32_t block, int32_t kind, int32_t mode) {
  if (block < 0 || block > 3 || kind < 0 || kind > 7 || mode < 0 || mode > 3) return nullptr;
  return Members().m[block][kind][mode].loop;
}

const char* R_SegLoopMemberName(segloop_t loop) {
  for (const auto& b : Members().m)
    for (const auto& k : b)
      for (const member_t& md : k)
        if (md.loop == loop) return md.name.c_str();
  return "";
}

void R_SelectRenderSegLoops() {
  int32_t block = talllevel ? SLB_T : SLB_N;
  int32_t mode;
  if (videomode32)
    mode = optimizedcolumnrendering ? SLM_32B : SLM_32;
  else
    mode = optimizedcolumnrendering ? SLM_8B : SLM_8;
  if (zbufferactive) block = talllevel ? SLB_TZ : SLB_NZ;
  for (int32_t k = 0; k < 8; k++) segloops[k] = R_SegLoopMember(block, k, mode);
}

bool R_CalcLevelHeightRange() {
  fixed_t lowest = 0x7FFFFFFF, highest = fixed_t(0x80000000u);
  for (int32_t i = 0; i < numsectors; i++) {
    if (sectors[i].floorheight < lowest) lowest = sectors[i].floorheight;
    if (sectors[i].ceilingheight > highest) highest = sectors[i].ceilingheight;
  }
  talllevel = int64_t(highest) - int64_t(lowest) > 0x8000000;
  return talllevel;
}

void R_CalcSegLengths() {
  for (int32_t i = 0; i < numsegs; i++) {
    seg_t& s = segs[i];
    const double dx = double(fixed_t(uint32_t(s.v2->x) - uint32_t(s.v1->x)));
    const double dy = double(fixed_t(uint32_t(s.v2->y) - uint32_t(s.v1->y)));
    const double len = std::sqrt(dx * dx + dy * dy);
    s.length = int32_t(std::nearbyint(len / 65536.0));
    s.invlength = 1.0 / len;
  }
}

namespace {

struct segdeltas_t {
  double dx, dy, px, py;
};

segdeltas_t Deltas(const seg_t* seg) {
  const auto diff = [](fixed_t a, fixed_t b) { return double(fixed_t(uint32_t(a) - uint32_t(b))); };
  return {diff(seg->v2->x, seg->v1->x), diff(seg->v2->y, seg->v1->y), diff(viewx, seg->v1->x),
          diff(viewy, seg->v1->y)};
}

// |round(v)| as 16.16, the magnitude kept in 32 bits.
fixed_t AbsRound(double v) {
  const int64_t r = int64_t(std::nearbyint(v));
  return fixed_t(uint32_t(uint64_t(r < 0 ? -r : r)));
}

fixed_t AbsDiff(fixed_t a, fixed_t b) {
  const int64_t d = int64_t(a) - int64_t(b);
  return fixed_t(uint32_t(uint64_t(d < 0 ? -d : d)));
}

}  // namespace

fixed_t R_ViewToSegDistance(const seg_t* seg) {
  if (seg->v1->y == seg->v2->y) return AbsDiff(viewy, seg->v1->y);
  if (seg->v1->x == seg->v2->x) return AbsDiff(viewx, seg->v1->x);
  const segdeltas_t d = Deltas(seg);
  return AbsRound((d.dy * d.px - d.dx * d.py) * seg->invlength);
}

fixed_t R_ViewOffsetAlongSeg(const seg_t* seg) {
  const segdeltas_t d = Deltas(seg);
  const double v = (d.dx * d.px + d.dy * d.py) * seg->invlength;
  if (!std::isfinite(v)) return 0;
  return AbsRound(v);
}
