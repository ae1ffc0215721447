#include "Base/mt_utils.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_memory.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/i_waitcount.h"

namespace {

struct mt_task_t {
  std::atomic<int32_t> id{-1};
  std::atomic<mt_taskproc_t> proc{nullptr};
};

std::unique_ptr<TKThread> execute_threads[MAXEXECUTETHREADS];
std::unique_ptr<TKThread> fill_threads[MAXFILLTHREADS];
std::unique_ptr<TKThread> task_threads[MAXTASKS];
int32_t num_fill_threads = 0;
mt_task_t tasks[MAXTASKS];

std::atomic<bool> pool_active{false};
std::atomic<bool> busy{false};

// The state of the last MT_Share call, which threads that woke up late
// still read after it returned; its threads not yet waited for.
struct sharecall_t {
  std::atomic<int32_t> next{0}, done{0};
  // The helpers claimed for waking so far: helper k is woken by the caller
  // or by a helper below k, never by one above it.
  std::atomic<int32_t> woken{0};
  std::atomic<bool> waiting{false};
  int32_t count = 0, chunk = 1, helpers = 0;
  mt_rangefunc_t func = nullptr;
  void* data = nullptr;
};
sharecall_t sharecall;
TKThread* shareleft[MAXEXECUTETHREADS];
int32_t numshareleft = 0;

// In the order of the helpers: whichever thread woke helper k had finished
// its job (and with it every wake-up it made) by the time the helpers
// below k were waited for, so a helper that was never woken is found idle.
void CollectShareThreads() {
  for (int32_t i = 0; i < numshareleft; i++) shareleft[i]->Wait();
  numshareleft = 0;
}

int32_t RunShare(void* parm);

// Wakes the call's next helper while there are items left to take. Waking
// a parked thread is a system call that costs the waker several
// microseconds (tens under some hypervisors), so the caller wakes one
// helper and every helper wakes two more: the pool is awake after a few
// steps, and the caller goes on with its own share at once instead of
// paying for every helper.
void WakeNextHelper(sharecall_t* c) {
  if (c->next.load(std::memory_order_acquire) >= c->count) return;
  const int32_t k = c->woken.fetch_add(1, std::memory_order_acq_rel);
  if (k < c->helpers) execute_threads[k]->ActivateJob(RunShare, c);
}

// Takes chunks of the shared items until none are left.
void TakeShares(sharecall_t* c) {
  for (;;) {
    const int32_t first = c->next.fetch_add(c->chunk, std::memory_order_acq_rel);
    if (first >= c->count) return;
    const int32_t end = std::min(first + c->chunk, c->count);
    c->func(c->data, first, end);
    c->done.fetch_add(end - first, std::memory_order_seq_cst);
    if (c->waiting.load(std::memory_order_seq_cst)) c->done.notify_all();
  }
}

// A helper's job.
int32_t RunShare(void* parm) {
  sharecall_t* c = static_cast<sharecall_t*>(parm);
  WakeNextHelper(c);
  WakeNextHelper(c);
  TakeShares(c);
  return 0;
}

// Sets the busy flag for the time of one MT_Execute / MT_Iterate call and
// waits for the threads the call started, also when a job leaves by an
// exception (the fatal-error hook of the tests throws).
class TPoolCall {
 public:
  explicit TPoolCall(const char* recursion_error) {
    if (busy.exchange(true, std::memory_order_acq_rel)) I_Error(recursion_error);
    CollectShareThreads();
  }
  ~TPoolCall() {
    for (int32_t i = 0; i < fcount; i++) fstarted[i]->Wait();
    busy.store(false, std::memory_order_release);
  }
  TPoolCall(const TPoolCall&) = delete;
  TPoolCall& operator=(const TPoolCall&) = delete;

  void Start(TKThread* thread, threadfunc_t func, void* parm) {
    thread->ActivateJob(func, parm);
    fstarted[fcount++] = thread;
  }

