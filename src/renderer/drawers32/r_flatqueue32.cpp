/*
 * Collects copies of the span state during a frame and draws them later, each through the drawer
 * stored in its record. R_QueueSpan32 appends, and one of three flushes empties the queue: in
 * order on the calling thread, by runs of records, or by bands of rows. The jobs read the shared
 * array and its count, so nothing may be queued while they run, and the count goes back to 0 only
 * after the job call.
 */
#include "renderer/drawers32/r_flatqueue32.h"

#include <algorithm>
#include <cmath>

#include "Base/d_pelkor_memory.h"
#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_stages.h"
#include "resources/r_2dservices.h"

flatspanitem32_t* flatspans32 = nullptr;
int32_t numflatspans32 = 0;
int32_t maxflatspans32 = 0;

namespace {

// The rows of one job of the by-rows flush.
struct flatspanband32_t {
  int32_t start, end;
};
flatspanband32_t flatbands[MAXFLATJOBS32];

inline void DrawRecord(int32_t i) {
  const flatspanitem32_t* item = &flatspans32[i];
  item->drawer(item);
}

void DrawRecords(void*, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; i++) DrawRecord(i);
}

int FlatSpanRowWorker(void* parm) {
  const flatspanband32_t band = *static_cast<const flatspanband32_t*>(parm);
  const int32_t count = numflatspans32;
  // Each job walks the whole queue but draws only rows inside its band. As bands don't overlap, no
  // record is drawn twice, and spans sharing a row stay in queue order.
  for (int32_t i = 0; i < count; i++)
    if (flatspans32[i].y >= band.start && flatspans32[i].y <= band.end) DrawRecord(i);
  return 0;
}

// Runs job i of n on share i: job 0 on the calling thread.
void RunJobs(threadfunc_t worker, void* const* parms, int32_t n) {
  mt_job_t jobs[MAXFLATJOBS32];
  for (int32_t i = 0; i < n; i++) jobs[i] = {worker, parms[i]};
  MT_ExecuteJobs(jobs, n);
}

}  // namespace

// The upper limit also keeps the fixed arrays of bands, starts and jobs from overflowing.
int32_t R_FlatJobCount32() { return std::clamp(I_GetNumCPUs(), 2, MAXFLATJOBS32); }

void R_SplitFlatShares32(int32_t total, int32_t jobs, int32_t* starts) {
  const float f = float(double(total) / double(jobs));
  starts[0] = 0;
  // With 200 rows and 16 jobs f is 12.5, so the starts run 0, 12, 25, 38: shares differ by a row.
  for (int32_t i = 1; i < jobs; i++) starts[i] = int32_t(std::nearbyint(double(i) * double(f)));
}

void R_InitFlatsCache32() {
  flatspans32 = nullptr;
  numflatspans32 = 0;
  maxflatspans32 = 0;
}

void R_ShutDownFlatsCache32() {
  if (maxflatspans32 > 0) {
    MemFree(flatspans32, maxflatspans32 * int32_t(sizeof(flatspanitem32_t)));
    maxflatspans32 = 0;
  }
}

void R_QueueSpan32() {
  if (ds_x2 - ds_x1 < 0) return;
  if (numflatspans32 >= maxflatspans32) {
    const int32_t size = int32_t(sizeof(flatspanitem32_t));
    // Growing may move the array, so no pointer to a record should be held across a call that
    // queues.
    MemRealloc(flatspans32, maxflatspans32 * size, (maxflatspans32 + FLATSPANGROWTH32) * size);
    maxflatspans32 += FLATSPANGROWTH32;
  }
  flatspanitem32_t& item = flatspans32[numflatspans32++];
  item = R_SpanStateItem32();
  // Must follow the copy above, which overwrites the whole record.
  item.drawer = queuedspanfunc;
}

void R_FlushFlatSpans32() {
  for (int32_t i = 0; i < numflatspans32; i++) DrawRecord(i);
  numflatspans32 = 0;
}

void R_RenderMultiThreadFlats32() {
  const int32_t count = numflatspans32;
  if (count == 0) return;
  // For 8 jobs, 1000 records go out in runs of 31, while 100 records would give 3 and are raised
  // to 8.
  const int32_t n = R_FlatJobCount32();
  // Runs of neighbouring records taken in turn, four a job, so that a job
  // that starts late leaves its share to the others.
  MT_Share(DrawRecords, nullptr, count, std::max(count / (4 * n), 8), n);
  numflatspans32 = 0;
}

void R_RenderMultiThreadFlatsByRows32() {
  if (numflatspans32 == 0) return;
  const int32_t n = R_FlatJobCount32();
  const int32_t rows = viewheight;
  // More jobs than rows would leave some bands empty, so one band covering the whole view is drawn
  // on the calling thread.
  if (n > rows) {
    flatbands[0] = {0, rows - 1};
    FlatSpanRowWorker(&flatbands[0]);
    numflatspans32 = 0;
    return;
  }
  int32_t starts[MAXFLATJOBS32];
  R_SplitFlatShares32(rows, n, starts);
  void* parms[MAXFLATJOBS32];
  for (int32_t i = 0; i < n; i++) {
    flatbands[i] = {starts[i], i + 1 < n ? starts[i + 1] - 1 : rows - 1};
    parms[i] = &flatbands[i];
  }
  RunJobs(FlatSpanRowWorker, parms, n);
  numflatspans32 = 0;
}
