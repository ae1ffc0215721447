/*
 * Checks the arithmetic helpers with small exact cases: bounding boxes, 2D and 3D float vectors,
 * and integer clamps, shifts and range tests. The functions keep no state between calls; boxes and
 * result vectors belong to the caller, and normalizing changes its vector in place. Several cases
 * pin down edge behaviour that callers may depend on, such as shift counts above 31 and reversed
 * range bounds.
 */
#include "Base/m_bbox.h"
#include "Base/m_vectors.h"
#include "Base/d_pelkor_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(BBox, EachAxisMovesOneSidePerPoint) {
  fixed_t box[4];
  M_ClearBox(box);
  EXPECT_EQ(box[BOXTOP], INT32_MIN);
  EXPECT_EQ(box[BOXRIGHT], INT32_MIN);
  EXPECT_EQ(box[BOXBOTTOM], INT32_MAX);
  EXPECT_EQ(box[BOXLEFT], INT32_MAX);
  // Each axis tests its low side first and looks at the high side only if that did not move. 5 is
  // below the cleared left, so right keeps its starting value although 5 is above it.
  M_AddToBox(box, 5, 7);
  EXPECT_EQ(box[BOXLEFT], 5);
  EXPECT_EQ(box[BOXBOTTOM], 7);
  EXPECT_EQ(box[BOXRIGHT], INT32_MIN);
  EXPECT_EQ(box[BOXTOP], INT32_MIN);
  // Points whose x only decreases never set right.
  M_AddToBox(box, 3, 7);
  M_AddToBox(box, 1, 7);
  EXPECT_EQ(box[BOXRIGHT], INT32_MIN);
  EXPECT_EQ(box[BOXLEFT], 1);
}

TEST(BBox, ClosedOutlineAddedTwiceIsExact) {
  const fixed_t pts[][2] = {{0, 0}, {10, 0}, {10, 20}, {-4, 20}};
  fixed_t box[4];
  M_ClearBox(box);
  // Each corner is added twice, as the end of one line and the start of the next. If the first
  // time moves a low side, the second can still move the high one, so a closed outline ends with
  // all four sides right.
  for (int i = 0; i < 4; i++) {  // both ends of every line
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % 4];
    M_AddToBox(box, a[0], a[1]);
    M_AddToBox(box, b[0], b[1]);
  }
  EXPECT_EQ(box[BOXLEFT], -4);
  EXPECT_EQ(box[BOXRIGHT], 10);
  EXPECT_EQ(box[BOXBOTTOM], 0);
  EXPECT_EQ(box[BOXTOP], 20);
}

TEST(Vectors, CrossLengthNormalize) {
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  float z[3];
  Vec3CrossProduct(x, y, z);
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[1], 0.0f);
  EXPECT_EQ(z[2], 1.0f);
  float v[3] = {3, 4, 12};
  EXPECT_FLOAT_EQ(Vec3Length(v), 13.0f);
  // Normalizing returns the length from before the change: 9 + 16 + 144 = 169, so 13.
  EXPECT_FLOAT_EQ(Vec3Normalize(v), 13.0f);
  EXPECT_NEAR(Vec3Length(v), 1.0f, 1e-6);
  float zero[3] = {0, 0, 0};
  // A vector of length zero is left as it is, which avoids a division by zero.
  EXPECT_EQ(Vec3Normalize(zero), 0.0f);
  EXPECT_EQ(zero[0], 0.0f);

  const float a[2] = {3, 4}, b[2] = {1, 1};
  float d[2];
  EXPECT_FLOAT_EQ(Vec2Dot(a, b), 7.0f);
  Vec2Subtract(a, b, d);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[1], 3.0f);
  Vec2Scale(a, 2, d);
  EXPECT_EQ(d[1], 8.0f);
  EXPECT_FLOAT_EQ(Vec2Length(a), 5.0f);
  float n[2] = {0, -2};
  EXPECT_FLOAT_EQ(Vec2Normalize(n), 2.0f);
  EXPECT_FLOAT_EQ(n[1], -1.0f);
}

TEST(Vectors, ReflectOnLineKeepsSpeed) {
  // Off a wall along the y axis: x flips, y stays.
  const float vel[2] = {3, 4}, wall[2] = {0, 10};
  float out[2];
  Vec2ReflectOnLine(vel, wall, out);
  EXPECT_NEAR(out[0], -3.0f, 1e-5);
  EXPECT_NEAR(out[1], 4.0f, 1e-5);
  // Off a diagonal wall the speed is kept.
  const float v2[2] = {5, -1}, diag[2] = {1, 1};
  // The result is twice the projection on the wall minus the velocity. The dot product is 4 and
  // the wall's squared length 2, so the projection is (2, 2) and the result (4 - 5, 4 + 1) = (-1,
  // 5).
  Vec2ReflectOnLine(v2, diag, out);
  EXPECT_NEAR(std::hypot(out[0], out[1]), std::hypot(5.0, 1.0), 1e-5);
  EXPECT_NEAR(out[0], -1.0f, 1e-5);
  EXPECT_NEAR(out[1], 5.0f, 1e-5);
}

TEST(IntHelpers, ClampsShiftsAndRanges) {
  EXPECT_EQ(ClampInt(-5, 0, 10), 0);
  EXPECT_EQ(ClampInt(15, 0, 10), 10);
  EXPECT_EQ(LimitInt(7, 0, 10), 7);
  EXPECT_EQ(ClampInt64(int64_t(1) << 40, 0, int64_t(1) << 36), 0);  // low 32 bits of 2^36
  EXPECT_EQ(ClampInt64(-3, -10, 10), -3);
  EXPECT_EQ(IntMin(-2, 3), -2);
  EXPECT_EQ(IntMax(-2, 3), 3);
  EXPECT_EQ(IntSign(-9), -1);
  EXPECT_EQ(IntSign(0), 0);
  EXPECT_EQ(IntSign(9), 1);
  EXPECT_EQ(FloatAbs(-2.5f), 2.5f);
  // Only the low five bits of the count matter: 33 shifts by 1 here, and 34 shifts by 2 below.
  EXPECT_EQ(ShiftLeft(1, 33), 2u);
  EXPECT_EQ(ShiftLeftInt(1, 31), INT32_MIN);
  EXPECT_EQ(ShiftRight(-16, 2), -4);
  EXPECT_EQ(ShiftRight(-16, 34), -4);
  // Right shifts keep the sign and round down, so -3 gives -2 where a division would give -1.
  EXPECT_EQ(ShiftRight1(-3), -2);
  EXPECT_EQ(ShiftRight14(1 << 20), 64);
  // The bounds may come in either order and both belong to the range.
  EXPECT_TRUE(IsIntegerInRange(5, 10, 1));
  EXPECT_TRUE(IsIntegerInRange(10, 10, 1));
  EXPECT_FALSE(IsIntegerInRange(11, 10, 1));
  EXPECT_TRUE(IsLongWordInRange(0xFFFFFFFFu, 0u, 0xFFFFFFFFu));
  EXPECT_FALSE(IsLongWordInRange(0x80000000u, 0u, 5u));  // unsigned, not negative
  EXPECT_TRUE(IsFloatInRange(0.5f, 1.0f, 0.0f));
  EXPECT_FALSE(IsDoubleInRange(-0.1, 0.0, 1.0));
  EXPECT_TRUE(IsExtendedInRange(1.0L, 1.0L, 1.0L));
}

}  // namespace