 private:
  TKThread* fstarted[MAXEXECUTETHREADS];
  int32_t fcount = 0;
};

const char kExecuteRecursion[] = "MT_Execute(): Invalid recoursive call.\r\n";
const char kIterateRecursion[] = "MT_Iterate(): Invalid recoursive call.\r\n";
const char kShareRecursion[] = "MT_Share(): Invalid recursive call.\r\n";

// Before MT_Init and after MT_ShutDown there are no pool threads: the jobs
// then run one after another on the caller.
void RunJobsOnCaller(const mt_job_t* jobs, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (jobs[i].func) jobs[i].func(jobs[i].parm);
}

void ExecuteSkippingNulls(const mt_job_t* jobs, int32_t count) {
  if (!pool_active.load(std::memory_order_acquire)) {
    if (!jobs[0].func) I_Warning("MT_Execute(): Called with null application thread function.\r\n");
    RunJobsOnCaller(jobs, count);
    return;
  }
  TPoolCall call(kExecuteRecursion);
  int32_t next = 0;
  for (int32_t i = 1; i < count; i++)
    if (jobs[i].func) call.Start(execute_threads[next++].get(), jobs[i].func, jobs[i].parm);
  if (jobs[0].func)
    jobs[0].func(jobs[0].parm);
  else
    I_Warning("MT_Execute(): Called with null application thread function.\r\n");
}

// The parallel memory routines share this frame: op(part start, part
// length) for each part, the last one on the caller.
struct mt_memjob_t {
  void (*op)(mt_memjob_t* job);
  uint8_t* dest;
  const uint8_t* src;
  int32_t count;  // in units of the routine
  uint32_t value;
};

int32_t RunMemJob(void* parm) {
  mt_memjob_t* job = static_cast<mt_memjob_t*>(parm);
  job->op(job);
  return 0;
}

void MemZeroOp(mt_memjob_t* j) { MemZero(j->dest, j->count); }
void MemSetOp(mt_memjob_t* j) { MemSet(j->dest, uint8_t(j->value), j->count); }
void MemSetLongOp(mt_memjob_t* j) { MemSetLong(j->dest, j->value, j->count); }
void MemMoveOp(mt_memjob_t* j) { MemMove(j->dest, j->src, j->count); }

// Cuts `size` units (of `unit` bytes) into parts and runs them.
void ParallelMem(void (*op)(mt_memjob_t*), void* dest, const void* src, int32_t size,
                 int32_t unit, uint32_t value, int32_t parts) {
  const mt_split_t split = MT_MemSplit(size, parts);
  mt_memjob_t jobs[MAXFILLTHREADS];
  uint8_t* d = static_cast<uint8_t*>(dest);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const int32_t last = split.parts - 1;
  for (int32_t i = 0; i < split.parts; i++) {
    const int64_t offset = int64_t(i) * split.chunk * unit;
    jobs[i] = {op, d + offset, s ? s + offset : nullptr,
               i == last ? size - last * split.chunk : split.chunk, value};
  }
  for (int32_t i = 0; i < last; i++) fill_threads[i]->ActivateJob(RunMemJob, &jobs[i]);
  RunMemJob(&jobs[last]);
  for (int32_t i = 0; i < last; i++) fill_threads[i]->Wait();
}

int32_t RunTask(void* parm) {
  mt_task_t* task = static_cast<mt_task_t*>(parm);
  const mt_taskproc_t proc = task->proc.load(std::memory_order_acquire);
  if (proc) proc();
  task->id.store(-1, std::memory_order_release);
  task->proc.store(nullptr, std::memory_order_release);
  return 0;
}

}  // namespace

void MT_Init() {
  if (pool_active.load(std::memory_order_acquire)) return;
  num_fill_threads = std::clamp(I_GetNumCPUs(), 2, MAXFILLTHREADS);
  // The objects are cheap: a platform thread is only made for a thread
  // object that gets a job.
  for (int32_t i = 0; i < num_fill_threads; i++) fill_threads[i] = std::make_unique<TKThread>();
  for (auto& t : execute_threads) t = std::make_unique<TKThread>();
  // Task threads are made at once: a frame starts its tasks in whichever
  // slots are free, and the first use of a slot may come in the middle of
  // play.
  for (int32_t i = 0; i < MAXTASKS; i++) {
    task_threads[i] = std::make_unique<TKThread>(RunTask);
    task_threads[i]->Start();
    tasks[i].id.store(-1);
    tasks[i].proc.store(nullptr);
  }
  pool_active.store(true, std::memory_order_release);
}

