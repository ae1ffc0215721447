/*
 * Turns a slope into a table index by rounded long double division.
 */
#include "Base/tables.h"

#include <cmath>

int32_t SlopeDivPrecise(int32_t num, int32_t den) {
  if (den < 32) return PRECISESLOPERANGE;
  const long double q = std::rint(num / (den / 65536.0L));
  return (q >= 0 && q < PRECISESLOPERANGE) ? int32_t(q) : PRECISESLOPERANGE;
}
