/*
 * A draw seg is filed into every range it touches, so a range that contains a thing's columns
 * lists all the filed draw segs that can overlap them. R_BuildDrawSegBuckets needs the frame's
 * viewwidth, centerx and draw-seg table, and must run before the lookups. The lists hold the
 * table's own pointers.
 */
#include "renderer/segloops/r_drawsegbuckets.h"

#include "renderer/r_stages.h"
#include "renderer/r_things.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"

drawsegbucket_t drawsegquarters[4];
drawsegbucket_t drawsegeighths[8];
drawsegbucket_t drawsegwindows[32];
drawsegbucket_t leftdrawsegs, rightdrawsegs;
int32_t quarterwidth = 0, eighthwidth = -1, windowwidth = -1;

namespace {

// Buckets of equal width side by side, the last one reaching viewwidth.
template <int32_t N>
void SplitRanges(drawsegbucket_t (&b)[N], int32_t width) {
  for (int32_t i = 0; i < N; i++) {
    b[i].count = 0;
    b[i].first = i * width;
    // The last bucket takes the columns the division leaves over: a viewwidth of 1283 gives
    // quarters of 320, the last one from 960 to 1283.
    b[i].last = i == N - 1 ? viewwidth : (i + 1) * width - 1;
  }
}

void Append(drawsegbucket_t& b, drawseg_t* ds) { b.list[b.count++] = ds; }

template <int32_t N>
void File(drawsegbucket_t (&b)[N], drawseg_t* ds) {
  for (drawsegbucket_t& k : b)
    if (ds->x1 <= k.last && ds->x2 >= k.first) Append(k, ds);
}

template <int32_t N>
const drawsegbucket_t* Containing(const drawsegbucket_t (&b)[N], int32_t x1, int32_t x2) {
  for (const drawsegbucket_t& k : b)
    if (k.first <= x1 && k.last >= x2) return &k;
  return nullptr;
}

}  // namespace

void R_BuildDrawSegBuckets() {
  leftdrawsegs.count = rightdrawsegs.count = 0;
  quarterwidth = viewwidth / 4;
  SplitRanges(drawsegquarters, quarterwidth);
  if (ds_p > 2048) {
    eighthwidth = viewwidth / 8;
    windowwidth = viewwidth / 16;
    SplitRanges(drawsegeighths, eighthwidth);
    // Windows start half a width apart, so a narrow thing across one window's edge fits the next:
    // at viewwidth 1280, columns 70..90 miss window 0 (0..80) but fit window 1 (40..120).
    for (int32_t i = 0; i < 32; i++) {
      drawsegwindows[i].count = 0;
      drawsegwindows[i].first = i * (windowwidth / 2);
      drawsegwindows[i].last = i == 31 ? viewwidth : drawsegwindows[i].first + windowwidth;
    }
  } else {
    // No span is below 0, so -1 keeps both filing and lookup off the lists left from an earlier
    // frame.
    eighthwidth = windowwidth = -1;
  }
  for (int32_t i = 0; i < ds_p; i++) R_AddDrawSegToBuckets(drawsegs[i]);
}

void R_AddDrawSegToBuckets(drawseg_t* ds) {
  ds->skip = ds->silhouette == 0 && !ds->maskedtexturecol && !ds->maskedtexturecol3d;
  if (ds->skip) return;
  if (ds->x2 >= centerx) Append(rightdrawsegs, ds);
  if (ds->x1 <= centerx) Append(leftdrawsegs, ds);
  File(drawsegquarters, ds);
  if (eighthwidth > 0) File(drawsegeighths, ds);
  if (windowwidth > 0) File(drawsegwindows, ds);
}

void R_GetDrawSegBucket(int32_t x1, int32_t x2, drawseg_t* const*& list, int32_t& count) {
  if (x1 > x2) {
    const int32_t t = x1;
    x1 = x2;
    x2 = t;
  }
  const int32_t span = x2 - x1;
  const drawsegbucket_t* b = nullptr;
  if (span <= windowwidth) b = Containing(drawsegwindows, x1, x2);
  if (!b && span <= eighthwidth) b = Containing(drawsegeighths, x1, x2);
  if (!b && span <= quarterwidth) b = Containing(drawsegquarters, x1, x2);
  if (!b && x2 < centerx) b = &leftdrawsegs;
  if (!b && x1 > centerx) b = &rightdrawsegs;
  if (b) {
    list = b->list;
    count = b->count;
  } else {
    // A thing that touches centerx and fits no bucket gets the whole table, which still holds the
    // draw segs marked skip.
    list = drawsegs;
    count = ds_p;
  }
}

void R_DrawSegBucketForSprite(const vissprite_t* spr, drawseg_t* const*& list, int32_t& count) {
  R_GetDrawSegBucket(spr->x1, spr->x2, list, count);
}
