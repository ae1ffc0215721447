#include "OPENGL/gl_hashlist.h"

#include <algorithm>
#include <cmath>
#include <string>

TKHashNumberList::TKHashNumberList() {
  for (int32_t& h : FHash) h = 0;
}

void TKHashNumberList::Put(int32_t index, int32_t value) {
  TKNumberList::Put(index, value);
  if (index < 0 || index >= FCapacity) return;
  // Compares the stored values before the new count includes the value: a
  // smaller value clears the flag one append late.
  if (FOrdered && FCount > 1) FOrdered = FList[FCount - 1] >= FList[FCount - 2];
  FHash[value & (HASHSIZE - 1)] = index;
  // An append at the end the index knows (what Add does) extends it; any
  // other store makes it stale.
  if (!FStale && index == FIndexed && FCount == FIndexed) {
    FIndex.try_emplace(value, index);
    FIndexed++;
  } else {
    FStale = true;
  }
}

void TKHashNumberList::Reindex() const {
  FIndex.clear();
  FIndex.reserve(size_t(FCount));
  for (int32_t i = 0; i < FCount; i++) FIndex.try_emplace(FList[i], i);
  FIndexed = FCount;
  FStale = false;
  FProbes += FCount;
}

int32_t TKHashNumberList::IndexOf(int32_t value) const {
  int32_t& hint = FHash[value & (HASHSIZE - 1)];
  FProbes++;
  if (hint >= 0 && hint < FCount && FList[hint] == value) return hint;
  if (FStale || FIndexed != FCount) Reindex();
  const auto it = FIndex.find(value);
  if (it == FIndex.end()) return -1;
  hint = it->second;
  return it->second;
}

void TKHashNumberList::Sort() {
  if (FOrdered) return;
  // Introsort: n log n for any order of the items.
  std::sort(FList, FList + FCount);
  FOrdered = true;
  RebuildHash();
}

void TKHashNumberList::RebuildHash() {
  for (int32_t i = 0; i < FCount; i++) FHash[FList[i] & (HASHSIZE - 1)] = i;
  Reindex();
}

bool TKHashNumberList::Delete(int32_t index) {
  FStale = true;
  return TKNumberList::Delete(index);
}

void TKHashNumberList::Clear() {
  TKNumberList::Clear();
  Reindex();
}

void TKHashNumberList::FastClear() {
  TKNumberList::FastClear();
  Reindex();
}

namespace {

// The system's integer reading: blanks, a sign, then decimal digits or
// hexadecimal after "$", "x", "X", "0x", "0X"; the whole text must be used.
bool ReadInt64(std::string_view t, int64_t& out) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) i++;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  int base = 10;
  if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
    base = 16;
    i++;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  uint64_t v = 0;
  for (; i < t.size(); i++) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    const uint64_t next = v * uint64_t(base) + uint64_t(d);
    if ((next - uint64_t(d)) / uint64_t(base) != v || next > uint64_t(INT64_MAX) + (neg ? 1u : 0u)) return false;
    v = next;
  }
  out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

}  // namespace

int32_t TextToInt64(std::string_view text) {
  int64_t v = 0;
  if (ReadInt64(text, v)) return int32_t(uint32_t(uint64_t(v)));
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
    if (ReadInt64("$" + std::string(text.substr(2)), v)) return int32_t(uint32_t(uint64_t(v)));
  } else if (!text.empty() && text[0] == '#') {
    if (ReadInt64(text.substr(1), v)) return int32_t(uint32_t(uint64_t(v)));
  }
  return 0;
}

long double glh_Tan(long double x) {
  const float c = float(std::cos(x));
  if (c == 0.0f) return 0;
  const float s = float(std::sin(x));
  return (long double)s / (long double)c;
}
