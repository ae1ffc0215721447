// Small utilities only the OpenGL program carries: a number list that finds
// values through a bucket cache and, while its values ascend, by halving
// (the scripted models keep their frame numbers in one); TextToInt64, an
// integer reading wide enough for hexadecimal values up to 0xFFFFFFFF; and a
// tangent that is 0 where the cosine is.
#pragma once

#include <cstdint>
#include <string_view>

#include "Base/d_pelkor_lists.h"

class TKHashNumberList : public TKNumberList {
 public:
  static constexpr int32_t HASHSIZE = 2048;
  TKHashNumberList();

  void Put(int32_t index, int32_t value) override;
  int32_t IndexOf(int32_t value) const override;
  void Sort() override;
  void RebuildHash();

  bool Ordered() const { return FOrdered; }

 private:
  // For each bucket (value AND 2047) the index a value of it was last stored
  // or found at: a hint, tested before use.
  mutable int32_t FHash[HASHSIZE];
  bool FOrdered = true;
};

// Reads a signed 64-bit integer (decimal, or hexadecimal after "$", "x",
// "0x"; "#" and "0x" forms retried) and gives its low 32 bits; 0 when the
// text is no number.
int32_t TextToInt64(std::string_view text);

// sin / cos, computed from single-precision sine and cosine; 0 where the
// cosine rounds to 0.
long double glh_Tan(long double x);
