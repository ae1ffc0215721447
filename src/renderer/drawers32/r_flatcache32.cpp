#include "renderer/drawers32/r_flatcache32.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "renderer/drawers32/r_cache32.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/drawers32/r_texeltint32.h"
#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_stages.h"
#include "resources/r_2dservices.h"
#include "resources/t_main.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

flatcacheentry_t* flatcache32[FLATCACHESLOTS];
int64_t flatcachebytes32 = 0;
int64_t flatcachemaxbytes32 = int64_t(512) << 20;
int32_t flatgrowright[4096];
int32_t flatgrowdown[4096];
int32_t flatgrowdownright[4096];

namespace {

// The flat drawn for a flat number that names no flat.
const uint32_t blackflat[4096] = {};

// Flats already warned about for passing the memory cap.
std::vector<uint8_t> capwarned;

constexpr int64_t BufferTexels(int32_t index) { return int64_t(64 << index) * int64_t(64 << index); }
constexpr int32_t BufferBytes(int32_t index) { return int32_t(BufferTexels(index) * 4); }

int32_t SizeIndex(const flatcacheentry_t* e) { return std::max<int32_t>(e->flatscale, e->flatsize); }

// Whether the entry may use buffer index i without passing the cap. The
// 64 x 64 buffer is always allowed.
bool Fits(const flatcacheentry_t* e, int32_t index) {
  return index == 0 || e->texels[index] || flatcachebytes32 + BufferBytes(index) <= flatcachemaxbytes32;
}

std::string FlatName(const flat_t* f) { return std::string(f->name, std::find(f->name, f->name + 8, '\0')); }

void WarnCap(int32_t flatnum) {
  if (capwarned.size() < size_t(numflats)) capwarned.resize(size_t(numflats), 0);
  if (capwarned[size_t(flatnum)]) return;
  capwarned[size_t(flatnum)] = 1;
  I_Warning("R_CacheFlat32(): flat %s does not fit in the 32-bit flat cache, drawing it at 64 x 64\r\n",
            FlatName(flats[size_t(flatnum)]).c_str());
}

// The 32-bit colour of a palette index.
inline uint32_t Color32(uint8_t index) { return palette32[index] & 0x00FFFFFFu; }

// The flat record whose picture flat number flatnum shows now.
flat_t* ShownFlat(int32_t flatnum) {
  const int32_t shown = flats[size_t(flatnum)]->translation;
  return flats[size_t(shown >= 0 && shown < numflats ? shown : flatnum)];
}

int32_t FlatInfoSize(const flat_t* t) { return t->sizecode >= 0 && t->sizecode <= 6 ? t->sizecode : 0; }

std::string LumpName(int32_t lump) {
  const char8 n = W_GetNameForNum(lump);
  return std::string(n.data(), std::find(n.begin(), n.end(), '\0'));
}

// Looks for the flat's external picture once: under the lump's name, then
// under "flat-" and the name; a picture found is resampled to the square
// edge of the flat's FLATINFO size, else to the smallest of 64 to 512 that
// holds its width.
void FindPicture(flat_t* t, int32_t lump) {
  TTexture* pic = nullptr;
  if (lump >= 0) {
    const std::string name = LumpName(lump);
    pic = T_LoadExternalTexture(name);
    if (!pic) pic = T_LoadExternalTexture("flat-" + name);
  }
  if (!pic) {
    t->external = 1;
    return;
  }
  int32_t edge = 64 << FlatInfoSize(t);
  if (FlatInfoSize(t) == 0) {
    const int32_t w = pic->GetWidth();
    edge = w <= 64 ? 64 : (w <= 128 ? 128 : (w <= 256 ? 256 : 512));
  }
  pic->ScaleTo(uint16_t(edge), uint16_t(edge));
  t->external = reinterpret_cast<intptr_t>(pic);
}

enum picturebuild_t { PB_BUILT, PB_REFUSED, PB_OVERCAP };

// Builds the entry from the flat's picture; refused when the picture is no
// square of the expected edge.
picturebuild_t BuildFromPicture(flatcacheentry_t* e, TTexture* pic, int32_t flatnum) {
  const int32_t w = pic->GetWidth();
  if (pic->GetHeight() != w || !pic->GetImage()) return PB_REFUSED;
  if (e->flatsize > 0) {
    if (w != 64 << e->flatsize) return PB_REFUSED;
    e->flatscale = 0;
  } else if (w == 64 || w == 128 || w == 256 || w == 512) {
    e->flatscale = uint8_t(w == 512 ? 3 : (w == 256 ? 2 : (w == 128 ? 1 : 0)));
  } else {
    return PB_REFUSED;
  }
  if (!Fits(e, SizeIndex(e))) {
    WarnCap(flatnum);
    return PB_OVERCAP;
  }
  uint32_t* buf = R_FlatCacheTexels32(e);
  const int64_t n = int64_t(w) * w;
  const uint8_t* g = V_GammaRow();
  const uint32_t tint = palettetint32 & 0x00FFFFFFu;
  const uint32_t* custom = R_CustomColormapColorTable32();
  if (pic->GetBytesPerPixel() == 1 && !custom) {
    if (pic->GetImageSize() - 4 < n) return PB_REFUSED;
    pic->SetTint(R_GammaTint32(g, tint));
    const uint32_t* pal = pic->GetDrawPalette();
    const uint8_t* img = pic->GetImage();
    for (int64_t i = 0; i < n; i++) buf[i] = pal[img[i]];
    return PB_BUILT;
  }
  if (pic->GetBytesPerPixel() != 4) pic->ConvertTo32bit();
  if (pic->GetBytesPerPixel() != 4 || !pic->GetImage() || pic->GetImageSize() - 4 < n * 4) return PB_REFUSED;
  MT_MemMove(buf, pic->GetImage(), int32_t(n * 4));
  if (custom) R_CustomColormapTexels32(buf, n, custom);
  // A flat has no transparency: its black texels take the tint too.
  if (use32bittexturepaletteeffects && tint != 0) {
    if (usegamma > 0)
      R_GammaTexelTint32(buf, n, g, tint, true);
    else
      R_AddTexelTint32(buf, n, tint, true);
  } else if (usegamma > 0) {
    R_GammaTexelTint32(buf, n, g, 0, true);
  }
  return PB_BUILT;
}

// Builds the entry from the flat's lump through the colour table: as many
// whole rows of 64 texels as the lump holds, the rest of the buffer zero. At
// the cap (or when `small`) the flat is drawn from its first 4096 bytes.
void BuildFromLump(flatcacheentry_t* e, int32_t flatnum, int32_t lump, bool small) {
  const int32_t length = lump >= 0 ? W_LumpLength(lump) : 0;
  e->flatscale = uint8_t(e->flatsize == 0 ? R_FlatSizeCodeOfLump(flatnum, length) : 0);
  if (small || !Fits(e, SizeIndex(e))) {
    if (!small) WarnCap(flatnum);
    e->flatsize = 0;
    e->flatscale = 0;
  }
  uint32_t* buf = R_FlatCacheTexels32(e);
  const int64_t texels = BufferTexels(SizeIndex(e));
  const int64_t m = std::min<int64_t>(texels, length) & ~int64_t(63);
  if (m > 0) {
    const uint8_t* data = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
    for (int64_t k = 0; k < m; k++) buf[k] = Color32(data[k]);
    Z_ChangeTag(const_cast<uint8_t*>(data), ZT_CACHE);
  }
  std::fill(buf + m, buf + texels, 0u);
}

void Upscale(flatcacheentry_t* e, int32_t flatnum) {
  if (detaillevel < 3 || e->flatscale != 0 || e->flatsize != 0) return;
  int32_t k = detaillevel == 3 ? 0 : (detaillevel == 4 ? 1 : 2);
  if (extremeflatfiltering) k++;
  if (k == 0) return;
  if (!Fits(e, k)) {
    WarnCap(flatnum);
    return;
  }
  if (k == 1)
    R_GrowFlatX2(e);
  else if (k == 2)
    R_GrowFlatX4(e);
  else
    R_GrowFlatX8(e);
}

void Rebuild(flatcacheentry_t* e, int32_t flatnum, int32_t lump) {
  // Spans queued this frame still read the entry's texels.
  if (numflatspans32 > 0) R_FlushFlatSpans32();
  flatcachemisses++;
  e->lump = lump;
  flat_t* t = ShownFlat(flatnum);
  if (useexternaltextures && t->external == 0) FindPicture(t, lump);
  e->flatsize = FlatInfoSize(t);
  e->flatscale = 0;
  picturebuild_t built = PB_REFUSED;
  if (useexternaltextures && t->external > 1)
    built = BuildFromPicture(e, reinterpret_cast<TTexture*>(t->external), flatnum);
  // A picture over the cap draws from the lump at 64 x 64.
  if (built == PB_OVERCAP) e->flatsize = 0;
  if (built != PB_BUILT) BuildFromLump(e, flatnum, lump, built == PB_OVERCAP);
  Upscale(e, flatnum);
}

void FreeEntry(flatcacheentry_t*& e) {
  for (int32_t i = 0; i < 7; i++)
    if (e->texels[i]) {
      MemFree(e->texels[i], BufferBytes(i));
      flatcachebytes32 -= BufferBytes(i);
    }
  MemFree(e, int32_t(sizeof(flatcacheentry_t)));
}

// The four neighbours of source texel i.
struct texelquad_t {
  uint32_t a, b, c, d;
};
inline texelquad_t Quad(const uint32_t* src, int32_t i) {
  return {src[i], src[flatgrowright[i]], src[flatgrowdown[i]], src[flatgrowdownright[i]]};
}

// The per-channel blend (q * w + p * (65535 - w)) >> 16 (the weights add up
// to 65535: a channel c of p at weight 0 comes out as c - 1), with blue and
// red in two lanes of one 64-bit product (each lane stays below 2^24).
inline uint32_t Lerp(uint32_t p, uint32_t q, uint32_t w) {
  const uint64_t pr = (p & 0xFFu) | (uint64_t((p >> 16) & 0xFFu) << 32);
  const uint64_t qr = (q & 0xFFu) | (uint64_t((q >> 16) & 0xFFu) << 32);
  const uint64_t br = (qr * w + pr * (65535u - w)) >> 16;
  const uint32_t g = ((((q >> 8) & 0xFFu) * w + ((p >> 8) & 0xFFu) * (65535u - w)) >> 16) << 8;
  return uint32_t(br & 0xFFu) | g | (uint32_t((br >> 32) & 0xFFu) << 16);
}

// The per-channel average (p + q) >> 1.
inline uint32_t Average(uint32_t p, uint32_t q) { return ((p & 0xFEFEFEu) >> 1) + ((q & 0xFEFEFEu) >> 1) + (p & q & 0x010101u); }

// The F x F block of each source texel: the top and bottom blends of its
// columns once, then each row between them.
template <int F, int SCALE>
void GrowBlend(flatcacheentry_t* e) {
  if (e->flatscale != 0) return;
  const uint32_t* src = R_FlatCacheTexels32(e);
  e->flatscale = SCALE;
  uint32_t* dst = R_FlatCacheTexels32(e);
  constexpr int32_t W = 64 * F;
  uint32_t top[F], bottom[F];
  for (int32_t i = 0; i < 4096; i++) {
    const texelquad_t q = Quad(src, i);
    for (int32_t fx = 0; fx < F; fx++) {
      const uint32_t wx = uint32_t(fx) * 65536u / F;
      top[fx] = Lerp(q.a, q.b, wx);
      bottom[fx] = Lerp(q.c, q.d, wx);
    }
    uint32_t* block = dst + (i >> 6) * F * W + (i & 63) * F;
    for (int32_t fy = 0; fy < F; fy++) {
      const uint32_t wy = uint32_t(fy) * 65536u / F;
      for (int32_t fx = 0; fx < F; fx++) block[fy * W + fx] = Lerp(top[fx], bottom[fx], wy);
    }
  }
}

}  // namespace

