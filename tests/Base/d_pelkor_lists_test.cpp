/*
 * These tests fix the observable rules of the number, byte, pointer, pair, limited, stack and
 * smart pointer lists: how capacity grows, which indexes are accepted, and how order changes on
 * delete, sort and promote. The Items overloads copy a list into a vector so that its whole
 * content is compared at once, and GrowthSteps records the capacities passed through while adding.
 * Memory use is checked through the global byte counter, relative to its value at the start of the
 * test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_memory.h"
#include "Base/m_smartpointerlist.h"

namespace {

std::vector<int32_t> Items(const TKNumberList& l) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < l.Count(); i++) v.push_back(l.Get(i));
  return v;
}

// Reads through Get up to Count, so spare slots in the capacity never show up in a comparison.
std::vector<void*> Items(const TSmartPointerList& l) {
  std::vector<void*> v;
  for (int32_t i = 0; i < l.Count(); i++) v.push_back(l.Get(i));
  return v;
}

// Capacities seen after each Add, recorded whenever they change.
template <typename L, typename V>
std::vector<int32_t> GrowthSteps(L& list, V value, int adds) {
  // The first Add is recorded in any case, since the vector is still empty and back() may not be
  // called on it.
  std::vector<int32_t> steps;
  for (int i = 0; i < adds; i++) {
    list.Add(value);
    if (steps.empty() || steps.back() != list.Capacity()) steps.push_back(list.Capacity());
  }
  return steps;
}

}  // namespace

TEST(Lists, GrowthOfEveryListKind) {
  // Capacity goes from 8 to 32, then up by 32 as far as 128, then by 64. The 257th item no longer
  // fits into 256 and brings the last step to 320.
  const std::vector<int32_t> plain = {8, 32, 64, 96, 128, 192, 256, 320};
  TKByteList b;
  EXPECT_EQ(GrowthSteps(b, uint8_t(1), 257), plain);
  TKNumberList n;
  EXPECT_EQ(GrowthSteps(n, 1, 257), plain);
  TKPointerList p;
  EXPECT_EQ(GrowthSteps(p, static_cast<void*>(&p), 257), plain);
  T2DNumberList pairs;
  // Add takes two values here, so GrowthSteps cannot be used. This list starts at 4, and 97 pairs
  // are just enough to outgrow 96 and reach 128.
  std::vector<int32_t> pairsteps;
  for (int i = 0; i < 97; i++) {
    pairs.Add(i, -i);
    if (pairsteps.empty() || pairsteps.back() != pairs.Capacity()) pairsteps.push_back(pairs.Capacity());
  }
  EXPECT_EQ(pairsteps, (std::vector<int32_t>{4, 8, 32, 64, 96, 128}));
  TSmartPointerList s;
  std::vector<int32_t> smart = GrowthSteps(s, static_cast<void*>(&s), 1025);
  // This list grows by 4 up to 16, by 16 up to 128, by 128 up to 1024 and then by 256, so item
  // 1025 leads to 1280.
  std::vector<int32_t> want = {4, 8, 12, 16, 32, 48, 64, 80, 96, 112, 128, 256, 384, 512, 640, 768, 896, 1024, 1280};
  EXPECT_EQ(smart, want);

  // The points the growth table names.
  struct { int adds; int capacity; } table[] = {{9, 32}, {33, 64}, {129, 192}};
  for (auto& t : table) {
    TKNumberList l;
    for (int i = 0; i < t.adds; i++) EXPECT_EQ(l.Add(i), i);
    EXPECT_EQ(l.Capacity(), t.capacity) << t.adds;
  }
}

TEST(Lists, StorageIsCountedAndFreed) {
  int32_t before = MemAllocatedBytes;
  {
    TKNumberList n;
    TKPointerList p;
    TSmartPointerList s;
    for (int i = 0; i < 40; i++) {
      n.Add(i);
      p.Add(&n);
      s.Add(&n);
    }
    // Forty items take 64 slots in the two plain lists but 48 in the smart one. With 8-byte
    // pointers that is 256 + 512 + 384 = 1152 bytes; the list objects themselves are local and are
    // not counted.
    EXPECT_EQ(MemAllocatedBytes, before + 64 * 4 + 64 * int32_t(sizeof(void*)) + 48 * int32_t(sizeof(void*)));
    // FastClear drops the items but keeps the storage for refilling, while Clear gives the storage
    // back as well.
    n.FastClear();
    EXPECT_EQ(n.Count(), 0);
    EXPECT_EQ(n.Capacity(), 64);
    n.Clear();
    EXPECT_EQ(n.Capacity(), 0);
    EXPECT_EQ(n.List(), nullptr);
  }
  EXPECT_EQ(MemAllocatedBytes, before);
}

TEST(Lists, OutsideReadsGiveZeroAndOutsideChangesAreIgnored) {
  TKNumberList n;
  TKByteList b;
  TKPointerList p;
  T2DNumberList pairs;
  EXPECT_EQ(n.Get(0), 0);
  n.Put(0, 5);  // no storage yet: ignored
  n.Put(-1, 5);
  for (int v : {5, 6, 7}) n.Add(v);
  b.Add(9);
  p.Add(&n);
  pairs.Add(3, 4);
  for (int32_t i : {-1, 3, 1000}) EXPECT_EQ(n.Get(i), 0) << i;
  EXPECT_EQ(b.Get(1), 0);
  EXPECT_EQ(b.Get(-1), 0);
  EXPECT_EQ(p.Get(1), nullptr);
  EXPECT_EQ(p.Get(-1), nullptr);
  // Filled with 7 beforehand, so the zeros below prove that a read outside the list writes its
  // result.
  point2d_t out{7, 7};
  pairs.Get(1, out);
  EXPECT_EQ(out, (point2d_t{0, 0}));
  pairs.Get(0, out);
  EXPECT_EQ(out, (point2d_t{3, 4}));
  n.Put(100, 1);  // beyond the capacity: ignored
  n.Put(-1, 1);
  EXPECT_EQ(Items(n), (std::vector<int32_t>{5, 6, 7}));

  EXPECT_FALSE(n.Delete(3));
  EXPECT_FALSE(n.Delete(-1));
  EXPECT_EQ(Items(n), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_TRUE(n.Delete(0));
  EXPECT_EQ(Items(n), (std::vector<int32_t>{6, 7}));
  // Deleting closes the gap and keeps the order, but does not shrink the storage.
  EXPECT_EQ(n.Capacity(), 8);
  EXPECT_TRUE(p.Delete(0));
  EXPECT_EQ(p.Count(), 0);
  EXPECT_TRUE(pairs.Delete(0));
  EXPECT_FALSE(pairs.Delete(0));
}

TEST(Lists, IndexOfAndAddRange) {
  TKNumberList a, b;
  for (int v : {4, 8, 4}) a.Add(v);
  EXPECT_EQ(a.IndexOf(4), 0);
  EXPECT_EQ(a.IndexOf(8), 1);
  EXPECT_EQ(a.IndexOf(5), -1);
  b.Add(1);
  b.AddRange(a);
  EXPECT_EQ(Items(b), (std::vector<int32_t>{1, 4, 8, 4}));
  // The count has to be fixed before copying: an end that moved with each added item would never
  // be reached. Four items become eight.
  b.AddRange(b);  // itself: doubled once
  EXPECT_EQ(b.Count(), 8);

  T2DNumberList pa, pb;
  pa.Add(1, 2);
  pa.AddPair(point2d_t{2, 1});
  EXPECT_EQ(pa.IndexOf(point2d_t{2, 1}), 1);
  EXPECT_EQ(pa.IndexOf(point2d_t{1, 1}), -1);
  pb.AddRange(pa);
  EXPECT_EQ(pb.Get(1), (point2d_t{2, 1}));

  int x = 0, y = 0;
  TKPointerList pp, pq;
  pp.Add(&x);
  pp.Add(&y);
  pq.AddRange(pp);
  EXPECT_EQ(pq.IndexOf(&y), 1);
  EXPECT_EQ(pq.IndexOf(nullptr), -1);
  TKByteList bl;
  bl.Add(3);
  bl.Add(200);
  EXPECT_EQ(bl.IndexOf(200), 1);
  EXPECT_EQ(bl.IndexOf(4), -1);
}

TEST(Lists, SortAscending) {
  // The smallest integer is written as a difference because 2147483648 does not fit an int.
  // Together with the largest value it would expose a comparison by subtraction, which overflows.
  struct { std::vector<int32_t> in, out; } cases[] = {
      {{}, {}},
      {{5}, {5}},
      {{3, 1, 2, 1}, {1, 1, 2, 3}},
      {{-2147483647 - 1, 2147483647, 0, -1}, {-2147483647 - 1, -1, 0, 2147483647}},
  };
  for (auto& c : cases) {
    TKNumberList l;
    for (int32_t v : c.in) l.Add(v);
    l.Sort();
    EXPECT_EQ(Items(l), c.out);
  }
  // Large sorted, reversed and constant inputs keep the recursion shallow.
  std::vector<int32_t> big;
  // Builds 200000 down to 1, a fully reversed input.
  for (int i = 0; i < 200000; i++) big.push_back(200000 - i);
  SortIntegers(big.data(), int32_t(big.size()));
  for (size_t i = 1; i < big.size(); i++) ASSERT_LE(big[i - 1], big[i]);
  std::vector<int32_t> same(100000, 7);
  SortIntegers(same.data(), int32_t(same.size()));
  EXPECT_EQ(same.front(), 7);
  // With fewer than two items there is nothing to order, so the pointer is not read and may be
  // null.
  SortIntegers(nullptr, 1);  // fewer than 2: nothing
}

TEST(Lists, LimitListDropsTheOldest) {
  TKLimitNumberList l(3);
  EXPECT_EQ(l.Add(1), 0);
  EXPECT_EQ(l.Add(2), 1);
  EXPECT_EQ(l.Add(3), 2);
  // The list is full at three, so the oldest value goes first and the new one lands at index 2
  // again.
  EXPECT_EQ(l.Add(4), 2);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(l.Add(5), 2);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 4, 5}));

  // A limit of zero or less means no limit, stored as the largest 32-bit integer.
  for (int32_t max : {0, -4}) {
    TKLimitNumberList u(max);
    EXPECT_EQ(u.Limit(), 2147483647);
    for (int i = 0; i < 10; i++) EXPECT_EQ(u.Add(i), i);
    EXPECT_EQ(u.Count(), 10);
  }
  TKLimitNumberList d;
  EXPECT_EQ(d.Limit(), 2147483647);
}

TEST(Lists, IntegerStack) {
  TIntegerStack s;
  int32_t v = 42;
  // Popping an empty stack returns false and leaves the caller's variable as it was, so the result
  // has to be tested before the value is used.
  EXPECT_FALSE(s.Pop(v));
  EXPECT_EQ(v, 42);
  EXPECT_EQ(s.Push(1), 0);
  EXPECT_EQ(s.Push(2), 1);
  EXPECT_TRUE(s.Pop(v));
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(s.Pop(v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(s.Pop(v));
  EXPECT_EQ(v, 1);
}

TEST(SmartPointerList, RemoveSwapsWithLastAndPromoteMovesForward) {
  int a, b, c, d;
  TSmartPointerList l;
  for (int* p : {&a, &b, &c}) l.Add(p);
  // The last item fills the gap, giving c, b instead of b, c. Removal therefore does not preserve
  // order, and indexes held by a caller may go stale.
  EXPECT_TRUE(l.Remove(&a));
  EXPECT_EQ(Items(l), (std::vector<void*>{&c, &b}));
  EXPECT_FALSE(l.Remove(&a));
  EXPECT_EQ(l.Count(), 2);
  EXPECT_TRUE(l.Remove(&b));  // the last one
  EXPECT_EQ(Items(l), (std::vector<void*>{&c}));

  TSmartPointerList m;
  for (int* p : {&a, &b, &c, &d}) m.Add(p);
  // Promoting swaps with an item nearer the front: index 3 trades places with index 1, and below,
  // index 1 with index 0. The first index and those outside the list change nothing.
  m.Promote(3);
  EXPECT_EQ(Items(m), (std::vector<void*>{&a, &d, &c, &b}));
  for (int32_t i : {0, 4, -1}) {
    m.Promote(i);
    EXPECT_EQ(Items(m), (std::vector<void*>{&a, &d, &c, &b})) << i;
  }
  m.Promote(1);
  EXPECT_EQ(Items(m), (std::vector<void*>{&d, &a, &c, &b}));
  EXPECT_EQ(m.Get(4), nullptr);
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Capacity(), 0);
}
