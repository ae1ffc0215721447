/*
 * Pins down 16.16 fixed-point arithmetic, where 65536 stands for 1.0, at the points where the
 * variants differ: rounding, overflow and division by zero. The integer multiplies keep the low 32
 * bits of a shifted product, the extended forms round to nearest even, and the divisions clamp to
 * the int32 limits. Callers can't swap one variant for another without changing results.
 */
#include "Base/m_fixed.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FixedMul, IntegerFamilyKeepsLow32BitsOfTheProduct) {
  EXPECT_EQ(FixedMulInt(65536, 65536), 65536);
  EXPECT_EQ(FixedMulInt(-65536, 98304), -98304);
  EXPECT_EQ(FixedMulInt(-1, 1), -1);  // arithmetic shift rounds down
  // 2^30 * 2^30 >> 16 = 2^44: the low 32 bits are 0, no saturation.
  EXPECT_EQ(FixedMulInt(1 << 30, 1 << 30), 0);
  // The product shifted right by 16 is 2^46 - 65536, whose low 32 bits are -65536: two huge
  // positive operands give a negative result.
  EXPECT_EQ(FixedMulInt(0x7FFFFFFF, 0x7FFFFFFF), int32_t(uint32_t((int64_t(0x7FFFFFFF) * 0x7FFFFFFF) >> 16)));
  EXPECT_EQ(FixedMulShr24(1 << 24, 5), 5);
  // Keeps the upper 32 bits of the product, so two fixed-point operands give a whole number: 3.0 *
  // 5.0 is 15.
  EXPECT_EQ(FixedMulHigh(3 << 16, 5 << 16), 15);
  EXPECT_EQ(FixedMulHigh(-1, 1), -1);
  // The pre-shifts drop low bits before multiplying.
  EXPECT_EQ(FixedMulBothShr8(0x1FF, 0x10000), 0);
  // 0x300 * 0x200 is 0x60000, and the final shift by 16 leaves the whole number 6.
  EXPECT_EQ(FixedMulBothShr8(0x30000, 0x20000), 6);
  EXPECT_EQ(FixedMulBothShr8(-0x30000, 0x20000), -6);
  EXPECT_EQ(FixedMulFirstShr8(0x1FF, 0x10000), 0x1);
  EXPECT_EQ(FixedMulFirstShr8(0x30000, 0x20000), 0x600);
  // 3.0 * 2.99: the whole-part operand loses its fraction first.
  EXPECT_EQ(FixedMulSecondShr16(0x30000, 0x2FFFF), 6);
  EXPECT_EQ(FixedMulFirstShr16(0x2FFFF, 0x30000), 6);
  EXPECT_EQ(FixedMulSecondShr16(0x38000, 0x20000), 7);
}

TEST(FixedMul, ExtendedFormsRoundToNearestEven) {
  EXPECT_EQ(FixedMul(65536, 65536), 65536);
  EXPECT_EQ(FixedMul(1, 32768), 0);       // 0.5 -> 0
  EXPECT_EQ(FixedMul(3, 32768), 2);       // 1.5 -> 2
  EXPECT_EQ(FixedMul(-3, 32768), -2);
  EXPECT_EQ(FixedMul(1, 98304), 2);       // 1.5 -> 2
  EXPECT_EQ(FixedMul(5, 32768), 2);       // 2.5 -> 2
  EXPECT_EQ(FixedMul64(int64_t(1) << 40, int64_t(1) << 20), int64_t(1) << 44);
  EXPECT_EQ(FixedMul64(3, 32768), 2);
  // On overflow the 64-bit form stops at the limit with the right sign, where FixedMulInt wraps.
  EXPECT_EQ(FixedMul64(INT64_MAX, INT64_MAX), INT64_MAX);
  EXPECT_EQ(FixedMul64(INT64_MIN, INT64_MAX), INT64_MIN);
}

