// The worker pool: MT_Execute runs a handful of different jobs at once,
// MT_Iterate one routine over N slices, the parallel memory routines split a
// large fill or copy, and eight task slots run work beside the frame. The
// caller always runs one job itself and waits for every job it started
// before it returns. Pool entry points are for the main thread; a job that
// calls MT_Execute or MT_Iterate, or a second thread calling them while one
// runs, is a fatal error.
#pragma once

#include <array>
#include <cstdint>

#include "Base/i_threads.h"

constexpr int MAXEXECUTETHREADS = 64;
constexpr int MAXITERATESLICES = MAXEXECUTETHREADS + 1;
constexpr int MAXFILLTHREADS = 256;
constexpr int MAXTASKS = 8;

// What MT_Iterate hands to each slice of a parallel loop.
struct mt_iterator_t {
  int32_t idx;
  int32_t numidxs;
  void* data;
};

// One job of the exact-count MT_Execute form.
struct mt_job_t {
  threadfunc_t func;
  void* parm;
};

// A routine without arguments for the task slots.
using mt_taskproc_t = void (*)();

void MT_Init();
void MT_ShutDown();
// True between MT_Init and MT_ShutDown.
bool MT_PoolActive();
int32_t MT_NumFillThreads();
// The pool's thread objects (null outside the pool or before MT_Init).
TKThread* MT_ExecuteThread(int32_t i);
TKThread* MT_FillThread(int32_t i);
TKThread* MT_TaskThread(int32_t i);

// Up to 17 jobs (routine, parameter). The first runs on the caller (a null
// first routine gives the warning "MT_Execute(): Called with null
// application thread function.\r\n" and the rest still run); every later
// job with a routine goes, in argument order, to the next execute thread;
// null routines are skipped and take no thread.
void MT_Execute(threadfunc_t func1, void* parm1,
                threadfunc_t func2 = nullptr, void* parm2 = nullptr,
                threadfunc_t func3 = nullptr, void* parm3 = nullptr,
                threadfunc_t func4 = nullptr, void* parm4 = nullptr,
                threadfunc_t func5 = nullptr, void* parm5 = nullptr,
                threadfunc_t func6 = nullptr, void* parm6 = nullptr,
                threadfunc_t func7 = nullptr, void* parm7 = nullptr,
                threadfunc_t func8 = nullptr, void* parm8 = nullptr,
                threadfunc_t func9 = nullptr, void* parm9 = nullptr,
                threadfunc_t func10 = nullptr, void* parm10 = nullptr,
                threadfunc_t func11 = nullptr, void* parm11 = nullptr,
                threadfunc_t func12 = nullptr, void* parm12 = nullptr,
                threadfunc_t func13 = nullptr, void* parm13 = nullptr,
                threadfunc_t func14 = nullptr, void* parm14 = nullptr,
                threadfunc_t func15 = nullptr, void* parm15 = nullptr,
                threadfunc_t func16 = nullptr, void* parm16 = nullptr,
                threadfunc_t func17 = nullptr, void* parm17 = nullptr);

// Exactly 4, 6, 8, 12 or 16 jobs, all required: job 1 on the caller, job k
// on execute thread k - 2. A null routine is the fatal error of Activate.
void MT_ExecuteJobs(const mt_job_t* jobs, int32_t count);
template <std::size_t N>
  requires(N == 4 || N == 6 || N == 8 || N == 12 || N == 16)
inline void MT_Execute(const std::array<mt_job_t, N>& jobs) {
  MT_ExecuteJobs(jobs.data(), int32_t(N));
}

// One routine on four parameter blocks: 2, 3 and 4 on execute threads 0, 1
// and 2, block 1 on the caller.
void MT_Execute(threadfunc_t func, void* parm1, void* parm2, void* parm3, void* parm4);

// The routine on N slices: n below 1 means the processor count, then n is
// clamped to 2..65. Execute thread i runs slice i (0 <= i <= n - 2), the
// caller the last one; each gets an mt_iterator_t (i, n, data).
void MT_Iterate(threadfunc_t func, void* data, int32_t n = 0);

// A routine over items 0..count-1 that the caller and up to threads - 1
// execute threads share (threads below 1: the processor count): each takes
// the next `chunk` items from one counter and calls func(data, first, end)
// for items first..end-1, until none are left. The call returns once every
// item is done, not when every thread it started has left: a thread that
// wakes up late finds nothing to take and leaves by itself, and the next
// pool call waits for it first. Counts up to chunk run on the caller alone.
using mt_rangefunc_t = void (*)(void* data, int32_t first, int32_t end);
void MT_Share(mt_rangefunc_t func, void* data, int32_t count, int32_t chunk, int32_t threads = 0);

// Parallel MemZero, MemSet, MemSetLong (count in 32-bit values) and MemMove.
// Small work (below 1024 units), a pool of fewer than 2 fill threads and
// calls outside MT_Init..MT_ShutDown run on the caller alone.
void MT_MemZero(void* dest, int32_t size, int32_t parts = 0);
void MT_MemSet(void* dest, uint8_t value, int32_t size, int32_t parts = 0);
void MT_MemSetLong(void* dest, uint32_t value, int32_t count, int32_t parts = 0);
// Overlapping ranges are moved on the caller alone.
void MT_MemMove(void* dest, const void* src, int32_t size, int32_t parts = 0);

// How a parallel memory call of `size` units is cut: parts - 1 chunks of
// `chunk` units go to fill threads 0..parts-2 in address order, the caller
// does the rest. parts is 1 when the caller does everything.
struct mt_split_t {
  int32_t parts;
  int32_t chunk;
};
mt_split_t MT_MemSplit(int32_t size, int32_t parts);

// Background task slots. MT_AddTask puts the routine in the first free slot
// and returns it; with all eight taken it runs the routine at once and
// returns -1. MT_StartTask starts a slot's routine on the slot's thread;
// MT_WaitTask waits for a slot that still holds a routine. Slots of -1 or
// outside 0..7 do nothing.
int32_t MT_AddTask(mt_taskproc_t proc);
void MT_StartTask(int32_t slot);
void MT_WaitTask(int32_t slot);
void MT_WaitAllTasks();
