// Binary angles, the trigonometric and slope tables, and the slope division
// that indexes the arctangent tables. The table values are constant data,
// the same in every build (tables_data.cpp).
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

// A binary angle: the full circle is 2^32.
using angle_t = uint32_t;

constexpr angle_t ANG45 = 0x20000000u;
constexpr angle_t ANG90 = 0x40000000u;
constexpr angle_t ANG180 = 0x80000000u;
constexpr angle_t ANG270 = 0xC0000000u;
constexpr angle_t ANGLE_MAX = 0xFFFFFFFFu;

constexpr int FINEANGLES = 8192;
constexpr int FINEMASK = FINEANGLES - 1;
constexpr int ANGLETOFINESHIFT = 19;

constexpr int SLOPEBITS = 11;
constexpr int SLOPERANGE = 1 << SLOPEBITS;  // 2048
constexpr int DBITS = FRACBITS - SLOPEBITS;

constexpr int FINESINESIZE = FINEANGLES * 5 / 4;   // 10240
constexpr int FINETANGENTSIZE = FINEANGLES / 2 + 1;  // 4096 and a copy of the last
constexpr int PRECISEANGLES = 65536;
constexpr int PRECISESINESIZE = PRECISEANGLES * 5 / 4;  // 81920
constexpr int PRECISESLOPERANGE = 65536;

// sin of the fine angle (i + 0.5) in 16.16; the cosine is the same table
// read from entry FINEANGLES / 4.
extern const fixed_t FineSineTable[FINESINESIZE];
// tan of the fine angle (i - 2048 + 0.5) in 16.16.
extern const fixed_t FineTangentTable[FINETANGENTSIZE];
// The angle of atan(s / 2048), indexed by SlopeDiv.
extern const angle_t TanToAngleTable[SLOPERANGE + 1];
// sin in 16.16 by angle shifted right by 16; cosine from entry 16384.
extern const fixed_t PreciseSineTable[PRECISESINESIZE];
// The angle of atan(s / 65536), indexed by SlopeDivPrecise.
extern const angle_t PreciseTanToAngleTable[PRECISESLOPERANGE + 1];

// The slope num / den as an index of TanToAngleTable (callers pass
// non-negative num <= den). den below 512 gives SLOPERANGE; else
// q = num * 8 / (den >> 8), truncated, with a 64-bit dividend so that large
// map distances do not wrap; q outside 0..2047 gives SLOPERANGE.
inline int32_t SlopeDiv(int32_t num, int32_t den) {
  if (den < 512) return SLOPERANGE;
  const int64_t q = (int64_t(num) * 8) / (den >> 8);
  return (q >= 0 && q < SLOPERANGE) ? int32_t(q) : SLOPERANGE;
}

// The slope num / den as an index of PreciseTanToAngleTable: den below 32
// gives 65536; else q = round(num / (den / 65536)); q outside 0..65535 gives
// 65536.
int32_t SlopeDivPrecise(int32_t num, int32_t den);
