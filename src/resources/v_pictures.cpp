/*
 * Draws whole-screen pictures, from patches or from true-colour images, and squeezes a finished
 * wide frame to 4:3 between black bars. Patches pass through screen 3, which is swapped for a
 * temporary buffer when the picture's size does not suit it. True-colour images are loaded on
 * first use, kept in slots by lump number and stretched straight into a 32-bit frame.
 * V_DrawFullScreenPatchName ties these together: it tries the image, falls back to the patch, and
 * pillarboxes last because that step rearranges pixels already drawn.
 */
#include "resources/v_pictures.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/t_main.h"
#include "resources/v_screenrules.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

namespace {

// Reads the two little-endian 16-bit sizes at the start of a patch; bytes 0x40 0x01 give 320. They
// are signed, so callers must still reject values of 0 or less. A negative size means the length
// is unknown and skips the length check. Failure returns 0 with w and h zeroed.
int32_t PictureDim(const patch_t* patch, int32_t size, int32_t& w, int32_t& h) {
  const auto* p = reinterpret_cast<const uint8_t*>(patch);
  if (!p || (size >= 0 && size < 8)) return w = h = 0;
  w = int16_t(uint16_t(p[0] | p[1] << 8));
  h = int16_t(uint16_t(p[2] | p[3] << 8));
  return 1;
}

// Screen 3 replaced by a zero-filled zone buffer of a size; restored on
// destruction.
class TemporaryBackground {
 public:
  TemporaryBackground(int32_t w, int32_t h) : saved(screens[SCREEN_BACKGROUND]) {
    // Sides come from 16-bit values of at most 32767, so the product stays below 2^31.
    buffer = static_cast<uint8_t*>(Z_Malloc(w * h, ZT_STATIC, nullptr));
    std::memset(buffer, 0, size_t(w) * size_t(h));
    screens[SCREEN_BACKGROUND].data = buffer;
    screens[SCREEN_BACKGROUND].width = w;
    screens[SCREEN_BACKGROUND].height = h;
  }
  ~TemporaryBackground() {
    // Frees the pointer the slot holds now, not `buffer`, so the slot must still hold a zone block
    // at this point.
    Z_Free(screens[SCREEN_BACKGROUND].data);
    screens[SCREEN_BACKGROUND] = saved;
  }
  void Resize(int32_t w, int32_t h) {
    screen_t& s = screens[SCREEN_BACKGROUND];
    V_ResizeImage8(s.data, s.width, s.height, w, h);
    s.width = w;
    s.height = h;
  }

 private:
  screen_t saved;
  uint8_t* buffer;
};

// Exactly one of p8 and p32 is set and selects the pixel type. s is the width of the left bar and
// b that of the band; the workers only read the job.
struct pillarjob_t {
  std::vector<int32_t> map;  // band pixel k takes old pixel map[k]
  uint8_t* p8 = nullptr;
  uint32_t* p32 = nullptr;
  int32_t w = 0, h = 0, s = 0, b = 0;
  uint32_t black32 = 0;
  uint8_t black8 = 0;
};

template <class T>
void PillarRows(T* pixels, const pillarjob_t& j, T black, int32_t first, int32_t step) {
  // The old line is copied first because the bar and the band overwrite pixels that later map
  // entries still read. Each call has its own copy, so workers do not share it.
  std::vector<T> row(size_t(j.w));
  for (int32_t y = first; y < j.h; y += step) {
    T* line = pixels + size_t(y) * size_t(j.w);
    std::memcpy(row.data(), line, size_t(j.w) * sizeof(T));
    for (int32_t x = 0; x < j.s; x++) line[x] = black;
    const int32_t band = int32_t(j.map.size());
    for (int32_t k = 0; k < band; k++) line[j.s + k] = row[size_t(j.map[size_t(k)])];
    for (int32_t x = j.s + band; x < j.w; x++) line[x] = black;
  }
}

void PillarPart(const pillarjob_t& j, int32_t first, int32_t step) {
  if (j.p32)
    PillarRows<uint32_t>(j.p32, j, j.black32, first, step);
  else
    PillarRows<uint8_t>(j.p8, j, j.black8, first, step);
}

int32_t PillarJob(void* p) {
  auto* it = static_cast<mt_iterator_t*>(p);
  // Rows are dealt out by stride: worker 1 of 4 takes rows 1, 5, 9 and so on, so no two workers
  // write the same row.
  PillarPart(*static_cast<const pillarjob_t*>(it->data), it->idx, it->numidxs);
  return 0;
}

}  // namespace

