/*
 * Runs the vissprite sorts over generated lists and checks the order they leave. The sorts take an
 * array of pointers and a count and rearrange the pointers, so the records stay in place and their
 * addresses serve as identities. Most expectations compare sort keys, while lists of 513 to 1024
 * entries given to the sort by count are held to the merge sort's rule. The sort buffers outlive a
 * call, so tests that depend on their size free them first.
 */
#include "renderer/r_spritesort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "play/p_mobj.h"
#include "renderer/r_stages.h"
#include "renderer/r_things.h"

namespace {

// A list of n records with scales from a fixed stream (below `limit`), a
// few of them equal, some dropped items among them.
struct spritelist_t {
  // The list points into this vector, which gets its full size in the constructor and must not
  // grow afterwards. The pointers start in ascending address order, which the stability check
  // relies on.
  std::vector<vissprite_t> records;
  std::vector<vissprite_t*> list;
  spritelist_t(int32_t n, uint32_t limit, uint32_t seed) : records(size_t(n)) {
    std::mt19937 gen(seed);
    for (int32_t i = 0; i < n; i++) {
      vissprite_t& v = records[size_t(i)];
      v.scale = fixed_t(gen() % limit);
      // Record i / 2 is already filled here: record 3 copies the scale of record 1, record 10 that
      // of record 5.
      if (i % 7 == 3) v.scale = records[size_t(i / 2)].scale;
      v.mobjflags = i % 5 == 0 ? int32_t(MF_DROPPED) : 0;
      list.push_back(&v);
    }
  }
};

std::vector<uint32_t> Keys(const std::vector<vissprite_t*>& l) {
  std::vector<uint32_t> k;
  for (const vissprite_t* v : l) k.push_back(R_VisSpriteSortKey(v));
  return k;
}

using sort_t = void (*)(vissprite_t**, int32_t);

TEST(VisSpriteSort, EverySortOrdersAscendingAtTheThresholds) {
  const struct {
    const char* name;
    sort_t sort;
  } sorts[] = {{"radix", R_RadixSortVisSprites},
               {"merge", R_MergeSortVisSprites},
               {"exchange", R_ExchangeSortVisSprites},
               {"quick", R_QuickSortVisSprites},
               {"by count", R_SortVisSpriteList}};
  for (int32_t n : {0, 1, 2, 17, 18, 32, 33, 512, 513, 1024, 1025}) {
    for (const auto& s : sorts) {
      SCOPED_TRACE(testing::Message() << s.name << " of " << n);
      // Seeding with n gives all five sorts the same input for a count.
      spritelist_t l(n, 0x7FFFFFFF, uint32_t(n));
      std::vector<vissprite_t*> before = l.list;
      s.sort(l.list.data(), n);
      // A permutation of the input...
      std::vector<vissprite_t*> a = before, b = l.list;
      // Sorted by address, the two lists differ if a sort lost or duplicated a pointer.
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      ASSERT_EQ(a, b);
      // ... ascending by key, or by scale alone for the merge sort (which
      // leaves the dropped bonus out).
      const bool byscale = s.sort == R_MergeSortVisSprites || (s.sort == R_SortVisSpriteList && n > 512 && n <= 1024);
      for (int32_t i = 1; i < n; i++) {
        if (byscale)
          ASSERT_LE(l.list[size_t(i - 1)]->scale, l.list[size_t(i)]->scale) << i;
        else
          ASSERT_LE(R_VisSpriteSortKey(l.list[size_t(i - 1)]), R_VisSpriteSortKey(l.list[size_t(i)])) << i;
      }
    }
  }
}

TEST(VisSpriteSort, DroppedItemsSortNearerExceptInTheMergeRange) {
  // The dropped item comes first in the list, at the same depth as the
  // thing after it; fillers at distinct depths make up the count.
  for (int32_t n : {2, 32, 33, 512, 513, 1024, 1025, 1500}) {
    SCOPED_TRACE(n);
    std::vector<vissprite_t> records(static_cast<size_t>(n));
    std::vector<vissprite_t*> list;
    for (int32_t i = 0; i < n; i++) {
      records[size_t(i)].scale = fixed_t(0x10000 + i * 16);
      list.push_back(&records[size_t(i)]);
    }
    vissprite_t* dropped = &records[size_t(n / 2)];
    // With n = 2 the dropped item is record 1, so the partner wraps round to record 0.
    vissprite_t* other = &records[size_t(n / 2 + 1 < n ? n / 2 + 1 : 0)];
    other->scale = dropped->scale;
    dropped->mobjflags = int32_t(MF_DROPPED);
    std::swap(list[0], *std::find(list.begin(), list.end(), dropped));
    // The search runs after the first swap because that swap may have moved the partner.
    std::swap(list[1], *std::find(list.begin(), list.end(), other));
    R_SortVisSpriteList(list.data(), n);
    const auto at = [&](vissprite_t* v) { return std::find(list.begin(), list.end(), v) - list.begin(); };
    const bool merge = n > 512 && n <= 1024;
    // Without the dropped bonus the two tie, and the merge sort must keep the dropped item first
    // as listed.
    EXPECT_EQ(at(dropped) > at(other), !merge);
    EXPECT_EQ(std::abs(at(dropped) - at(other)), 1);
  }
}

TEST(VisSpriteSort, RadixSortMakesTwoPassesForSmallScales) {
  for (uint32_t limit : {0x400000u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(limit);
    spritelist_t l(2000, limit, 7);
    std::vector<vissprite_t*> reference = l.list;
    // Only keys are compared with this reference, since the order of equal keys may differ between
    // the sorts.
    R_QuickSortVisSprites(reference.data(), int32_t(reference.size()));
    R_RadixSortVisSprites(l.list.data(), int32_t(l.list.size()));
    EXPECT_EQ(R_LastRadixPasses(), limit == 0x400000u ? 2 : 3);
    EXPECT_EQ(Keys(l.list), Keys(reference));
  }
  // Radix sorting is stable: equal keys keep their list order.
  spritelist_t l(1100, 64, 9);
  std::vector<vissprite_t*> before = l.list;
  R_RadixSortVisSprites(l.list.data(), 1100);
  for (size_t i = 1; i < l.list.size(); i++)
    if (R_VisSpriteSortKey(l.list[i - 1]) == R_VisSpriteSortKey(l.list[i])) {
      // A lower address means an earlier place in the original list, so ties must have rising
      // addresses. With 1100 records on 64 scales there are plenty of ties.
      ASSERT_LT(l.list[i - 1], l.list[i]);
    }
  R_FreeVisSpriteSortBuffers();
}

TEST(VisSpriteSort, FrameSortUsesBuffersGrownBeforehand) {
  R_FreeVisSpriteSortBuffers();
  R_ClearSprites();
  // 7919 shares no factor with 1500, so the scales are 1 to 1500, each once, in scattered order: i
  // = 1 gives 420.
  for (int32_t i = 0; i < 1500; i++) R_NewVisSprite()->scale = fixed_t((i * 7919) % 1500 + 1);
  R_GrowVisSpriteSortBuffers();
  const int32_t capacity = R_VisSpriteSortCapacity(0);
  EXPECT_GE(capacity, 1500 + 128);
  EXPECT_GE(R_VisSpriteSortCapacity(1), 1500 + 128);
  R_SortVisSprites();
  // An unchanged capacity shows that the sort did not have to enlarge the buffer.
  EXPECT_EQ(R_VisSpriteSortCapacity(0), capacity);
  for (int32_t i = 0; i < numvissprites; i++) ASSERT_EQ(vissprites[i]->scale, i + 1);
  R_FreeVisSpriteSortBuffers();
  R_FreeVisSprites();
}

}  // namespace
