// 16.16 fixed-point arithmetic. The play code, the renderers and the map
// code compute in fixed_t; demos and network games replay the same
// arithmetic, so every rounding rule here is part of the engine's behaviour.
//
// The integer multiplies keep the low 32 bits of the shifted 64-bit product
// (an overflowing product wraps, it never saturates). Only division clamps:
// a quotient that does not fit gives the 32-bit extreme with the sign of the
// result, so fixed division never traps.
#pragma once

#include <cstdint>

using fixed_t = int32_t;

constexpr int FRACBITS = 16;
constexpr fixed_t FRACUNIT = 1 << FRACBITS;

// -- Integer multiply family: p is the exact 64-bit product of the operands
// after their pre-shifts; ">>" is arithmetic; the low 32 bits are kept.

// The engine's multiply: p >> 16.
inline fixed_t FixedMulInt(fixed_t a, fixed_t b) {
  return fixed_t((int64_t(a) * b) >> 16);
}

inline fixed_t FixedMulShr24(fixed_t a, fixed_t b) {
  return fixed_t((int64_t(a) * b) >> 24);
}

// A coarse product for side tests on large values.
inline fixed_t FixedMulBothShr8(fixed_t a, fixed_t b) {
  return fixed_t((int64_t(a >> 8) * (b >> 8)) >> 16);
}

inline fixed_t FixedMulFirstShr8(fixed_t a, fixed_t b) {
  return fixed_t((int64_t(a >> 8) * b) >> 16);
}

inline fixed_t FixedMulSecondShr16(fixed_t a, fixed_t b) {
  return fixed_t((int64_t(a) * (b >> 16)) >> 16);
}

inline fixed_t FixedMulFirstShr16(fixed_t a, fixed_t b) {
  return fixed_t((int64_t(a >> 16) * b) >> 16);
}

// The integer part of the product: (p >> 16) >> 16.
inline fixed_t FixedMulHigh(fixed_t a, fixed_t b) {
  return fixed_t((int64_t(a) * b) >> 32);
}

// round(a / 65536 * b) in extended precision; the form scripts call.
fixed_t FixedMul(fixed_t a, fixed_t b);

// 64-bit operands: round(a * b / 65536) in extended precision. A result
// beyond the 64-bit range is clamped to the extreme of its sign.
int64_t FixedMul64(int64_t a, int64_t b);

// -- Division.

// (a * 65536) / b with a 64-bit dividend, truncated toward zero, low 32
// bits. Only for callers that know the quotient fits; a zero divisor takes
// the clamp of FixedDivInt instead of trapping.
inline fixed_t FixedDivRaw(fixed_t a, fixed_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return fixed_t((int64_t(a) * 65536) / b);
}

// The engine's division. When |a| >> 14 >= |b| (magnitudes as unsigned, so
// |-2^31| is 2^31) the quotient cannot fit and the result is the extreme with
// the sign of a xor b; a zero divisor always takes this clamp.
inline fixed_t FixedDivInt(fixed_t a, fixed_t b) {
  const uint32_t ua = a < 0 ? 0u - uint32_t(a) : uint32_t(a);
  const uint32_t ub = b < 0 ? 0u - uint32_t(b) : uint32_t(b);
  if ((ua >> 14) >= ub) return (a ^ b) < 0 ? INT32_MIN : INT32_MAX;
  return fixed_t((int64_t(a) * 65536) / b);
}

// The form scripts call: b = 0 gives -2^31 for a < 0 and 2^31 - 1 otherwise;
// else a / b * 65536 in extended precision, rounded to double, clamped to the
// 32-bit range and rounded to the nearest integer (ties to even).
fixed_t FixedDiv(fixed_t a, fixed_t b);

// -- Conversions.

// a >> 16: rounds toward minus infinity.
inline int32_t FixedToInt(fixed_t a) { return a >> 16; }

// round(x * 65536) (ties to even), low 32 bits. A value that no 64-bit
// integer holds (or not a number) gives 0.
fixed_t FloatToFixed(float x);
fixed_t DoubleToFixed(double x);
fixed_t ExtendedToFixed(long double x);

inline float FixedToFloat(fixed_t a) { return float(a / 65536.0L); }
inline double FixedToDouble(fixed_t a) { return double(a / 65536.0L); }
inline long double FixedToExtended(fixed_t a) { return a / 65536.0L; }

// round(sqrt(a / 65536) * 65536); a negative argument gives 0.
fixed_t FixedSqrt(fixed_t a);

// The integer part of a 64-bit 16.16 value, truncated toward zero, low 32
// bits. Callers that want rounding up add 0xFFFF first.
inline int32_t FixedInt64ToInt(int64_t v) {
  if (v < 0) return int32_t(0u - uint32_t((0ull - uint64_t(v)) >> 16));
  return int32_t(uint64_t(v) >> 16);
}

// a mod b in 0..b-1 for b > 0. A power of two b (0 included) is a mask.
inline int32_t PositiveMod(int32_t a, int32_t b) {
  const uint32_t ub = uint32_t(b);
  if ((ub & (ub - 1)) == 0) return int32_t(uint32_t(a) & (ub - 1));
  if (b == -1) return 0;  // the only quotient that overflows
  const int32_t r = a % b;
  return r < 0 ? int32_t(uint32_t(r) + ub) : r;
}
