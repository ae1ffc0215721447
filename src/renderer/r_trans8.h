// Tables derived from the game palette for the 8-bit renderer: nine
// translucency, nine additive and nine subtractive blend tables, and per
// palette and gamma level the colours and a 32 x 32 x 32 cube that turns an
// RGB colour into the nearest palette index (the current cube follows the
// palette shown in 8-bit frames). The custom colormaps add an intensity
// curve and a tint cube per colormap.
#pragma once

#include <cstdint>

// Blend tables: index = first colour * 256 + second colour; the first is
// weighted by the level, the second is the one it is laid over.
constexpr int32_t TRANS8LEVELS = 9;
constexpr int32_t RGBCUBESIZE = 32 * 32 * 32;

// The nearest palette index of a colour table of 256 0x00RRGGBB entries:
// least squared distance, of equal distances the lower index. Built once
// per table; the answers are those of the plain search over all 256. A
// colour repeated in the table is searched once (a table of few colours,
// such as a colormap's tinted palette, stays fast).
class TNearestColor {
 public:
  explicit TNearestColor(const uint32_t* colors);
  // The index nearest to (r, g, b); `except` (-1 for none) is never chosen.
  // A hint (an index likely near, such as the answer for a neighbouring
  // colour) only makes the search shorter.
  int32_t Find(int32_t r, int32_t g, int32_t b, int32_t except = -1, int32_t hint = -1) const;

 private:
  uint8_t order[256];  // the first index of each colour, sorted by red, then by index
  uint8_t red[256];    // their red values
  int32_t count = 0;   // entries of order and red
  int16_t twin[256];   // the next index of the same colour, or -1
  int32_t color[256][3];
};

// The plain search the fast one must agree with.
int32_t R_NearestColorExhaustive(const uint32_t* colors, int32_t r, int32_t g, int32_t b, int32_t except = -1);

void R_InitTrans8Tables();
void R_FreeTrans8Tables();
// The table of level (alpha * 8) >> 16: below 0 level 0, past 8 level 8;
// null before R_InitTrans8Tables.
const uint8_t* R_GetTrans8Table(int32_t alpha);
const uint8_t* R_GetAdditive8Table(int32_t alpha);
const uint8_t* R_GetSubtractive8Table(int32_t alpha);
// The palette records: count (PLAYPAL length / 768) and a record's cube of
// a gamma level.
int32_t R_NumPaletteRecords();
const uint8_t* R_PaletteRecordCube(int32_t palette, int32_t gamma);
// Once per 8-bit frame: the cube of the palette shown, taken from its record
// when a record's colours match, else computed into the spare cube.
void R_UpdateRGBCube();
// The frame's stage for these tables (the cube check of 8-bit frames).
void R_UpdateTransparency8Tables();
// The current cube: entry r * 1024 + g * 32 + b of 5-bit channels.
extern const uint8_t* rgbcube8;

// The custom colormaps' intensity curve and tint cubes.
void R_InitColormapIntensityCurve();
double R_CurveValue(int32_t i);
int32_t R_CurveIndexOf(double x);
int32_t R_CurveRatioIndex(int32_t v, int32_t s);
// dest: RGBCUBESIZE colours 0x00RRGGBB from 256 tinted colours.
void R_BuildTintCube(uint32_t* dest, const uint32_t* tinted);