void V_DrawBackgroundPatch(const patch_t* patch, int32_t size) {
  int32_t w, h;
  if (!PictureDim(patch, size, w, h) || w <= 0 || h <= 0) return;
  if (w == 320 && h == 200) {
    V_DrawPatch(0, 0, SCREEN_BACKGROUND, false, patch, size);
    return;
  }
  // Taken before the swap, as the slot points to the temporary buffer while `temp` lives. The copy
  // back of 320 * 200 = 64000 bytes has to happen before `temp` is destroyed.
  uint8_t* real = screens[SCREEN_BACKGROUND].data;
  {
    TemporaryBackground temp(w, h);
    V_DrawPatch(0, 0, SCREEN_BACKGROUND, false, patch, size);
    temp.Resize(320, 200);
    if (real) std::memcpy(real, screens[SCREEN_BACKGROUND].data, 64000);
  }
}

void V_DrawBackgroundPatchNum(int32_t lump) {
  // The patch is held as static while it is drawn and becomes purgeable afterwards; the name set
  // for the drawing is cleared again.
  auto* patch = static_cast<patch_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  V_SetPatchName(char8tostring(W_GetNameForNum(lump)));
  V_DrawBackgroundPatch(patch, W_LumpLength(lump));
  V_SetPatchName("");
  Z_ChangeTag(patch, ZT_CACHE);
}

void V_DrawBackgroundPatchName(std::string_view name) { V_DrawBackgroundPatchNum(W_GetNumForName(name)); }

void V_DrawFullScreenPatch(const patch_t* patch, int32_t size) {
  int32_t w, h;
  if (!PictureDim(patch, size, w, h) || w <= 0 || h <= 0) return;
  // A picture that fits is drawn onto screen 3 without clearing it here, and the full 320x200 is
  // copied.
  if (w <= 320 && h <= 200) {
    V_DrawPatch(0, 0, SCREEN_BACKGROUND, false, patch, size);
    V_CopyRect(0, 0, SCREEN_BACKGROUND, 320, 200, 0, 0, 0, true);
  } else {
    TemporaryBackground temp(w, h);
    V_DrawPatch(0, 0, SCREEN_BACKGROUND, false, patch, size);
    int32_t sw = V_GetScreenWidth(0), sh = V_GetScreenHeight(0);
    // Only a picture larger than the screen in some direction is resized, and then to exactly the
    // screen's size: 640x400 stays as it is on 1280x800 but becomes 512x384 on a 512x384 screen.
    if (w > sw || h > sh) temp.Resize(sw, sh);
    const screen_t& bg = screens[SCREEN_BACKGROUND];
    V_CopyRect(0, 0, SCREEN_BACKGROUND, bg.width, bg.height, 0, 0, 0, true);
  }
}

namespace {

struct externalimage_t {
  int32_t lump = -1;
  // Set after a failed load so that later draws do not try again.
  bool missing = false;
  TTexture* image = nullptr;
};
std::vector<externalimage_t> externalimages;

}  // namespace

// Names that resolve to the same lump share a slot. A slot number holds until
// V_ShutDownExternalImages empties the list, after which it may stand for another image.
int32_t V_ExternalImageSlot(std::string_view name) {
  const int32_t lump = W_GetNumForName(name);
  for (size_t i = 0; i < externalimages.size(); i++)
    if (externalimages[i].lump == lump) return int32_t(i);
  externalimages.push_back({lump, false, nullptr});
  return int32_t(externalimages.size() - 1);
}

bool V_DrawExternalImageSlot(int32_t slot, uint32_t* buffer) {
  if (slot < 0 || size_t(slot) >= externalimages.size()) return false;
  externalimage_t& e = externalimages[size_t(slot)];
  if (e.missing) return false;
  if (!e.image) {
    e.image = T_LoadExternalTexture(char8tostring(W_GetNameForNum(e.lump)));
    if (!e.image) {
      e.missing = true;
      return false;
    }
  }
  V_DrawTextureStretched32(e.image, buffer);
  return true;
}

bool V_DrawExternalImage(std::string_view name, uint32_t* buffer) {
  return V_DrawExternalImageSlot(V_ExternalImageSlot(name), buffer);
}

