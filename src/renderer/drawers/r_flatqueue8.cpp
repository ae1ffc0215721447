#include "renderer/drawers/r_flatqueue8.h"

#include <algorithm>

#include "Base/d_pelkor_memory.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "renderer/drawers/r_workrange.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"

namespace {

constexpr int32_t MAXFLATJOBS = 16;
constexpr int32_t FLATSPANGROWTH = 64;

flatspanitem8_t* flatspans8 = nullptr;
int32_t numflatspans8 = 0, maxflatspans8 = 0;
workrange_t flatranges8[MAXFLATJOBS];

void DrawSpan(int32_t i) {
  const flatspanitem8_t& s = flatspans8[i];
  if (s.drawer) s.drawer(&s);
}

// Job 0 runs its own range on the calling thread and never steals; the
// others steal once their own range is done.
int32_t FlatWorker(void* parm, int32_t jobs) {
  workrange_t* node = static_cast<workrange_t*>(parm);
  R_WorkOwnRange(node, DrawSpan);
  if (node != &flatranges8[0]) R_WorkStealRanges(node, jobs, DrawSpan);
  return 0;
}

int32_t flatjobs = 1;
int32_t Worker(void* parm) { return FlatWorker(parm, flatjobs); }

int32_t BandWorker(void* parm) {
  const uint64_t span = static_cast<workrange_t*>(parm)->span.load(std::memory_order_acquire);
  const int32_t first = R_WorkRangeStart(span), last = R_WorkRangeEnd(span);
  for (int32_t i = 0; i < numflatspans8; i++)
    if (flatspans8[i].y >= first && flatspans8[i].y <= last) DrawSpan(i);
  return 0;
}

// Runs job on nodes 0..jobs-1: one on the caller alone, else on the pool
// (node 0 on the caller).
void RunJobs(threadfunc_t job, int32_t jobs) {
  if (jobs == 1) {
    job(&flatranges8[0]);
    return;
  }
  mt_job_t list[MAXFLATJOBS];
  for (int32_t i = 0; i < jobs; i++) list[i] = {job, &flatranges8[i]};
  MT_ExecuteJobs(list, jobs);
}

// Splits 0..count-1 over the job count, or gives it all to one job when
// there are more jobs than units.
int32_t Split(int32_t count) {
  int32_t jobs = R_FlatJobCount8();
  if (jobs > count) jobs = 1;
  R_SplitWorkRanges(flatranges8, jobs, count);
  return jobs;
}

}  // namespace

int32_t R_FlatJobCount8() { return std::clamp(I_GetNumCPUs(), 2, MAXFLATJOBS); }

void R_InitFlatsCache8() {
  flatspans8 = nullptr;
  numflatspans8 = maxflatspans8 = 0;
}

void R_ShutDownFlatsCache8() {
  if (maxflatspans8 > 0) MemFree(flatspans8, maxflatspans8 * int32_t(sizeof(flatspanitem8_t)));
  numflatspans8 = maxflatspans8 = 0;
}

void R_StoreSpan8() {
  if (ds_x2 < ds_x1) return;
  // Turned off since the drawer set was made: the serial frame draws no
  // queue, so the span is drawn at once.
  if (!usemultithread) {
    const flatspanitem8_t span = R_CurrentFlatSpan8();
    if (span.drawer) span.drawer(&span);
    return;
  }
  if (numflatspans8 == maxflatspans8) {
    const int32_t size = int32_t(sizeof(flatspanitem8_t));
    MemRealloc(flatspans8, maxflatspans8 * size, (maxflatspans8 + FLATSPANGROWTH) * size);
    maxflatspans8 += FLATSPANGROWTH;
  }
  flatspans8[numflatspans8++] = R_CurrentFlatSpan8();
}

void R_RenderMultiThreadFlats8() {
  if (numflatspans8 == 0) return;
  flatjobs = Split(numflatspans8);
  RunJobs(Worker, flatjobs);
  numflatspans8 = 0;
}

void R_RenderMultiThreadFlatsByRows8() {
  if (numflatspans8 == 0) return;
  RunJobs(BandWorker, Split(viewheight));
  numflatspans8 = 0;
}

int32_t R_FlatWorker8(void* range) { return Worker(range); }
int32_t R_FlatRowBandWorker8(void* range) { return BandWorker(range); }
int32_t R_NumFlatSpans8() { return numflatspans8; }
int32_t R_FlatSpanCapacity8() { return maxflatspans8; }
const flatspanitem8_t* R_FlatSpans8() { return flatspans8; }
