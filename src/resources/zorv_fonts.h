// The game's fonts as patch lumps, and the picture helpers they use: an
// 8-bit column-major image turned into a patch, rectangle copies and the
// noise that gives the fully lit pixels of the SFNT and BFNT fonts their
// texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TColorMemo;

// The built-in bitmaps (one byte a pixel, 0 empty).
constexpr int32_t ZORV_SMALLFONTSIZE = 128 * 48;    // 16 x 6 cells of 8 x 8, c - 32
constexpr int32_t ZORV_BIGFONTSIZE = 1984 * 18;     // transposed glyphs, 21 columns each
constexpr int32_t ZORV_DFONTSIZE = 128 * 128;       // 16 x 16 cells of 8 x 8, c - 1
constexpr int32_t ZORV_BIGFONTGLYPHS = 94;
constexpr int32_t ZORV_BIGFONTWIDTH = 18;   // patch columns of a big glyph
constexpr int32_t ZORV_BIGFONTHEIGHT = 21;  // patch rows of a big glyph
constexpr int32_t ZORV_ASCIIFNTSIZE = 2048;
// The big font's characters in bitmap order (the second '*' is never used).
constexpr const char* ZORV_BIGFONTORDER =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890`~!@#$%^&*()-_=+*/<>.,\\[]|;:'\"{}";

const uint8_t* ZORV_SmallFontBitmap();
const uint8_t* ZORV_BigFontBitmap();
const uint8_t* ZORV_DFontBitmap();

// Noise on double values; ZORV_PerlinNoise sums three octaves.
double ZORV_Noise(double x, double y);
double ZORV_SmoothNoise(double x, double y);
double ZORV_CosineInterpolate(double a, double b, double t);
double ZORV_InterpolatedNoise(double x, double y);
double ZORV_PerlinNoise(double x, double y);

// A patch from a column-major image (pixel x, y at x * height + y). Unless
// solid, 0 pixels are transparent. A left offset of -255 means width / 2,
// a top offset of -255 means height. Empty when the size cannot be a patch
// (width outside 1..32767, height outside 1..255).
std::vector<uint8_t> ZORV_RawToPatch(const uint8_t* image, int32_t width, int32_t height, bool solid,
                                     int32_t leftoffset, int32_t topoffset);
// Rows y1..y2, columns x1..x2 of the source, row after row, into target.
void ZORV_CopyRect(const uint8_t* source, int32_t sourcewidth, int32_t x1, int32_t x2, int32_t y1, int32_t y2,
                   uint8_t* target);

// The columns kept of a big glyph (18 columns of 21, column-major): all
// 18 when its last lit byte lies in column 16 or 17, else up to that
// byte's column.
int32_t ZORV_BigGlyphWidth(const uint8_t* glyph);

// The palette index (1..255 of the packed palette, red * 65536 + green *
// 256 + blue) of pixel value v (1..255) drawn in a colour with noise z.
// A memo, when given, remembers the answers for the same palette.
uint8_t ZORV_ColorPixel(const uint32_t* palette32, int32_t v, int32_t red, int32_t green, int32_t blue, double z,
                        TColorMemo* memo = nullptr);

struct zorvlump_t {
  std::string name;
  std::vector<uint8_t> data;  // empty: a marker
};

// Every font lump in order: SFNT and BFNT (five colours each), DFNT and
// MFNT (two each), each colour between its own FN_START and FN_END. The
// MFNT glyphs come from ASCII.FNT's 2048 bytes; null gives empty glyphs.
std::vector<zorvlump_t> ZORV_MakeFontLumps(const uint32_t* palette32, const uint8_t* asciifnt);