void V_InitExternalImages() { V_ShutDownExternalImages(); }

void V_ShutDownExternalImages() {
  for (externalimage_t& e : externalimages) delete e.image;
  // Swapping with an empty vector also gives up the storage, and no deleted pointer stays behind,
  // so a second call does nothing.
  std::vector<externalimage_t>().swap(externalimages);
}

void V_DrawFullScreenPatchName(std::string_view name) {
  // A true-colour image of the picture's name takes its place on the 32-bit
  // screen.
  if (videomode32 && useexternaltextures && screen32 && V_DrawExternalImage(name, screen32)) {
    V_PillarboxScreen();
    return;
  }
  int32_t lump = W_GetNumForName(name);
  auto* patch = static_cast<patch_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  V_SetPatchName(name);
  V_DrawFullScreenPatch(patch, W_LumpLength(lump));
  V_SetPatchName("");
  Z_ChangeTag(patch, ZT_CACHE);
  V_PillarboxScreen();
}

// The bar is half of the percentage by which the screen exceeds 4:3, in whole percents. For
// 1280x720 p is 25, halved to 12, giving 153 pixels; 4:3 or narrower gives 0.
int32_t V_PillarboxBarWidth(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  long p = std::lrint((1.0 - (4.0 / 3.0) / (double(width) / height)) * 100);
  if (p <= 0 || p >= 100) return 0;
  return int32_t((p / 2) * width / 100);
}

// The top byte V_DrawTextureStretched32 writes into every pixel, in place of the texture's own.
uint8_t v_stretchedalpha = 0;

void V_DrawTextureStretched32(const TTexture* texture, uint32_t* frame) {
  if (!texture || !frame || !texture->GetImage()) return;
  const int32_t tw = texture->GetWidth(), th = texture->GetHeight();
  const int32_t w = V_GetScreenWidth(0), h = V_GetScreenHeight(0);
  if (tw <= 0 || th <= 0 || w <= 0 || h <= 0) return;
  // 16.16 steps, rounded down so that the last pixel stays inside the texture: 320 to 1280 gives
  // 16384, and pixel 1279 reads column 319.
  const int64_t sx = (int64_t(tw) << 16) / w, sy = (int64_t(th) << 16) / h;
  std::vector<uint32_t> row(size_t(tw), 0);
  int32_t loaded = -1;
  for (int32_t j = 0; j < h; j++) {
    const int32_t ty = int32_t((j * sy) >> 16);
    // When enlarging, neighbouring screen rows share a texture row, which is fetched once: from
    // 200 to 720 rows, screen rows 0 to 3 all use row 0.
    if (ty != loaded) {
      texture->GetRow32(ty, tw, row.data());
      loaded = ty;
    }
    uint32_t* d = frame + size_t(j) * size_t(w);
    const uint32_t alpha = uint32_t(v_stretchedalpha) << 24;
    for (int32_t i = 0; i < w; i++) d[i] = (row[size_t((i * sx) >> 16)] & 0xFFFFFF) | alpha;
  }
}

void V_PillarboxScreen() {
  if (!intermissionstretch) return;
  pillarjob_t j;
  j.w = V_GetScreenWidth(0);
  j.h = V_GetScreenHeight(0);
  j.s = V_PillarboxBarWidth(j.w, j.h);
  if (j.s <= 0) return;
  // At 1280 wide with bars of 153 the band is 975 pixels, from 153 to 1127, so the right bar is
  // 152, one narrower than the left. Bars take at most 49 percent each, so b is above zero for the
  // division below.
  j.b = j.w - 2 * j.s + 1;
  if (videomode32) {
    if (!screen32) return;
    j.p32 = screen32;
  } else {
    if (!screens[0].data) return;
    j.p8 = screens[0].data;
  }
  for (int32_t k = 0; k < j.b && j.s + k < j.w; k++) {
    int64_t src = int64_t(k) * j.w / j.b;
    j.map.push_back(int32_t(src > j.w - 1 ? j.w - 1 : src));
  }
  j.black32 = v_alphascreen ? 0xFF000000u : 0;
  j.black8 = nearestblack;
  if (usemultithread && MT_PoolActive())
    MT_Iterate(PillarJob, &j);
  else
    PillarPart(j, 0, 1);
}
