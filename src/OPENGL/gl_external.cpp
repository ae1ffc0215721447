/*
 * Loads images from external files and uploads them as OpenGL textures in place of the original
 * pictures. Both upload functions get the image from LoadImage, convert it to 32 bits with red and
 * blue swapped, settle its alpha, scale it, and destroy it after the upload. The replacement path
 * stores the texture name in the given gltexture_t and sizes the image to a multiple of the
 * picture's used size; the by-name path returns a new texture name, or 0. Both share the set of
 * failed names, so a name that failed in one is skipped by the other until the set is cleared.
 */
#include "OPENGL/gl_external.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_textures.h"
#include "resources/t_main.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

namespace {

// Names whose image was missing or could not be read: not looked up again
// until the textures are freed, so that a damaged file warns once.
std::set<std::string> failures;

// Copying by memcpy reads the four bytes without any demand on the pointer's alignment.
uint32_t Pixel(const uint8_t* p) {
  uint32_t c;
  std::memcpy(&c, p, 4);
  return c;
}
void SetPixel(uint8_t* p, uint32_t c) { std::memcpy(p, &c, 4); }

template <class F>
void ForEachPixel(TTexture& image, F&& f) {
  image.ConvertTo32bit();
  uint8_t* pixels = image.GetImage();
  if (!pixels) return;
  const size_t n = size_t(image.GetWidth()) * image.GetHeight();
  for (size_t i = 0; i < n; i++) SetPixel(pixels + i * 4, f(Pixel(pixels + i * 4)));
}

// Items 2 to 4 of the alpha preparation: an image with alpha of its own
// stays; key colours become transparent when they apply; else the image is
// made opaque with key-coloured pixels black.
void PrepareAlpha(TTexture& image, bool keycolors) {
  if (image.GetFlag()) return;
  if (keycolors) {
    image.ApplyTransparentColors();
    return;
  }
  // The keys are compared with the whole 32-bit pixel, alpha included, so they must be cleared
  // before the alpha is overwritten. A cleared pixel is 0 and then becomes 0xFF000000, opaque
  // black.
  TTexture_ClearKeyColors(image);
  TTexture_SetAlpha(image, 255);
}

// Sets the parameters of the texture bound at the time, so the caller binds first. Magnification
// takes the plain filter in both cases, since mipmaps serve only minification.
void SetFilters(bool mipmapped) {
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(glh_TextureFilter()));
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(mipmapped ? glh_MipmapFilter() : glh_TextureFilter()));
  if (mipmapped && gl_texture_filter_anisotropic)
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f);
}

void UploadPixels(bool mipmapped, int32_t w, int32_t h, const uint8_t* pixels) {
  if (mipmapped)
    gl.gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(glh_texformat), w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  else
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(glh_texformat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  SetFilters(mipmapped);
}

// The files the image look-up opened, through the opener in force.
texturestreamopener_t realopener = nullptr;
std::vector<std::string> opened;
TKStream* RecordingOpener(const std::string& filename) {
  TKStream* s = realopener ? realopener(filename) : nullptr;
  if (s) opened.push_back(filename);
  return s;
}

// The image of a name, or nil (remembered as a failure). A file that was
// found but could not be read is named in a warning, once.
TTexture* LoadImage(std::string_view name) {
  // The caller owns the returned image and must call Destroy on it. An empty name gives null
  // without being remembered.
  const std::string upper = UpperCaseText(name);
  if (upper.empty() || failures.count(upper)) return nullptr;
  realopener = T_TextureStreamOpener;
  opened.clear();
  // The recording opener stands in only for this one look-up. It tells a file that was opened but
  // gave no usable image, which is warned about, from a name with no file at all, which fails
  // silently.
  T_TextureStreamOpener = RecordingOpener;
  TTexture* image = T_LoadExternalTexture(upper);
  T_TextureStreamOpener = realopener;
  if (!image || image->GetWidth() == 0 || image->GetHeight() == 0 || !image->GetImage()) {
    if (image) image->Destroy();
    for (const std::string& file : opened)
      I_Warning(FormatText("Can not read external texture %s, the original picture is used\r\n", file));
    failures.insert(upper);
    return nullptr;
  }
  return image;
}

}  // namespace

// Finds the power of two by which the picture's size is multiplied. An image 512 high for a 64 x
// 128 picture has ratio 4, so f goes 1, 2, 4; with maxsize 256 the height 4 * 128 = 512 is too
// large and f falls back to 2. A ratio of 3 also gives 4, and an image lower than the picture
// gives 1. The result never drops below 1, even when the picture itself exceeds maxsize.
int32_t glh_ExternalMagnification(int32_t imageheight, int32_t usedwidth, int32_t usedheight, int32_t maxsize) {
  if (usedwidth <= 0 || usedheight <= 0) return 1;
  const int32_t ratio = imageheight / usedheight;
  int32_t f = 1;
  while (f < maxsize && f < ratio) f *= 2;
  while (f > 1 && (int64_t(f) * usedwidth > maxsize || int64_t(f) * usedheight > maxsize)) f /= 2;
  return f;
}