TEST(FixedDiv, IntegerDivisionClampsAndNeverTraps) {
  // A zero divisor gives the limit that matches the sign of a, and 0 / 0 the positive one. The
  // last two rows mark where clamping begins: 16383 / 1 is still exact, but 16384 / 1 already
  // gives the maximum, although 2^30 would fit.
  struct { int32_t a, b, want; } cases[] = {
      {1, 0, 2147483647},
      {-1, 0, INT32_MIN},
      {0, 0, 2147483647},
      {65536 * 100, 65536 * 4, 65536 * 25},
      {1 << 30, 1, 2147483647},
      {INT32_MIN, 1, INT32_MIN},
      {INT32_MIN, -1, 2147483647},
      {1 << 30, -1, INT32_MIN},
      {-65536, 2 * 65536, -32768},
      {-1, 3 << 16, 0},  // truncated toward zero
      {-1, 3, -21845},
      {(1 << 14) - 1, 1, ((1 << 14) - 1) << 16},
      {1 << 14, 1, 2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedDivInt(c.a, c.b), c.want) << c.a << " / " << c.b;
  }
  EXPECT_EQ(FixedDivRaw(65536 * 3, 65536 * 2), 98304);
  // -7 / 2.0 is -3.5, cut toward zero.
  EXPECT_EQ(FixedDivRaw(-7, 2 << 16), -3);
  EXPECT_EQ(FixedDivRaw(5, 0), 2147483647);
  EXPECT_EQ(FixedDivRaw(-5, 0), INT32_MIN);
}

TEST(FixedDiv, ExtendedDivisionRoundsAndClamps) {
  EXPECT_EQ(FixedDiv(0, 0), 2147483647);
  EXPECT_EQ(FixedDiv(-1, 0), INT32_MIN);
  EXPECT_EQ(FixedDiv(1, 2), 32768);
  EXPECT_EQ(FixedDiv(1, 3), 21845);
  EXPECT_EQ(FixedDiv(2, 3), 43691);  // rounded, not truncated
  EXPECT_EQ(FixedDiv(1 << 30, 1), 2147483647);
  EXPECT_EQ(FixedDiv(-(1 << 30), 1), INT32_MIN);
  // No early clamp here: the quotient is exact right up to the int32 range, unlike FixedDivInt.
  EXPECT_EQ(FixedDiv(32767, 1), 32767 << 16);
}

TEST(FixedConvert, RoundingAndTruncation) {
  EXPECT_EQ(FloatToFixed(0.5f), 32768);
  EXPECT_EQ(FloatToFixed(1.5f / 65536), 2);  // ties to even
  EXPECT_EQ(FloatToFixed(2.5f / 65536), 2);
  EXPECT_EQ(FloatToFixed(-1.0f), -65536);
  EXPECT_EQ(DoubleToFixed(0.25), 16384);
  EXPECT_EQ(DoubleToFixed(65536.0), 0);  // 2^32: low 32 bits
  // So large a double is a multiple of 2^32, so its low 32 bits are 0 too.
  EXPECT_EQ(DoubleToFixed(1e300), 0);
  EXPECT_EQ(ExtendedToFixed(-0.5L), -32768);
  EXPECT_EQ(FixedToInt(-1), -1);
  EXPECT_EQ(FixedToInt(0x18000), 1);
  EXPECT_FLOAT_EQ(FixedToFloat(98304), 1.5f);
  EXPECT_DOUBLE_EQ(FixedToDouble(-32768), -0.5);
  EXPECT_EQ(FixedSqrt(4 << 16), 2 << 16);
  // The square root of 2 times 65536 is about 92681.9, rounded up.
  EXPECT_EQ(FixedSqrt(2 << 16), 92682);
  EXPECT_EQ(FixedSqrt(-5), 0);
}

// Differs from FixedToInt for negative fractions: -1 gives 0 here but -1 there, because that one
// rounds down.
TEST(FixedConvert, Int64ToIntTruncatesTowardZero) {
  EXPECT_EQ(FixedInt64ToInt(-1), 0);
  EXPECT_EQ(FixedInt64ToInt(-65536), -1);
  EXPECT_EQ(FixedInt64ToInt(-65537), -1);
  EXPECT_EQ(FixedInt64ToInt(65535), 0);
  EXPECT_EQ(FixedInt64ToInt(int64_t(5) << 16), 5);
  EXPECT_EQ(FixedInt64ToInt(int64_t(1) << 48), 0);  // low 32 bits of 2^32
  EXPECT_EQ(FixedInt64ToInt(INT64_MIN), 0);
}

// The result takes the range 0 to b - 1 for a positive b: -13 leaves -1, and adding 6 gives 5. A
// zero divisor returns a unchanged, and INT32_MIN with -1 gives 0, a pair on which a plain C++
// remainder is undefined.
TEST(FixedConvert, PositiveMod) {
  struct { int32_t a, b, want; } cases[] = {
      {-1, 8, 7}, {-1, 6, 5}, {5, 0, 5}, {13, 6, 1}, {-13, 6, 5},
      {-12, 6, 0}, {9, 8, 1}, {INT32_MIN, 7, 5}, {INT32_MIN, -1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PositiveMod(c.a, c.b), c.want) << c.a << " mod " << c.b;
}

}  // namespace
