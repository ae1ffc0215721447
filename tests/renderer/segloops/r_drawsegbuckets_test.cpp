/*
 * Checks the lookup that gives, for a range of view columns, a list holding the draw segs that
 * overlap it. The fixture keeps the records in a vector, points the global table at them and
 * builds the buckets; the lookup then returns a half, a quarter, one of the finer lists or the
 * whole table. View has to be called before Segs, because the bucket widths come from the view
 * width. A returned list may hold more than the range needs, but it keeps the order of the table.
 */
#include "renderer/segloops/r_drawsegbuckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"

namespace {

// A frame's draw segs made by hand over a view of the given width.
class DrawSegBucketTest : public testing::Test {
 protected:
  void SetUp() override {
    savedwidth = viewwidth, savedcenter = centerx, savedcount = ds_p;
    for (int32_t i = 0; i < 4; i++) savedtable[i] = drawsegs[i];
  }
  void TearDown() override {
    viewwidth = savedwidth, centerx = savedcenter, ds_p = savedcount;
    for (int32_t i = 0; i < 4; i++) drawsegs[i] = savedtable[i];
  }
  void View(int32_t width) {
    viewwidth = width;
    centerx = width / 2;
  }
  // n draw segs, draw seg i over columns cover(i); all clip (silhouette 3)
  // unless told otherwise.
  template <typename F>
  void Segs(int32_t n, F cover) {
    // The vector gets its full size before any address is taken, so the pointers in the table stay
    // valid until the next call of Segs.
    records.assign(size_t(n), drawseg_t{});
    for (int32_t i = 0; i < n; i++) {
      records[size_t(i)].silhouette = 3;
      cover(i, records[size_t(i)]);
      drawsegs[i] = &records[size_t(i)];
    }
    // The count has to be set before the build, which sorts the first ds_p entries of the table.
    ds_p = n;
    R_BuildDrawSegBuckets();
  }
  static std::vector<drawseg_t*> Bucket(int32_t x1, int32_t x2) {
    drawseg_t* const* list;
    int32_t count;
    R_GetDrawSegBucket(x1, x2, list, count);
    return std::vector<drawseg_t*>(list, list + count);
  }
  std::vector<drawseg_t> records;
  int32_t savedwidth = 0, savedcenter = 0, savedcount = 0;
  drawseg_t* savedtable[4] = {};
};

TEST_F(DrawSegBucketTest, DrawSegsThatClipNothingAreSkipped) {
  View(320);
  int16_t cols[320];
  Segs(4, [&](int32_t i, drawseg_t& ds) {
    ds.x1 = 0, ds.x2 = 319;
    // One reason to keep a draw seg is enough: a silhouette for number 1, a masked column table
    // for 2 and 3. Number 0 has none and is skipped.
    ds.silhouette = i == 1 ? 2 : 0;
    if (i == 2) ds.maskedtexturecol = cols;
    if (i == 3) ds.maskedtexturecol3d = cols;
  });
  EXPECT_TRUE(records[0].skip);
  for (int32_t i = 1; i < 4; i++) EXPECT_FALSE(records[size_t(i)].skip) << i;
  // Still in the table, in no bucket.
  const std::vector<drawseg_t*> left = Bucket(0, 10);
  EXPECT_EQ(left, (std::vector<drawseg_t*>{&records[1], &records[2], &records[3]}));
}

TEST_F(DrawSegBucketTest, FinerBucketsPast2048DrawSegs) {
  View(640);
  for (int32_t n : {2048, 2049}) {
    Segs(n, [](int32_t, drawseg_t& ds) { ds.x1 = 30, ds.x2 = 40; });
    // The finer lists exist only above 2048 draw segs; -1 marks them as not built. For 640 columns
    // a quarter is 160, an eighth 80 and a window 40.
    EXPECT_EQ(eighthwidth, n > 2048 ? 80 : -1) << n;
    EXPECT_EQ(windowwidth, n > 2048 ? 40 : -1) << n;
    EXPECT_EQ(quarterwidth, 160);
  }
  // Windows of 40 every 20 columns: 35..50 lies in window 1 (20..60).
  drawseg_t* const* list;
  int32_t count;
  // The ends are given in reverse on purpose: the lookup has to accept them in either order.
  R_GetDrawSegBucket(50, 35, list, count);
  EXPECT_EQ(list, drawsegwindows[1].list);
  EXPECT_EQ(drawsegwindows[1].first, 20);
  EXPECT_EQ(drawsegwindows[1].last, 60);
  EXPECT_EQ(count, 2049);
  // The last window, eighth and quarter reach one past the last column.
  EXPECT_EQ(drawsegwindows[31].last, 640);
  EXPECT_EQ(drawsegeighths[7].last, 640);
  EXPECT_EQ(drawsegquarters[3].last, 640);
}

TEST_F(DrawSegBucketTest, WideRangesTakeAHalfOrTheWholeTable) {
  View(320);
  Segs(3, [](int32_t i, drawseg_t& ds) {
    const int32_t ranges[3][2] = {{0, 319}, {0, 100}, {200, 319}};
    ds.x1 = ranges[i][0], ds.x2 = ranges[i][1];
  });
  // A full-width draw seg is in every list.
  for (const drawsegbucket_t& q : drawsegquarters) EXPECT_EQ(q.list[0], &records[0]);
  EXPECT_EQ(leftdrawsegs.list[0], &records[0]);
  EXPECT_EQ(rightdrawsegs.list[0], &records[0]);
  const struct {
    int32_t x1, x2;
    const drawseg_t* const* want;
  } cases[] = {{0, 150, leftdrawsegs.list}, {170, 319, rightdrawsegs.list}, {10, 300, drawsegs},
               {70, 20, drawsegquarters[0].list}, {240, 319, drawsegquarters[3].list}};
  for (const auto& c : cases) {
    drawseg_t* const* list;
    int32_t count;
    R_GetDrawSegBucket(c.x1, c.x2, list, count);
    // Comparing the list pointers shows which bucket was chosen, where equal contents would not.
    EXPECT_EQ(list, c.want) << c.x1 << ".." << c.x2;
  }
}

TEST_F(DrawSegBucketTest, EveryBucketHoldsEveryOverlappingDrawSegInTableOrder) {
  // A fixed seed repeats the same cases on each run.
  std::mt19937 rng(11);
  const auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  int16_t cols[1];
  for (int32_t width : {320, 640, 1920})
    for (int32_t n : {40, 3000}) {
      View(width);
      Segs(n, [&](int32_t, drawseg_t& ds) {
        ds.x1 = pick(0, width - 1);
        // About half of the draw segs are at most 31 columns wide and the others can reach across
        // the view, so both narrow buckets and wide overlaps occur.
        ds.x2 = std::min(width - 1, ds.x1 + pick(0, pick(0, 1) ? 30 : width));
        ds.silhouette = pick(0, 3);
        ds.maskedtexturecol = pick(0, 3) == 0 ? cols : nullptr;
      });
      for (int32_t trial = 0; trial < 300; trial++) {
        const int32_t x1 = pick(0, width - 1), x2 = std::min(width - 1, x1 + pick(0, pick(0, 1) ? 25 : width));
        const std::vector<drawseg_t*> got = Bucket(x1, x2);
        // The expected list comes from a plain scan of the records in table order, so the
        // comparison catches a wrong order as well as a missing draw seg.
        std::vector<drawseg_t*> want;
        for (int32_t i = 0; i < n; i++)
          if (!records[size_t(i)].skip && records[size_t(i)].x1 <= x2 && records[size_t(i)].x2 >= x1)
            want.push_back(&records[size_t(i)]);
        // got, without the draw segs that do not overlap, is want.
        std::vector<drawseg_t*> overlapping;
        // Buckets are wider than the range asked for, so extra entries are allowed and filtered
        // out before the comparison.
        for (drawseg_t* ds : got)
          if (!ds->skip && ds->x1 <= x2 && ds->x2 >= x1) overlapping.push_back(ds);
        ASSERT_EQ(overlapping, want) << width << " " << n << " " << x1 << ".." << x2;
      }
    }
}

}  // namespace
