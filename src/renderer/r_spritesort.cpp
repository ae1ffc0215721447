/*
 * Orders a list of sprite pointers by depth in place, moving pointers and leaving the sprite
 * records untouched. R_SortVisSprites hands the frame's list to R_SortVisSpriteList, which picks
 * the algorithm by count. Radix and merge work through the file-wide scratch arrays, and radix
 * also through one shared counter table, so two such sorts must not run at once. Both enlarge
 * scratch themselves when it is too small; growing it beforehand spares them the allocation.
 */
#include "renderer/r_spritesort.h"

#include <cstring>
#include <memory>

#include "play/p_mobj.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"

namespace {

// The two scratch arrays shared by the radix and merge sorts.
struct scratch_t {
  std::unique_ptr<vissprite_t*[]> data;
  int32_t capacity = 0;
  // Old contents are dropped, not copied, so growing must never happen in the middle of a sort.
  void Grow(int32_t size) {
    if (capacity >= size) return;
    data = std::make_unique<vissprite_t*[]>(size_t(size));
    capacity = size;
  }
  void Free() {
    data.reset();
    capacity = 0;
  }
};
scratch_t scratch[2];

// Digit counters of the radix sort: bits 0-10, 11-21 and 22-31.
uint32_t counts[3][2048];
int32_t lastradixpasses = 0;

constexpr int32_t MERGEINSERTION = 16;  // parts of at most 17 entries

// One stable counting pass. The counts become start positions, so counts 2, 0, 3 turn into 0, 2,
// 2; digits must be a power of two for the mask to work.
void RadixPass(vissprite_t** from, vissprite_t** to, int32_t n, uint32_t* count, int32_t digits, int32_t shift) {
  uint32_t pos = 0;
  for (int32_t d = 0; d < digits; d++) {
    const uint32_t c = count[d];
    count[d] = pos;
    pos += c;
  }
  const uint32_t mask = uint32_t(digits - 1);
  for (int32_t i = 0; i < n; i++) to[count[(R_VisSpriteSortKey(from[i]) >> shift) & mask]++] = from[i];
}

void InsertionSort(vissprite_t** list, int32_t lo, int32_t hi) {
  for (int32_t i = lo + 1; i <= hi; i++) {
    vissprite_t* v = list[i];
    int32_t j = i - 1;
    while (j >= lo && list[j]->scale > v->scale) {
      list[j + 1] = list[j];
      j--;
    }
    list[j + 1] = v;
  }
}

// Sorts both halves, then merges them in place with just the left half copied out. The recursive
// calls are done with the scratch array before it is filled here.
void MergeSortRange(vissprite_t** list, int32_t lo, int32_t hi) {
  const int32_t mid = (lo + hi) / 2;
  if (mid - lo > MERGEINSERTION)
    MergeSortRange(list, lo, mid);
  else
    InsertionSort(list, lo, mid);
  if (hi - mid - 1 > MERGEINSERTION)
    MergeSortRange(list, mid + 1, hi);
  else
    InsertionSort(list, mid + 1, hi);
  vissprite_t** left = scratch[0].data.get();
  const int32_t nleft = mid - lo + 1;
  std::memcpy(left, list + lo, sizeof(vissprite_t*) * size_t(nleft));
  // The write position stays behind b while left entries remain, so no unread right entry is
  // overwritten. Ties take the left entry, and right entries left over are already in place.
  int32_t a = 0, b = mid + 1, out = lo;
  while (a < nleft && b <= hi) list[out++] = list[b]->scale < left[a]->scale ? list[b++] : left[a++];
  while (a < nleft) list[out++] = left[a++];
}

void QuickSortRange(vissprite_t** list, int32_t lo, int32_t hi) {
  while (lo < hi) {
    // The pivot is kept as a key value because the exchanges below may move its entry.
    const uint32_t pivot = R_VisSpriteSortKey(list[(lo + hi) / 2]);
    int32_t i = lo, j = hi;
    while (i <= j) {
      while (R_VisSpriteSortKey(list[i]) < pivot) i++;
      while (R_VisSpriteSortKey(list[j]) > pivot) j--;
      if (i <= j) {
        vissprite_t* t = list[i];
        list[i] = list[j];
        list[j] = t;
        i++;
        j--;
      }
    }
    if (lo < j) QuickSortRange(list, lo, j);
    // Looping on the right part instead of recursing saves stack.
    lo = i;
  }
}

}  // namespace

