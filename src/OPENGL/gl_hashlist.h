// Small utilities only the OpenGL program carries: a number list that finds
// values through a bucket cache and an index of its values (the scripted
// models keep their frame numbers in one); TextToInt64, an
// integer reading wide enough for hexadecimal values up to 0xFFFFFFFF; and a
// tangent that is 0 where the cosine is.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "Base/d_pelkor_lists.h"

class TKHashNumberList : public TKNumberList {
 public:
  static constexpr int32_t HASHSIZE = 2048;
  TKHashNumberList();

  void Put(int32_t index, int32_t value) override;
  // Answered from the bucket cache or the index of every value, a miss too:
  // no linear scan, so that a list of a million frames builds in linear time.
  int32_t IndexOf(int32_t value) const override;
  void Sort() override;
  void RebuildHash();
  // These change the items without Put; the index is rebuilt on the next
  // look-up (as it is after the same calls through the base class).
  bool Delete(int32_t index);
  void Clear();
  void FastClear();

  bool Ordered() const { return FOrdered; }
  // The items look-ups have read so far (index rebuilds included): a
  // measure of their work for tests.
  int64_t Probes() const { return FProbes; }

 private:
  void Reindex() const;

  // For each bucket (value AND 2047) the index a value of it was last stored
  // or found at: a hint, tested before use.
  mutable int32_t FHash[HASHSIZE];
  bool FOrdered = true;
  // Each value's first index. It holds the first FIndexed items; any change
  // it did not see through Put (a count other than FIndexed, an item
  // overwritten) makes it stale, and it is rebuilt before the next answer.
  mutable std::unordered_map<int32_t, int32_t> FIndex;
  mutable int32_t FIndexed = 0;
  mutable bool FStale = false;
  mutable int64_t FProbes = 0;
};

// Reads a signed 64-bit integer (decimal, or hexadecimal after "$", "x",
// "0x"; "#" and "0x" forms retried) and gives its low 32 bits; 0 when the
// text is no number.
int32_t TextToInt64(std::string_view text);

// sin / cos, computed from single-precision sine and cosine; 0 where the
// cosine rounds to 0.
long double glh_Tan(long double x);
