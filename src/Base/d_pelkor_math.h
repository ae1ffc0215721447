// Utility module d_pelkor: integer and float helpers (clamps, minimum and
// maximum, shifts, range tests). See d_pelkor.h.
#pragma once

#include <cstdint>

inline int32_t ClampInt(int32_t v, int32_t low, int32_t high) {
  if (v < low) return low;
  if (v > high) return high;
  return v;
}
inline int32_t LimitInt(int32_t v, int32_t low, int32_t high) { return ClampInt(v, low, high); }
// The same on 64-bit values; the result is the low 32 bits.
inline int32_t ClampInt64(int64_t v, int64_t low, int64_t high) {
  if (v < low) return int32_t(low);
  if (v > high) return int32_t(high);
  return int32_t(v);
}

inline int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t IntMax(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t IntSign(int32_t v) { return (v > 0) - (v < 0); }
inline float FloatAbs(float f) { return f < 0 ? -f : f; }

// Shifts by 0..31; the count is taken modulo 32. ShiftRight is arithmetic.
inline uint32_t ShiftLeft(uint32_t v, int32_t n) { return v << (n & 31); }
inline int32_t ShiftLeftInt(int32_t v, int32_t n) { return int32_t(uint32_t(v) << (n & 31)); }
inline int32_t ShiftRight(int32_t v, int32_t n) { return v >> (n & 31); }
inline int32_t ShiftRight1(int32_t v) { return v >> 1; }
inline int32_t ShiftRight3(int32_t v) { return v >> 3; }
inline int32_t ShiftRight8(int32_t v) { return v >> 8; }
inline int32_t ShiftRight14(int32_t v) { return v >> 14; }

// True when value lies between a and b, both included, whichever is larger.
template <typename T>
inline bool IsValueInRange(T value, T a, T b) {
  return a <= b ? (value >= a && value <= b) : (value >= b && value <= a);
}
inline bool IsIntegerInRange(int32_t v, int32_t a, int32_t b) { return IsValueInRange(v, a, b); }
inline bool IsLongWordInRange(uint32_t v, uint32_t a, uint32_t b) { return IsValueInRange(v, a, b); }
inline bool IsFloatInRange(float v, float a, float b) { return IsValueInRange(v, a, b); }
inline bool IsSingleInRange(float v, float a, float b) { return IsValueInRange(v, a, b); }
inline bool IsDoubleInRange(double v, double a, double b) { return IsValueInRange(v, a, b); }
inline bool IsExtendedInRange(long double v, long double a, long double b) {
  return IsValueInRange(v, a, b);
}
