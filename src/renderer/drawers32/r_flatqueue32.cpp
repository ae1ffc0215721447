#include "renderer/drawers32/r_flatqueue32.h"

#include <algorithm>
#include <atomic>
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

// One job's share of a range flush: the first and last record not yet
// taken, packed into one word so that the owner taking from the front and a
// thief cutting off the back agree on every record with one
// compare-and-swap: each record is drawn exactly once.
struct flatspanrange32_t {
  std::atomic<uint64_t> word{0};
  flatspanrange32_t* next = nullptr;
};

flatspanrange32_t flatranges[MAXFLATJOBS32];

// The rows of one job of the by-rows flush.
struct flatspanband32_t {
  int32_t start, end;
};
flatspanband32_t flatbands[MAXFLATJOBS32];

constexpr uint64_t Pack(int32_t start, int32_t end) { return (uint64_t(uint32_t(start)) << 32) | uint32_t(end); }
constexpr int32_t StartOf(uint64_t w) { return int32_t(uint32_t(w >> 32)); }
constexpr int32_t EndOf(uint64_t w) { return int32_t(uint32_t(w)); }

inline void DrawRecord(int32_t i) {
  const flatspanitem32_t* item = &flatspans32[i];
  item->drawer(item);
}

// Takes records from the front of its own range; the jobs on pool threads
// then walk the ring of the other ranges and cut off the back half of any
// that has 7 or more records left, pass over those with 3 to 6, and stop at
// the first with 2 or fewer (at the latest at their own, finished range).
int FlatSpanWorker(void* parm) {
  flatspanrange32_t* r = static_cast<flatspanrange32_t*>(parm);
  uint64_t w = r->word.load(std::memory_order_acquire);
  while (StartOf(w) <= EndOf(w)) {
    // A failed exchange leaves the range's new value in w.
    if (!r->word.compare_exchange_weak(w, Pack(StartOf(w) + 1, EndOf(w)), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
      continue;
    DrawRecord(StartOf(w));
    w = r->word.load(std::memory_order_acquire);
  }
  if (r == &flatranges[0]) return 0;
  r = r->next;
  for (;;) {
    w = r->word.load(std::memory_order_acquire);
    const int32_t s = StartOf(w), e = EndOf(w);
    const int32_t h = (e - s) / 2;
    if (h <= 0) return 0;
    if (h <= 2) {
      r = r->next;
      continue;
    }
    // Another job moved the range meanwhile: look at it again.
    if (!r->word.compare_exchange_strong(w, Pack(s, e - h), std::memory_order_acq_rel, std::memory_order_acquire))
      continue;
    for (int32_t i = e - h + 1; i <= e; i++) DrawRecord(i);
    r = r->next;
  }
}

int FlatSpanRowWorker(void* parm) {
  const flatspanband32_t band = *static_cast<const flatspanband32_t*>(parm);
  const int32_t count = numflatspans32;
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

int32_t R_FlatJobCount32() { return std::clamp(I_GetNumCPUs(), 2, MAXFLATJOBS32); }

void R_SplitFlatShares32(int32_t total, int32_t jobs, int32_t* starts) {
  const float f = float(double(total) / double(jobs));
  starts[0] = 0;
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
    MemRealloc(flatspans32, maxflatspans32 * size, (maxflatspans32 + FLATSPANGROWTH32) * size);
    maxflatspans32 += FLATSPANGROWTH32;
  }
  flatspanitem32_t& item = flatspans32[numflatspans32++];
  item = R_SpanStateItem32();
  item.drawer = queuedspanfunc;
}

void R_FlushFlatSpans32() {
  for (int32_t i = 0; i < numflatspans32; i++) DrawRecord(i);
  numflatspans32 = 0;
}

void R_RenderMultiThreadFlats32() {
  const int32_t count = numflatspans32;
  if (count == 0) return;
  const int32_t n = R_FlatJobCount32();
  if (n > count) {
    flatranges[0].word.store(Pack(0, count - 1), std::memory_order_relaxed);
    flatranges[0].next = &flatranges[0];
    FlatSpanWorker(&flatranges[0]);
    numflatspans32 = 0;
    return;
  }
  int32_t starts[MAXFLATJOBS32];
  R_SplitFlatShares32(count, n, starts);
  void* parms[MAXFLATJOBS32];
  for (int32_t i = 0; i < n; i++) {
    const int32_t end = i + 1 < n ? starts[i + 1] - 1 : count - 1;
    flatranges[i].word.store(Pack(starts[i], end), std::memory_order_relaxed);
    flatranges[i].next = &flatranges[(i + 1) % n];
    parms[i] = &flatranges[i];
  }
  RunJobs(FlatSpanWorker, parms, n);
  numflatspans32 = 0;
}

void R_RenderMultiThreadFlatsByRows32() {
  if (numflatspans32 == 0) return;
  const int32_t n = R_FlatJobCount32();
  const int32_t rows = viewheight;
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
