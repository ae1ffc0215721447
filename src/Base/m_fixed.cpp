#include "Base/m_fixed.h"

#include <cmath>

namespace {

// Rounds to the nearest integer, ties to even, and keeps the low 32 bits of
// the 64-bit result. Values outside the 64-bit range give 0.
fixed_t RoundLow32(long double x) {
  if (!(x > -9223372036854775808.0L && x < 9223372036854775808.0L)) return 0;
  return fixed_t(int64_t(std::rint(x)));
}

}  // namespace

fixed_t FixedMul(fixed_t a, fixed_t b) {
  return RoundLow32(a / 65536.0L * b);
}

int64_t FixedMul64(int64_t a, int64_t b) {
  const long double x = std::rint((long double)a * b / 65536.0L);
  if (x >= 9223372036854775808.0L) return INT64_MAX;
  if (x < -9223372036854775808.0L) return INT64_MIN;
  return int64_t(x);
}

fixed_t FixedDiv(fixed_t a, fixed_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  const double x = double((long double)a / b * 65536.0L);
  if (x < -2147483647.0) return INT32_MIN;
  if (x > 2147483646.0) return INT32_MAX;
  return fixed_t(std::rint(x));
}

fixed_t FloatToFixed(float x) { return RoundLow32((long double)x * 65536.0L); }
fixed_t DoubleToFixed(double x) { return RoundLow32((long double)x * 65536.0L); }
fixed_t ExtendedToFixed(long double x) { return RoundLow32(x * 65536.0L); }

fixed_t FixedSqrt(fixed_t a) {
  if (a < 0) return 0;
  return RoundLow32(std::sqrt(a / 65536.0L) * 65536.0L);
}
