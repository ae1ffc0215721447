/*
 * Checks the trigonometric tables at chosen entries and then against the formulas they follow, and
 * checks the slope functions that yield indices into the angle tables. Sines and tangents are
 * 16.16 fixed point, where 65536 is 1.0. Angles are fractions of a full circle of 2^32.
 */
#include "Base/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

const double kPi = 3.14159265358979323846;

TEST(Tables, GivenRows) {
  struct { const fixed_t* t; int i; int64_t want; } rows[] = {
      {FineSineTable, 0, 25},          {FineSineTable, 1, 75},
      {FineSineTable, 2047, 65535},    {FineSineTable, 4095, 25},
      {FineSineTable, 4096, -25},      {FineSineTable, 6144, -65535},
      {FineTangentTable, 0, -170910304}, {FineTangentTable, 2047, -25},
      {FineTangentTable, 2048, 25},    {FineTangentTable, 4095, 170910304},
      {PreciseSineTable, 0, 3},        {PreciseSineTable, 1, 9},
      {PreciseSineTable, 16383, 65535}, {PreciseSineTable, 32767, 3},
      {PreciseSineTable, 32768, -3},
  };
  for (const auto& r : rows) EXPECT_EQ(r.t[r.i], r.want) << "index " << r.i;
  // The entry after the last real tangent repeats it, so an index of 4096 still reads a valid
  // value.
  EXPECT_EQ(FineTangentTable[4096], FineTangentTable[4095]);
  EXPECT_EQ(TanToAngleTable[0], 0u);
  EXPECT_EQ(TanToAngleTable[1], 333772u);
  EXPECT_EQ(TanToAngleTable[1024], 316933408u);
  EXPECT_EQ(TanToAngleTable[2048], ANG45);
  EXPECT_EQ(PreciseTanToAngleTable[0], 0u);
  EXPECT_EQ(PreciseTanToAngleTable[1], 10430u);
  EXPECT_EQ(PreciseTanToAngleTable[32768], 316933408u);
  EXPECT_EQ(PreciseTanToAngleTable[65536], ANG45);
}

// Every entry follows its formula within the table's small error: sines
// within 1 of 65536 sin, angles within 17 of the exact angle.
TEST(Tables, FollowTheirFormulas) {
  // Entries sample the middle of each step, so none is zero: entry 0 is 65536 * sin(pi / 8192),
  // about 25.1, stored as 25.
  for (int i = 0; i < FINESINESIZE; i++)
    ASSERT_LE(std::fabs(FineSineTable[i] - 65536 * std::sin((i + 0.5) * 2 * kPi / FINEANGLES)), 1.0) << i;
  for (int i = 0; i < PRECISESINESIZE; i++)
    ASSERT_LE(std::fabs(PreciseSineTable[i] - 65536 * std::sin((i + 0.5) * 2 * kPi / 65536)), 1.0) << i;
  // Index 2048 stands for slope 1, so s = 1024 is atan(0.5), about 0.0738 of a circle, or
  // 316933408.
  for (int s = 0; s <= SLOPERANGE; s++)
    ASSERT_LE(std::fabs(TanToAngleTable[s] - std::atan(s / 2048.0) / (2 * kPi) * 4294967296.0), 17.0) << s;
  for (int s = 0; s <= PRECISESLOPERANGE; s++)
    ASSERT_LE(std::fabs(PreciseTanToAngleTable[s] - std::atan(s / 65536.0) / (2 * kPi) * 4294967296.0), 17.0) << s;
  // Tangents grow with the angle and are odd around the middle.
  for (int i = 1; i < 4096; i++) ASSERT_LT(FineTangentTable[i - 1], FineTangentTable[i]) << i;
  for (int i = 0; i < 2048; i++) ASSERT_EQ(FineTangentTable[i], -FineTangentTable[4095 - i]) << i;
  // The cosine view from entry 2048 is the sine a quarter turn further.
  const fixed_t* finecosine = FineSineTable + FINEANGLES / 4;
  EXPECT_EQ(finecosine[0], 65535);
  // This reads sine entry 2048 + 8191 = 10239. The table runs a quarter turn past the full circle,
  // so that entry equals 10239 - 8192 = 2047.
  EXPECT_EQ(finecosine[FINEANGLES - 1], FineSineTable[FINEANGLES / 4 - 1]);
}

TEST(SlopeDiv, OctantSlopes) {
  // A denominator below 512 gives the full range whatever the numerator is.
  EXPECT_EQ(SlopeDiv(100, 511), SLOPERANGE);
  EXPECT_EQ(SlopeDiv(0, 512), 0);
  EXPECT_EQ(SlopeDiv(512, 512), SLOPERANGE);
  EXPECT_EQ(SlopeDiv(511, 512), 2044);
  EXPECT_EQ(SlopeDiv(1 << 16, 2 << 16), 1024);
  EXPECT_EQ(SlopeDiv(-512, 1 << 16), SLOPERANGE);  // negative counts as large
  EXPECT_EQ(SlopeDiv(5, -(1 << 16)), SLOPERANGE);
  // Distances beyond 4096 units keep their slope.
  EXPECT_EQ(SlopeDiv(1 << 28, 1 << 29), 1024);
  // The ratio is just under 1, and the result is truncated to 2047 rather than rounded up to 2048.
  EXPECT_EQ(SlopeDiv(0x7FFF0000, 0x7FFFFFFF), 2047);

  EXPECT_EQ(SlopeDivPrecise(100, 31), 65536);
  EXPECT_EQ(SlopeDivPrecise(0, 32), 0);
  EXPECT_EQ(SlopeDivPrecise(1 << 16, 2 << 16), 32768);
  // The precise version rounds to nearest: 65536 / 3 = 21845.33 gives 21845, while two thirds,
  // 43690.67, gives 43691.
  EXPECT_EQ(SlopeDivPrecise(1 << 16, 3 << 16), 21845);
  EXPECT_EQ(SlopeDivPrecise(2 << 16, 3 << 16), 43691);
  EXPECT_EQ(SlopeDivPrecise(64, 64), 65536);
  EXPECT_EQ(SlopeDivPrecise(-1, 64), 65536);
}

}  // namespace