void TTexture_SetAlpha(TTexture& image, uint8_t value) {
  ForEachPixel(image, [value](uint32_t c) { return (c & 0x00FFFFFFu) | uint32_t(value) << 24; });
}

// Black becomes 0xFF010101 instead of pure black, whatever its alpha was; any other colour keeps
// its value, so 0x00203040 turns into 0xFF203040.
void TTexture_MakeOpaque(TTexture& image) {
  ForEachPixel(image, [](uint32_t c) { return (c & 0x00FFFFFFu) ? (c | 0xFF000000u) : 0xFF010101u; });
}

void TTexture_ClearKeyColors(TTexture& image) {
  const uint32_t k1 = image.GetKeyColor1(), k2 = image.GetKeyColor2(), k3 = image.GetKeyColor3();
  // With all three keys 0 the pass would only replace 0 by 0, so it is skipped.
  if (k1 == 0 && k2 == 0 && k3 == 0) return;
  ForEachPixel(image, [=](uint32_t c) { return c == k1 || c == k2 || c == k3 ? 0u : c; });
}

void glh_ForgetExternalFailures() { failures.clear(); }

bool glh_UploadExternalReplacement(gltexture_t* r, std::string_view name, int32_t phase) {
  if (!useexternaltextures || !r) return false;
  // A picture of no size has nothing to magnify.
  if (r->usedwidth <= 0 || r->usedheight <= 0) return false;
  TTexture* image = LoadImage(name);
  if (!image) return false;
  image->ConvertTo32bit();
  image->SwapRedBlue();
  if (r->kind == GLTEX_FLAT || r->kind == GLTEX_SKY)
    TTexture_MakeOpaque(*image);
  else
    PrepareAlpha(*image, glh_WallTextureHasHoles(r));
  // A negative phase means the plain texture. The warp works on the image at its own size, before
  // the scaling below.
  if (phase >= 0) glh_WarpTextureBuffer(image->GetImage(), image->GetWidth(), image->GetHeight(), phase, 4);
  const int32_t max = glh_maxtexturesize > 0 ? glh_maxtexturesize : 1 << 30;
  const int32_t f = glh_ExternalMagnification(image->GetHeight(), r->usedwidth, r->usedheight, max);
  // The sizes are capped at 65535 before the cast, which would otherwise wrap to a small number.
  image->ScaleTo(uint16_t(std::min(f * r->usedwidth, 65535)), uint16_t(std::min(f * r->usedheight, 65535)));
  const int32_t w = image->GetWidth(), h = image->GetHeight();
  const int32_t pw = glh_PowerOfTwoSize(w), ph = glh_PowerOfTwoSize(h);
  const bool mipmapped = r->mipmap && glh_MipmapsOn();
  int32_t tw, th, bw, bh;
  // gluBuild2DMipmaps scales to a power of two by itself and takes the image as it is; the plain
  // upload needs a buffer that already has the size pw x ph.
  if (mipmapped) {
    tw = pw, th = ph, bw = w, bh = h;
  } else {
    tw = std::min(w, pw), th = std::min(h, ph), bw = pw, bh = ph;
  }
  // A reference, so that a newly generated name is stored in r; a name already there is kept and
  // its picture replaced.
  GLuint& glname = phase < 0 ? r->names[GLTEX_PLAIN] : r->ripplenames[phase & (GLTEX_RIPPLES - 1)];
  if (!glname) gl.GenTextures(1, &glname);
  gl.BindTexture(GL_TEXTURE_2D, glname);
  if (tw == pw && th == ph && bw == w && bh == h) {
    UploadPixels(mipmapped, bw, bh, image->GetImage());
  } else {
    // The image goes into the top left corner of a zeroed buffer, row by row because the two
    // widths may differ; what does not fit is cut off, and the rest stays transparent black.
    std::vector<uint8_t> buffer(size_t(bw) * size_t(bh) * 4, 0);
    const int32_t rows = std::min(h, bh), cols = std::min(w, bw);
    for (int32_t y = 0; y < rows; y++)
      std::memcpy(&buffer[size_t(y) * size_t(bw) * 4], image->GetImage() + size_t(y) * size_t(w) * 4, size_t(cols) * 4);
    UploadPixels(mipmapped, bw, bh, buffer.data());
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  image->Destroy();
  return true;
}

GLuint glh_LoadExternalTextureByName(std::string_view name, bool applykeycolors, GLint wrap) {
  TTexture* image = LoadImage(name);
  if (!image) return 0;
  image->ConvertTo32bit();
  image->SwapRedBlue();
  PrepareAlpha(*image, applykeycolors);
  // Here the whole image is stretched to the power-of-two size, not padded, so it fills the
  // texture from edge to edge.
  image->ScaleTo(uint16_t(glh_PowerOfTwoSize(image->GetWidth())), uint16_t(glh_PowerOfTwoSize(image->GetHeight())));
  GLuint glname = 0;
  gl.GenTextures(1, &glname);
  gl.BindTexture(GL_TEXTURE_2D, glname);
  UploadPixels(glh_MipmapsOn(), image->GetWidth(), image->GetHeight(), image->GetImage());
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  image->Destroy();
  return glname;
}