void MT_ShutDown() {
  if (!pool_active.load(std::memory_order_acquire)) return;
  CollectShareThreads();
  pool_active.store(false, std::memory_order_release);
  for (auto& t : task_threads) t.reset();
  for (auto& t : execute_threads) t.reset();
  for (auto& t : fill_threads) t.reset();
  num_fill_threads = 0;
}

bool MT_PoolActive() { return pool_active.load(std::memory_order_acquire); }
int32_t MT_NumFillThreads() { return num_fill_threads; }

TKThread* MT_ExecuteThread(int32_t i) {
  return i >= 0 && i < MAXEXECUTETHREADS ? execute_threads[i].get() : nullptr;
}

TKThread* MT_FillThread(int32_t i) {
  return i >= 0 && i < num_fill_threads ? fill_threads[i].get() : nullptr;
}

TKThread* MT_TaskThread(int32_t i) { return i >= 0 && i < MAXTASKS ? task_threads[i].get() : nullptr; }

void MT_Execute(threadfunc_t func1, void* parm1, threadfunc_t func2, void* parm2,
                threadfunc_t func3, void* parm3, threadfunc_t func4, void* parm4,
                threadfunc_t func5, void* parm5, threadfunc_t func6, void* parm6,
                threadfunc_t func7, void* parm7, threadfunc_t func8, void* parm8,
                threadfunc_t func9, void* parm9, threadfunc_t func10, void* parm10,
                threadfunc_t func11, void* parm11, threadfunc_t func12, void* parm12,
                threadfunc_t func13, void* parm13, threadfunc_t func14, void* parm14,
                threadfunc_t func15, void* parm15, threadfunc_t func16, void* parm16,
                threadfunc_t func17, void* parm17) {
  const mt_job_t jobs[17] = {
      {func1, parm1},   {func2, parm2},   {func3, parm3},   {func4, parm4},   {func5, parm5},
      {func6, parm6},   {func7, parm7},   {func8, parm8},   {func9, parm9},   {func10, parm10},
      {func11, parm11}, {func12, parm12}, {func13, parm13}, {func14, parm14}, {func15, parm15},
      {func16, parm16}, {func17, parm17}};
  ExecuteSkippingNulls(jobs, 17);
}

void MT_ExecuteJobs(const mt_job_t* jobs, int32_t count) {
  count = std::clamp(count, 1, MAXEXECUTETHREADS + 1);
  if (!pool_active.load(std::memory_order_acquire)) {
    for (int32_t i = 0; i < count; i++)
      if (!jobs[i].func) I_Error("TKThread.Activate(): Null function pointer");
    RunJobsOnCaller(jobs, count);
    return;
  }
  TPoolCall call(kExecuteRecursion);
  for (int32_t i = 1; i < count; i++) call.Start(execute_threads[i - 1].get(), jobs[i].func, jobs[i].parm);
  if (!jobs[0].func) I_Error("TKThread.Activate(): Null function pointer");
  jobs[0].func(jobs[0].parm);
}

void MT_Execute(threadfunc_t func, void* parm1, void* parm2, void* parm3, void* parm4) {
  const mt_job_t jobs[4] = {{func, parm1}, {func, parm2}, {func, parm3}, {func, parm4}};
  MT_ExecuteJobs(jobs, 4);
}

void MT_Iterate(threadfunc_t func, void* data, int32_t n) {
  if (n < 1) n = I_GetNumCPUs();
  n = std::clamp(n, 2, MAXITERATESLICES);
  mt_iterator_t slices[MAXITERATESLICES];
  for (int32_t i = 0; i < n; i++) slices[i] = {i, n, data};
  if (!pool_active.load(std::memory_order_acquire)) {
    for (int32_t i = 0; i < n; i++) func(&slices[i]);
    return;
  }
  TPoolCall call(kIterateRecursion);
  for (int32_t i = 0; i < n - 1; i++) call.Start(execute_threads[i].get(), func, &slices[i]);
  func(&slices[n - 1]);
}