void R_InitFlatGrowTables() {
  for (int32_t i = 0; i < 4096; i++) {
    const bool lastcolumn = (i & 63) == 63;
    flatgrowright[i] = lastcolumn ? i - 63 : i + 1;
    flatgrowdown[i] = (i + 64) & 4095;
    flatgrowdownright[i] = lastcolumn ? (i + 1) & 4095 : (i + 65) & 4095;
  }
}

uint32_t* R_FlatCacheTexels32(flatcacheentry_t* e) {
  const int32_t i = SizeIndex(e);
  if (!e->texels[i]) {
    e->texels[i] = static_cast<uint32_t*>(MemAlloc(BufferBytes(i)));
    flatcachebytes32 += BufferBytes(i);
  }
  return e->texels[i];
}

void R_CacheFlat32(int32_t flatnum) {
  R_AssertCacheThread32();
  ds_source = nullptr;
  if (flatnum < 0 || flatnum >= numflats) {
    ds_source32 = blackflat;
    ds_size = 0;
    ds_lumpsizecode = 0;
    return;
  }
  flatcacheentry_t*& e = flatcache32[flatnum & (FLATCACHESLOTS - 1)];
  const bool fresh = !e;
  if (fresh) e = static_cast<flatcacheentry_t*>(MemAllocZero(int32_t(sizeof(flatcacheentry_t))));
  const int32_t lump = R_GetFlatLump(flatnum);
  if (fresh || lump != e->lump) Rebuild(e, flatnum, lump);
  ds_source32 = R_FlatCacheTexels32(e);
  ds_lumpsizecode = e->flatscale;
  ds_size = e->flatsize;
  flatcachelookups++;
}

