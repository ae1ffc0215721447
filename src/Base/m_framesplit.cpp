// The frame split and the counting allocator of a benchmark build (see
// m_framesplit.h). Nothing here is compiled without ZORV_FRAMESPLIT.
#include "Base/m_framesplit.h"

#ifdef ZORV_FRAMESPLIT

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// glibc's own allocator, under the names it exports for programs that wrap it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

// The first four seconds of a demo are not counted: the level's first
// frames load and cache, and a player turning in place at full speed has
// seen every direction once by then (the caches of walls and flats then
// hold what the view shows).
constexpr int32_t WARMUPTICS = 140;

const char* const stagenames[NUMFRAMESTAGES] = {"main loop", "game tic", "view set-up", "BSP walk", "walls",
                                                "planes",    "masked",   "2D layer",    "frame finish", "present"};

struct counters_t {
  int64_t ns[NUMFRAMESTAGES];
  int64_t allocs[NUMFRAMESTAGES];
  int64_t frames, tics;
};

counters_t counts;
std::atomic<int64_t> otherallocs{0};
int32_t sincerestart = -1;  // tics since FS_Restart; -1: not counting
framestage_t current = fs_other;
int64_t lastns = 0;
bool started = false;
std::thread::id mainthread;
thread_local bool onmain = false;
thread_local bool checked = false;

int64_t NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool OnMainThread() {
  if (!checked) {
    checked = true;
    onmain = started && std::this_thread::get_id() == mainthread;
  }
  return onmain;
}

void CountAllocation() {
  if (sincerestart < WARMUPTICS) return;
  if (started && OnMainThread())
    counts.allocs[current]++;
  else
    otherallocs.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

framestage_t FS_Enter(framestage_t stage) {
  if (!started || !OnMainThread()) return stage;
  const int64_t now = NowNs();
  counts.ns[current] += now - lastns;
  lastns = now;
  const framestage_t left = current;
  current = stage;
  return left;
}

void FS_CountFrame() {
  if (started) counts.frames++;
}

void FS_CountTic() {
  if (sincerestart < 0) return;
  if (++sincerestart == WARMUPTICS) {
    counts = counters_t();
    otherallocs = 0;
    lastns = NowNs();
  }
  counts.tics++;
}

void FS_Restart() {
  mainthread = std::this_thread::get_id();
  checked = false;
  started = true;
  sincerestart = 0;
  counts = counters_t();
  current = fs_other;
  lastns = NowNs();
}

void FS_Report() {
  if (!started) return;
  FS_Enter(current);
  int64_t total = 0, allocs = 0;
  for (int i = 0; i < NUMFRAMESTAGES; i++) {
    total += counts.ns[i];
    allocs += counts.allocs[i];
  }
  const double frames = counts.frames > 0 ? double(counts.frames) : 1.0;
  std::printf("Frame split: %lld frames, %lld tics after %d warm-up tics, %.3f ms a frame\r\n",
              static_cast<long long>(counts.frames), static_cast<long long>(counts.tics), WARMUPTICS,
              double(total) / frames / 1e6);
  // The count beside the rate: a rare allocation rounds to 0.000 a frame.
  std::printf("  %-13s %9s %7s %12s %7s\r\n", "stage", "ms/frame", "share", "allocs/frame", "allocs");
  for (int i = 0; i < NUMFRAMESTAGES; i++)
    std::printf("  %-13s %9.4f %6.1f%% %12.3f %7lld\r\n", stagenames[i], double(counts.ns[i]) / frames / 1e6,
                total > 0 ? 100.0 * double(counts.ns[i]) / double(total) : 0.0, double(counts.allocs[i]) / frames,
                static_cast<long long>(counts.allocs[i]));
  const double tics = counts.tics > 0 ? double(counts.tics) : 1.0;
  std::printf("Heap allocations: %.3f a frame, %.3f a tic on the main thread (%lld), %lld on other threads\r\n",
              double(allocs) / frames, double(allocs) / tics, static_cast<long long>(allocs),
              static_cast<long long>(otherallocs.load()));
  std::fflush(stdout);
}

// --- the counting allocator ---------------------------------------------------

extern "C" {

void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  CountAllocation();
  return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation();
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

#endif  // ZORV_FRAMESPLIT