uint32_t R_VisSpriteSortKey(const vissprite_t* v) {
  // A dropped item at scale 65536 gets key 65537 and so sorts just after an ordinary sprite of the
  // same scale.
  return uint32_t(v->scale) + ((uint32_t(v->mobjflags) & MF_DROPPED) ? 1u : 0u);
}

void R_RadixSortVisSprites(vissprite_t** list, int32_t n) {
  if (n < 2) return;
  if (scratch[0].capacity < n) scratch[0].Grow(n + 128);
  std::memset(counts, 0, sizeof(counts));
  bool alllow = true;
  // One scan fills the counters of every digit, since passes reorder the keys without changing
  // them.
  for (int32_t i = 0; i < n; i++) {
    const uint32_t k = R_VisSpriteSortKey(list[i]);
    counts[0][k & 2047]++;
    counts[1][(k >> 11) & 2047]++;
    counts[2][k >> 22]++;
    alllow = alllow && (k >> 22) == 0;
  }
  vissprite_t** a = scratch[0].data.get();
  // With every key below 4194304 the top digit is zero, and two passes already end in list; three
  // passes need the second array to end there.
  if (alllow) {
    RadixPass(list, a, n, counts[0], 2048, 0);
    RadixPass(a, list, n, counts[1], 2048, 11);
    lastradixpasses = 2;
    return;
  }
  if (scratch[1].capacity < n) scratch[1].Grow(n + 128);
  vissprite_t** b = scratch[1].data.get();
  RadixPass(list, a, n, counts[0], 2048, 0);
  RadixPass(a, b, n, counts[1], 2048, 11);
  RadixPass(b, list, n, counts[2], 1024, 22);
  lastradixpasses = 3;
}

void R_MergeSortVisSprites(vissprite_t** list, int32_t n) {
  if (n < 2) return;
  // The largest left half has (n - 1) / 2 + 1 entries, so half the list is enough: 600 sprites
  // copy at most 300.
  if (scratch[0].capacity < n / 2 + 1) scratch[0].Grow(n / 2 + 129);
  MergeSortRange(list, 0, n - 1);
}

void R_ExchangeSortVisSprites(vissprite_t** list, int32_t n) {
  // After each outer step slot i holds the smallest key of the entries from i on.
  for (int32_t i = 0; i < n - 1; i++)
    for (int32_t j = n - 1; j > i; j--)
      if (R_VisSpriteSortKey(list[j]) < R_VisSpriteSortKey(list[i])) {
        vissprite_t* t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
}

void R_QuickSortVisSprites(vissprite_t** list, int32_t n) {
  if (n >= 2) QuickSortRange(list, 0, n - 1);
}

void R_SortVisSpriteList(vissprite_t** list, int32_t n) {
  if (n < 2) return;
  if (n > 1024)
    R_RadixSortVisSprites(list, n);
  else if (n > 512)
    R_MergeSortVisSprites(list, n);
  else if (n <= 32)
    R_ExchangeSortVisSprites(list, n);
  else
    R_QuickSortVisSprites(list, n);
}

void R_SortVisSprites() { R_SortVisSpriteList(vissprites, numvissprites); }

void R_GrowVisSpriteSortBuffers() {
  scratch[0].Grow(numvissprites + 128);
  scratch[1].Grow(numvissprites + 128);
}

int32_t R_VisSpriteSortCapacity(int32_t which) { return scratch[which & 1].capacity; }
int32_t R_LastRadixPasses() { return lastradixpasses; }

void R_FreeVisSpriteSortBuffers() {
  scratch[0].Free();
  scratch[1].Free();
}