void MT_Share(mt_rangefunc_t func, void* data, int32_t count, int32_t chunk, int32_t threads) {
  if (count <= 0) return;
  chunk = std::max(chunk, 1);
  if (threads < 1) threads = I_GetNumCPUs();
  const int32_t chunks = count / chunk + (count % chunk != 0);
  const int32_t helpers = std::min({threads - 1, chunks - 1, MAXEXECUTETHREADS});
  if (helpers < 1 || !pool_active.load(std::memory_order_acquire)) {
    func(data, 0, count);
    return;
  }
  TPoolCall call(kShareRecursion);
  sharecall_t& c = sharecall;
  c.count = count;
  c.chunk = chunk;
  c.helpers = helpers;
  c.func = func;
  c.data = data;
  c.woken.store(0, std::memory_order_relaxed);
  c.done.store(0, std::memory_order_relaxed);
  c.waiting.store(false, std::memory_order_relaxed);
  c.next.store(0, std::memory_order_release);
  // The threads are waited for by the next pool call, or here when the
  // caller's share leaves by an exception.
  struct collect_t {
    bool armed = true;
    ~collect_t() {
      if (armed) CollectShareThreads();
    }
  } collect;
  for (int32_t i = 0; i < helpers; i++) shareleft[numshareleft++] = execute_threads[i].get();
  WakeNextHelper(&c);
  TakeShares(&c);
  I_WaitForCount(c.done, count, c.waiting);
  collect.armed = false;
}

mt_split_t MT_MemSplit(int32_t size, int32_t parts) {
  if (num_fill_threads < 2 || size < 1024 || !pool_active.load(std::memory_order_acquire))
    return {1, size};
  if (parts < 2) parts = std::max(size / 1024, 2);
  parts = std::min(parts, num_fill_threads);
  return {parts, (size / parts) & ~7};
}

void MT_MemZero(void* dest, int32_t size, int32_t parts) {
  ParallelMem(MemZeroOp, dest, nullptr, size, 1, 0, parts);
}

void MT_MemSet(void* dest, uint8_t value, int32_t size, int32_t parts) {
  ParallelMem(MemSetOp, dest, nullptr, size, 1, value, parts);
}

void MT_MemSetLong(void* dest, uint32_t value, int32_t count, int32_t parts) {
  ParallelMem(MemSetLongOp, dest, nullptr, count, 4, value, parts);
}

void MT_MemMove(void* dest, const void* src, int32_t size, int32_t parts) {
  const uintptr_t d = reinterpret_cast<uintptr_t>(dest), s = reinterpret_cast<uintptr_t>(src);
  if (size > 0 && d < s + uintptr_t(size) && s < d + uintptr_t(size)) {
    MemMove(dest, src, size);  // the parts of an overlapping move would race
    return;
  }
  ParallelMem(MemMoveOp, dest, src, size, 1, 0, parts);
}

int32_t MT_AddTask(mt_taskproc_t proc) {
  if (pool_active.load(std::memory_order_acquire)) {
    for (int32_t i = 0; i < MAXTASKS; i++) {
      if (tasks[i].proc.load(std::memory_order_acquire) == nullptr) {
        tasks[i].id.store(i, std::memory_order_relaxed);
        tasks[i].proc.store(proc, std::memory_order_release);
        return i;
      }
    }
  }
  if (proc) proc();
  return -1;
}

void MT_StartTask(int32_t slot) {
  if (slot < 0 || slot >= MAXTASKS || !pool_active.load(std::memory_order_acquire)) return;
  if (tasks[slot].proc.load(std::memory_order_acquire) == nullptr) return;
  // The slot may have been freed by a task whose thread has not yet gone
  // idle: collect that thread before it takes the new job.
  task_threads[slot]->Wait();
  task_threads[slot]->Activate(&tasks[slot]);
}

void MT_WaitTask(int32_t slot) {
  if (slot < 0 || slot >= MAXTASKS || !pool_active.load(std::memory_order_acquire)) return;
  if (tasks[slot].proc.load(std::memory_order_acquire) == nullptr) return;
  task_threads[slot]->Wait();
}

void MT_WaitAllTasks() {
  for (int32_t i = 0; i < MAXTASKS; i++) MT_WaitTask(i);
}