void R_PrecacheFlat32(int32_t flatnum) { R_CacheFlat32(flatnum); }

int32_t R_FlatSizeCodeOfLump(int32_t flatnum, int32_t length) {
  if (flatnum >= 0 && flatnum < numflats && FlatInfoSize(ShownFlat(flatnum)) != 0) return 0;
  for (int32_t code = 0; code <= 6; code++)
    if (int64_t(length) == BufferTexels(code)) return code;
  return 0;
}

void R_ResetCachedFlats32() {
  for (flatcacheentry_t* e : flatcache32)
    if (e) e->lump = -1;
}

void R_ClearCachedFlats32() {
  for (int32_t i = 0; i < numflats; i++) {
    flat_t* f = flats[size_t(i)];
    if (f->external > 1) reinterpret_cast<TTexture*>(f->external)->Destroy();
    f->external = 0;
  }
  for (flatcacheentry_t*& e : flatcache32)
    if (e) FreeEntry(e);
}

void R_InitCachedFlats32() {
  // The slots start empty at the first set-up; a later one finds what the
  // earlier one cached and frees it, buffers and external pictures too.
  R_ClearCachedFlats32();
  capwarned.clear();
}

void R_ShutDownCachedFlats32() {
  R_ClearCachedFlats32();
  for (flatcacheentry_t*& e : flatcache32)
    if (e) FreeEntry(e);
}

void R_GrowFlatX2(flatcacheentry_t* e) {
  if (e->flatscale != 0) return;
  const uint32_t* src = R_FlatCacheTexels32(e);
  e->flatscale = 1;
  uint32_t* dst = R_FlatCacheTexels32(e);
  for (int32_t i = 0; i < 4096; i++) {
    const int32_t x = i & 63, y = i >> 6;
    const texelquad_t q = Quad(src, i);
    uint32_t* row = dst + 2 * y * 128 + 2 * x;
    row[0] = q.a;
    row[1] = Average(q.a, q.b);
    const uint32_t below = Average(q.a, q.c);
    row[128] = below;
    row[129] = Average(below, Average(q.b, q.d));
  }
}

void R_GrowFlatX4(flatcacheentry_t* e) { GrowBlend<4, 2>(e); }
void R_GrowFlatX8(flatcacheentry_t* e) { GrowBlend<8, 3>(e); }
