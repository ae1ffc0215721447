// Texture objects and the registry of texture managers.
#include "resources/t_main.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "resources/w_pak.h"
#include "resources/t_bmp.h"
#include "resources/t_jpeg.h"
#include "resources/t_material.h"
#include "resources/v_pictures.h"
#include "resources/t_pcx.h"
#include "resources/t_png.h"

namespace {

// ---- pixel formats ------------------------------------------------------

uint8_t colortable8[4096];
// Colours here and in the texture palettes are 0x00RRGGBB. This one serves textures that have no
// palette of their own.
uint32_t defaultpalette[256];

// Fills two tables that must agree: the palette, with a colour cube of six levels a channel at
// entries 40 to 255, and colortable8, which maps four bits a channel to an entry of that cube.
// Pure red (15, 0, 0) gives 40 + 5 = 45, and entry 45 is 0xFF0000.
bool BuildTables() {
  for (int r = 0; r < 16; r++)
    for (int g = 0; g < 16; g++)
      for (int b = 0; b < 16; b++) {
        auto q = [](int c) { return int(double(c) / 2.66666666); };
        colortable8[r * 256 + g * 16 + b] = uint8_t(40 + q(r) + 6 * q(g) + 36 * q(b));
      }
  static const uint32_t first16[16] = {0x000000, 0x000070, 0x007000, 0x007070, 0x700000, 0x700070,
                                       0x704800, 0xC4C4C4, 0x343434, 0x0000FC, 0x24FC24, 0x00FCFC,
                                       0xFC1414, 0xB000FC, 0xFCFC24, 0xFCFCFC};
  for (int i = 0; i < 16; i++) defaultpalette[i] = first16[i];
  for (int i = 16; i < 40; i++) defaultpalette[i] = 0;
  for (int b = 0; b < 6; b++)
    for (int g = 0; g < 6; g++)
      for (int r = 0; r < 6; r++)
        defaultpalette[40 + r + 6 * g + 36 * b] = uint32_t(51 * r) << 16 | uint32_t(51 * g) << 8 | uint32_t(51 * b);
  return true;
}
const bool tablesbuilt = BuildTables();

uint32_t Convert32(uint32_t c) { return c & 0xFFFFFF; }
// Packs to five bits a channel, red on top: 0xFF8040 becomes 31, 16, 8, that is 0x7E08.
uint32_t Convert16(uint32_t c) {
  return ((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 | ((c >> 3) & 0x1F);
}
uint32_t Convert8(uint32_t c) {
  return colortable8[((c >> 20) & 15) * 256 + ((c >> 12) & 15) * 16 + ((c >> 4) & 15)];
}

// The low three bits of each channel stay zero, so full white comes back as 0xF8F8F8.
uint32_t Expand555(uint32_t w) {
  return ((w >> 10) & 0x1F) << 19 | ((w >> 5) & 0x1F) << 11 | (w & 0x1F) << 3;
}

// Adds byte by byte and stops each sum at 255, so no carry reaches the next channel: 0x80 + 0x90
// gives 0xFF.
uint32_t AddSaturated(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t s = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= std::min<uint32_t>(s, 255) << shift;
  }
  return out;
}

// ---- registry ------------------------------------------------------------

TKStringList* extensions = nullptr;
TTextureManager* managers = nullptr;
// The managers T_Init made (others belong to whoever made them).
std::vector<TTextureManager*> ownmanagers;

}  // namespace

const uint32_t* T_DefaultPalette() { return defaultpalette; }

// ---- TTexture -------------------------------------------------------------

TTexture::TTexture() = default;

TTexture::~TTexture() { Clear(); }

void TTexture::FreeImage() {
  if (FImage) {
    void* p = FImage;
    MemFree(p, FImageSize);
  }
  FImage = nullptr;
  FImageSize = 0;
}

// Replaces the image with a zeroed one. The first 4 bytes hold width and height, low byte first,
// and pixels start at FImage + 4; 64 by 32 at 4 bytes a pixel takes 8196 bytes. FWidth and FHeight
// are not set here, so that is left to the callers.
void TTexture::NewImage(uint16_t w, uint16_t h) {
  FreeImage();
  if (w == 0 || h == 0 || FBytesPerPixel == 0) return;
  FImageSize = int32_t(w) * int32_t(h) * FBytesPerPixel + 4;
  FImage = static_cast<uint8_t*>(MemAllocZero(FImageSize));
  FImage[0] = uint8_t(w);
  FImage[1] = uint8_t(w >> 8);
  FImage[2] = uint8_t(h);
  FImage[3] = uint8_t(h >> 8);
}

// Drops pixels, palettes and dimensions but keeps the pixel format, offsets and tint.
void TTexture::Clear() {
  FreeImage();
  if (FPalette) MemFree(FPalette, 1024);
  if (FTintedPalette) MemFree(FTintedPalette, 1024);
  FPalette = FTintedPalette = nullptr;
  FWidth = FHeight = 0;
}

// Keeps the pixels when the width changes: the columns both sizes share are copied row by row, and
// added columns are zero. While the height is still 0 only the number is stored; the image is
// allocated once both are set.
void TTexture::SetWidth(uint16_t w) {
  if (w == FWidth) return;
  if (FHeight == 0) {
    FWidth = w;
    return;
  }
  if (w == 0 || FBytesPerPixel == 0) {
    FreeImage();
    FWidth = w;
    return;
  }
  uint8_t* old = FImage;
  int32_t oldsize = FImageSize;
  uint16_t oldw = FWidth;
  // Detached first, because NewImage frees whatever FImage points at and the old pixels are still
  // needed.
  FImage = nullptr;
  NewImage(w, FHeight);
  if (old) {
    int32_t common = std::min<int32_t>(oldw, w) * FBytesPerPixel;
    for (int32_t y = 0; y < FHeight; y++)
      std::memcpy(FImage + 4 + y * w * FBytesPerPixel, old + 4 + y * oldw * FBytesPerPixel, common);
    void* p = old;
    MemFree(p, oldsize);
  }
  FWidth = w;
}

void TTexture::SetHeight(uint16_t h) {
  if (h == FHeight) return;
  if (FWidth == 0) {
    FHeight = h;
    return;
  }
  if (h == 0 || FBytesPerPixel == 0) {
    FreeImage();
    FHeight = h;
    return;
  }
  uint8_t* old = FImage;
  int32_t oldsize = FImageSize;
  uint16_t oldh = FHeight;
  FImage = nullptr;
  NewImage(FWidth, h);
  if (old) {
    // Rows keep their length here, so the shared rows go over as one block.
    std::memcpy(FImage + 4, old + 4, size_t(std::min(oldh, h)) * FWidth * FBytesPerPixel);
    void* p = old;
    MemFree(p, oldsize);
  }
  FHeight = h;
}

// Accepts 1, 2 or 4 and ignores other values. A change of depth throws the old pixels away and
// puts a zeroed image in their place, so the conversions below take a Clone first.
void TTexture::SetBytesPerPixel(int32_t n) {
  if (n == FBytesPerPixel || n <= 0 || n > 4 || n == 3) return;
  FBytesPerPixel = uint16_t(n);
  FBitsPerPixel = uint16_t(8 * n);
  FConverter = n == 4 ? Convert32 : n == 2 ? Convert16 : Convert8;
  FreeImage();
  if (FWidth && FHeight) NewImage(FWidth, FHeight);
}

// ---- palette --------------------------------------------------------------

void TTexture::SetPalette(const void* source, uint16_t count, uint16_t stride, int32_t format) {
  // The two palettes are allocated together, so FTintedPalette exists whenever FPalette does.
  if (!FPalette) {
    FPalette = static_cast<uint32_t*>(MemAllocZero(1024));
    FTintedPalette = static_cast<uint32_t*>(MemAllocZero(1024));
  }
  FTint = 0;
  count = std::min<uint16_t>(count, 256);
  const uint8_t* src = static_cast<const uint8_t*>(source);
  if (src) {
    if (format <= 0) {
      std::memcpy(FPalette, src, size_t(count) * 4);
    } else {
      // From the low byte up: bits per channel, then the bit positions of
      // red, green and blue.
      int bits = std::clamp(format & 0xFF, 1, 8);
      // For byte triples in red, green, blue order the format is 0x10080008: 8 bits, red at bit 0,
      // green at 8, blue at 16. Bytes 10 20 30 (hex) then give 0x102030.
      int rpos = (format >> 8) & 0xFF, gpos = (format >> 16) & 0xFF, bpos = (format >> 24) & 0xFF;
      uint32_t mask = (1u << bits) - 1;
      for (int i = 0; i < count; i++) {
        const uint8_t* e = src + size_t(i) * stride;
        uint32_t v = 0;
        int avail = std::min<int>(4, std::max<int>(stride, 1));
        for (int k = 0; k < avail; k++) v |= uint32_t(e[k]) << (8 * k);
        // Widens by shifting, so a 6-bit 63 becomes 252. A position of 32 or more gives 0.
        auto ch = [&](int pos) { return pos < 32 ? ((v >> pos) & mask) << (8 - bits) : 0u; };
        FPalette[i] = ch(rpos) << 16 | ch(gpos) << 8 | ch(bpos);
      }
    }
  }
  std::memcpy(FTintedPalette, FPalette, 1024);
}

// Builds the tinted palette from the plain one each time, so tints do not add up, and a repeated
// tint returns at once. Without a palette only the value is remembered.
void TTexture::SetTint(uint32_t tint) {
  if (tint == FTint) return;
  FTint = tint;
  if (!FPalette) return;
  for (int i = 0; i < 256; i++) FTintedPalette[i] = tint ? AddSaturated(FPalette[i], tint) : FPalette[i];
}

const uint32_t* TTexture::GetDrawPalette() const { return FTintedPalette ? FTintedPalette : defaultpalette; }

// ---- offsets ----------------------------------------------------------------

void TTexture::SetLeftOffset(int32_t offset) {
  FLeftOffset = offset;
  FLeftOffsetSet = true;
}
void TTexture::SetTopOffset(int32_t offset) {
  FTopOffset = offset;
  FTopOffsetSet = true;
}
// Unset offsets fall back on the middle of the bottom edge: 32 and 128 for a 64 by 128 texture.
int32_t TTexture::GetLeftOffset() const { return FLeftOffsetSet ? FLeftOffset : FWidth / 2; }
int32_t TTexture::GetTopOffset() const { return FTopOffsetSet ? FTopOffset : FHeight; }
bool TTexture::HasOffsets() const { return FLeftOffsetSet && FTopOffsetSet; }

// ---- pixels -----------------------------------------------------------------

void TTexture::WritePixels(int32_t x, int32_t y, int32_t bits, const void* source, int32_t count) {
  if (!FImage || !source || y < 0 || y >= FHeight || x < 0 || x >= FWidth || count <= 0) return;
  // Clipped at the right edge, or the run would spill into the next row.
  count = std::min<int32_t>(count, FWidth - x);
  uint8_t* dst = FImage + 4 + (size_t(y) * FWidth + x) * FBytesPerPixel;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  // Equal depths are copied raw: 8-bit indices stay indices, and 32-bit pixels keep their top
  // byte.
  if (bits == FBitsPerPixel) {
    std::memcpy(dst, src, size_t(count) * FBytesPerPixel);
    return;
  }
  // Palette indices in source are looked up in this texture's palette, so SetPalette has to come
  // before the pixels.
  const uint32_t* pal = FPalette ? FPalette : defaultpalette;
  for (int32_t i = 0; i < count; i++) {
    uint32_t c;
    switch (bits) {
      // The leftmost pixel is in the highest bit: pixel 10 is bit 5 of byte 1.
      case 1: c = pal[(src[i >> 3] >> (7 - (i & 7))) & 1]; break;
      case 4: c = pal[(i & 1) ? (src[i >> 1] & 15) : (src[i >> 1] >> 4)]; break;
      case 8: c = pal[src[i]]; break;
      case 15: c = Expand555(uint32_t(src[2 * i]) | uint32_t(src[2 * i + 1]) << 8); break;
      case 24: c = uint32_t(src[3 * i]) | uint32_t(src[3 * i + 1]) << 8 | uint32_t(src[3 * i + 2]) << 16; break;
      case 32:
        c = uint32_t(src[4 * i]) | uint32_t(src[4 * i + 1]) << 8 | uint32_t(src[4 * i + 2]) << 16 |
            uint32_t(src[4 * i + 3]) << 24;
        break;
      default: return;
    }
    uint32_t px = FConverter(c & 0xFFFFFF);
    uint8_t* d = dst + size_t(i) * FBytesPerPixel;
    for (int k = 0; k < FBytesPerPixel; k++) d[k] = uint8_t(px >> (8 * k));
  }
}

// The palette matters only for one byte a pixel. Four-byte pixels come back with their top byte,
// which may hold alpha.
uint32_t TTexture::PixelColor(const uint8_t* p, const uint32_t* palette) const {
  switch (FBytesPerPixel) {
    case 1: return palette[*p];
    case 2: return Expand555(uint32_t(p[0]) | uint32_t(p[1]) << 8);
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

// The texture repeats in both directions: x of -1 in a width of 64 reads column 63, and rows start
// again after the last one. Without an image dest is untouched, though count is still returned.
int32_t TTexture::GetColumn32(int32_t x, int32_t count, uint32_t* dest) const {
  if (!FImage || FWidth == 0 || FHeight == 0 || count <= 0) return count;
  x = ((x % FWidth) + FWidth) % FWidth;
  const uint32_t* pal = FPalette ? FPalette : defaultpalette;
  for (int32_t i = 0; i < count; i++)
    dest[i] = PixelColor(FImage + 4 + (size_t(i % FHeight) * FWidth + x) * FBytesPerPixel, pal);
  return count;
}

int32_t TTexture::GetRow32(int32_t y, int32_t count, uint32_t* dest) const {
  if (!FImage || FWidth == 0 || FHeight == 0 || count <= 0) return count;
  y = ((y % FHeight) + FHeight) % FHeight;
  const uint32_t* pal = FPalette ? FPalette : defaultpalette;
  const uint8_t* row = FImage + 4 + size_t(y) * FWidth * FBytesPerPixel;
  for (int32_t i = 0; i < count; i++) dest[i] = PixelColor(row + size_t(i % FWidth) * FBytesPerPixel, pal);
  return count;
}

// Returns false unless pixels have one byte. The tint goes through SetTint and stays on the
// texture, so successive columns with one tint share the same table.
bool TTexture::GetColumn32Tinted(int32_t x, int32_t count, uint32_t tint, uint32_t* dest) {
  if (FBytesPerPixel != 1) return false;
  SetTint(tint);
  if (!FImage || FWidth == 0 || FHeight == 0) return true;
  x = ((x % FWidth) + FWidth) % FWidth;
  const uint32_t* pal = GetDrawPalette();
  for (int32_t i = 0; i < count; i++) dest[i] = pal[FImage[4 + size_t(i % FHeight) * FWidth + x]];
  return true;
}

bool TTexture::GetRow32Tinted(int32_t y, int32_t count, uint32_t tint, uint32_t* dest) {
  if (FBytesPerPixel != 1) return false;
  SetTint(tint);
  if (!FImage || FWidth == 0 || FHeight == 0) return true;
  y = ((y % FHeight) + FHeight) % FHeight;
  const uint32_t* pal = GetDrawPalette();
  for (int32_t i = 0; i < count; i++) dest[i] = pal[FImage[4 + size_t(y) * FWidth + (i % FWidth)]];
  return true;
}

// ---- conversions --------------------------------------------------------------

void TTexture::ScaleTo(uint16_t w, uint16_t h) {
  if (!FImage) {
    SetWidth(w);
    SetHeight(h);
    return;
  }
  if (w == FWidth && h == FHeight) return;
  if (w == 0 || h == 0) {
    FreeImage();
    FWidth = w;
    FHeight = h;
    return;
  }
  uint8_t* old = FImage;
  int32_t oldsize = FImageSize;
  uint16_t oldw = FWidth, oldh = FHeight;
  FImage = nullptr;
  NewImage(w, h);
  // Steps in 16.16 fixed point, picking source pixels without blending: 100 rows to 40 gives a
  // step of 2.5 and source rows 0, 2, 5, 7 and so on.
  uint32_t rowstep = uint32_t(oldh) * 65536u / h;
  uint32_t colstep = uint32_t(oldw) * 65536u / w;
  int bpp = FBytesPerPixel;
  uint32_t ry = 0;
  for (int32_t i = 0; i < h; i++, ry += rowstep) {
    const uint8_t* srow = old + 4 + size_t(std::min<uint32_t>(ry >> 16, oldh - 1)) * oldw * bpp;
    uint8_t* drow = FImage + 4 + size_t(i) * w * bpp;
    uint32_t cx = 0;
    for (int32_t j = 0; j < w; j++, cx += colstep)
      std::memcpy(drow + size_t(j) * bpp, srow + size_t(std::min<uint32_t>(cx >> 16, oldw - 1)) * bpp, bpp);
  }
  void* p = old;
  MemFree(p, oldsize);
  FWidth = w;
  FHeight = h;
}

// Goes through a clone, since SetBytesPerPixel discards the pixels. The clone keeps the old depth
// and palette, and its rows are read back as 32-bit colours. If Clone returns null, the new image
// stays zeroed.
void TTexture::ConvertTo32bit() {
  if (FBytesPerPixel == 4) return;
  TTexture* copy = Clone();
  SetBytesPerPixel(4);
  if (copy) {
    for (int32_t y = 0; y < FHeight && FImage; y++)
      copy->GetRow32(y, FWidth, reinterpret_cast<uint32_t*>(FImage + 4 + size_t(y) * FWidth * 4));
    delete copy;
  }
}

// Each result byte is the mean of red, green and blue, as in (255 + 128 + 1) / 3 = 128, and the
// palette becomes a ramp in which index and gray level agree. The clone is made before that
// palette is set, so it still has the old colours.
void TTexture::ConvertToGray8() {
  TTexture* copy = Clone();
  SetBytesPerPixel(1);
  uint32_t grey[256];
  for (uint32_t i = 0; i < 256; i++) grey[i] = i * 0x010101;
  SetPalette(grey, 256, 4, 0);
  if (!copy) return;
  copy->ConvertTo32bit();
  const uint8_t* src = copy->GetImage();
  if (FImage && src) {
    for (int32_t i = 0; i < int32_t(FWidth) * FHeight; i++) {
      const uint8_t* p = src + size_t(i) * 4;
      FImage[4 + i] = uint8_t((uint32_t(p[0]) + p[1] + p[2]) / 3);
    }
  }
  delete copy;
}

// Fills column c from the clone's column FWidth - 1 - c. The result has 4 bytes a pixel whatever
// came in.
void TTexture::Mirror() {
  TTexture* copy = Clone();
  SetBytesPerPixel(4);
  if (!copy) return;
  if (FImage) {
    std::vector<uint32_t> col(FHeight);
    for (int32_t c = 0; c < FWidth; c++) {
      copy->GetColumn32(FWidth - 1 - c, FHeight, col.data());
      for (int32_t y = 0; y < FHeight; y++)
        std::memcpy(FImage + 4 + (size_t(y) * FWidth + c) * 4, &col[y], 4);
    }
  }
  delete copy;
}

// Works once per setting of FSwapPending. One-byte textures need only their palettes changed;
// others become 32-bit and are changed pixel by pixel, with green and the top byte left in place.
void TTexture::SwapRedBlue() {
  if (!FSwapPending) return;
  FSwapPending = 0;
  auto swap = [](uint32_t c) { return (c & 0xFF00FF00) | (c >> 16 & 0xFF) | (c & 0xFF) << 16; };
  if (FBytesPerPixel == 1) {
    if (FPalette) {
      for (int i = 0; i < 256; i++) FPalette[i] = swap(FPalette[i]);
      for (int i = 0; i < 256; i++) FTintedPalette[i] = swap(FTintedPalette[i]);
    }
    return;
  }
  ConvertTo32bit();
  if (!FImage) return;
  for (int32_t i = 0; i < int32_t(FWidth) * FHeight; i++) {
    uint32_t c;
    std::memcpy(&c, FImage + 4 + size_t(i) * 4, 4);
    c = swap(c);
    std::memcpy(FImage + 4 + size_t(i) * 4, &c, 4);
  }
}

// Pixels equal to one of the three key colours become 0, fully transparent; the rest get alpha
// 255. The comparison covers all four bytes, so the top byte counts as well.
void TTexture::ApplyTransparentColors() {
  ConvertTo32bit();
  if (!FImage) return;
  for (int32_t i = 0; i < int32_t(FWidth) * FHeight; i++) {
    uint32_t c;
    std::memcpy(&c, FImage + 4 + size_t(i) * 4, 4);
    c = (c == FKeyColor[0] || c == FKeyColor[1] || c == FKeyColor[2]) ? 0 : (c | 0xFF000000u);
    std::memcpy(FImage + 4 + size_t(i) * 4, &c, 4);
  }
}

// Changes the mask itself: it is scaled to this texture's size and turned gray in place. Its gray
// level then becomes the alpha byte, the fourth of each pixel.
void TTexture::ApplyAlphaMask(TTexture* mask) {
  ConvertTo32bit();
  if (!mask) return;
  mask->ScaleTo(FWidth, FHeight);
  mask->ConvertToGray8();
  const uint8_t* g = mask->GetImage();
  if (FImage && g && mask->GetWidth() == FWidth && mask->GetHeight() == FHeight)
    for (int32_t i = 0; i < int32_t(FWidth) * FHeight; i++) FImage[4 + size_t(i) * 4 + 3] = g[i];
  FAlphaFlag = 1;
}

// Copies pixels, palette and FAlphaFlag, but not offsets, tint, key colours or FSwapPending. The
// caller owns the result, which is null when the image sizes differ, as with dimensions set but no
// image.
TTexture* TTexture::Clone() const {
  TTexture* t = new TTexture();
  t->SetBytesPerPixel(FBytesPerPixel);
  t->SetWidth(FWidth);
  t->SetHeight(FHeight);
  if (t->FImageSize != FImageSize) {
    delete t;
    return nullptr;
  }
  if (FImage) std::memcpy(t->FImage, FImage, FImageSize);
  if (FPalette) t->SetPalette(FPalette, 256, 4, 0);
  t->FAlphaFlag = FAlphaFlag;
  return t;
}

// ---- managers -------------------------------------------------------------------

TTextureManager::TTextureManager() {
  // New managers go to the front, so searches meet the latest one first.
  FNext = managers;
  managers = this;
}

TTextureManager::~TTextureManager() {
  // Walks the links themselves, so removing the head needs no special case.
  for (TTextureManager** p = &managers; *p; p = &(*p)->FNext)
    if (*p == this) {
      *p = FNext;
      break;
    }
}

void TTextureManager::SetExt(std::string_view ext) {
  if (!extensions) extensions = new TKStringList();
  FExtIndex = extensions->Add(UpperCaseText(ext));
}

std::string TTextureManager::GetExt() const {
  return extensions && FExtIndex >= 0 ? extensions->Get(FExtIndex) : std::string();
}

// The image decides, not LoadHeader's result: a reader that cannot load has to leave the texture
// without one, and then LoadImage is not called. The texture must be set beforehand.
bool TTextureManager::LoadFromStream(TKStream* stream) {
  if (!FTexture || !stream) return false;
  FLoadWord = 0;
  LoadHeader(stream);
  if (!FTexture->GetImage()) return false;
  return LoadImage(stream);
}

// Matches ext as a part of a manager's extension, and the latest registered match wins, so the
// order of registration matters.
TTextureManager* T_FindTextureManager(std::string_view ext) {
  if (ext.empty()) return nullptr;
  std::string up = UpperCaseText(ext);
  for (TTextureManager* m = managers; m; m = m->Next())
    if (m->GetExt().find(up) != std::string::npos) return m;
  return nullptr;
}

const TKStringList* T_TextureExtensions() { return extensions; }

const TKStringList* T_GameDirectories = nullptr;

void T_SetGameDirectories(const TKStringList* folders) { T_GameDirectories = folders; }

// Returns null when nothing is found or the stream reports an error; otherwise the caller deletes
// the stream.
TKStream* T_OpenPakTexture(const std::string& filename) {
  TPakStream* s = preferetexturesnamesingamedirectory
                      ? TPakStream::CreateWithFolders(filename, "", T_GameDirectories, 2)
                      : new TPakStream(filename, "TEXTURES", "", 1);
  if (!s->Found() || s->IOResult() != 0) {
    delete s;
    return nullptr;
  }
  s->OnBeginIO = I_SetDiskBusy;
  return s;
}

texturestreamopener_t T_TextureStreamOpener = T_OpenPakTexture;

namespace {

// Names (upper case) for which no extension found a file; cleared whenever
// the set of packs changes.
std::vector<std::string> missnames;
std::vector<std::string>* misscache = &missnames;
// The pack index the misses were found in; another one (or more entries)
// makes them stale.
const TPakManager* misspaks = nullptr;
int32_t missentries = 0;

// The misses hold only for one pack index and one entry count; a change in either empties the list
// before the lookup.
bool IsKnownMiss(const std::string& up) {
  const int32_t entries = pakmanager ? pakmanager->Count() : 0;
  if (misspaks != pakmanager || missentries != entries) {
    misscache->clear();
    misspaks = pakmanager;
    missentries = entries;
  }
  return std::binary_search(misscache->begin(), misscache->end(), up);
}

void AddMiss(const std::string& up) {
  // Inserts in sorted order, which the binary search in IsKnownMiss depends on, and skips a name
  // already there.
  auto it = std::lower_bound(misscache->begin(), misscache->end(), up);
  if (it == misscache->end() || *it != up) misscache->insert(it, up);
}

}  // namespace

void T_ClearMissCache() { misscache->clear(); }

// Tries the extensions in the order of their list until one loads; the caller owns the texture
// returned.
TTexture* T_LoadExternalTexture(std::string_view name) {
  if (!extensions || name.empty()) return nullptr;
  std::string up = UpperCaseText(name);
  if (IsKnownMiss(up)) return nullptr;
  TTexture* texture = new TTexture();
  bool found = false;
  bool anyfile = false;
  for (int32_t i = 0; i < extensions->GetCount() && !found; i++) {
    const std::string& ext = extensions->Strings(i);
    TTextureManager* m = T_FindTextureManager(ext);
    if (!m) continue;
    std::string filename = up;
    // A name that already ends in the extension is not extended: WALL.PNG stays as it is for .PNG
    // but becomes WALL.PNG.JPG for .JPG.
    if (filename.size() < ext.size() || filename.compare(filename.size() - ext.size(), ext.size(), ext) != 0)
      filename += ext;
    TKStream* stream = T_TextureStreamOpener ? T_TextureStreamOpener(filename) : nullptr;
    if (!stream) continue;
    anyfile = true;
    // A material loads other textures through this routine: keep this
    // load's target and name across them.
    TTexture* savedtarget = m->GetTexture();
    std::string savedname = m->GetSourceName();
    m->SetTexture(texture);
    m->SetSourceName(filename);
    if (m->LoadFromStream(stream)) {
      PrintText(FormatText("  Found external texture %s\r\n", filename));
      found = true;
    }
    m->SetTexture(savedtarget);
    m->SetSourceName(savedname);
    delete stream;
  }
  if (!found) {
    delete texture;
    // Only names without a file are remembered. A file that was found but failed to load is tried
    // again next time.
    if (!anyfile) AddMiss(up);
    return nullptr;
  }
  return texture;
}

void T_Init() {
  // Lets T_Init be called again: the earlier managers and lists go first.
  T_ShutDown();
  V_InitExternalImages();
  extensions = new TKStringList();
  auto add = [](TTextureManager* m, const char* ext) {
    m->SetExt(ext);
    ownmanagers.push_back(m);
  };
  // Registration order; the manager list runs the other way.
  add(new TPNGTextureManager(), ".PNG");
  add(new TPNGSpriteTextureManager(), ".PNGSPRITE");
  add(new TJPGTextureManager(), ".JPG");
  add(new TJPGTextureManager(), ".JPEG");
  add(new TPCXTextureManager(), ".PCX");
  add(new TTGATextureManager(), ".TGA");
  add(new TBMPTextureManager(), ".BMP");
  add(new TMaterialTextureManager(), ".MATERIAL");
  add(new TPatchTextureManager(), ".PATCH");
}

// Deletes only the managers T_Init made; others stay in the list. With extensions null,
// T_LoadExternalTexture returns null at once until an extension is registered again.
void T_ShutDown() {
  for (TTextureManager* m : ownmanagers) delete m;  // each unlinks itself
  ownmanagers.clear();
  V_ShutDownExternalImages();
  delete extensions;
  extensions = nullptr;
  misscache->clear();
}
