// The frame split and the counting allocator of a benchmark build (see
// m_framesplit.h). Nothing here is compiled without ZORV_FRAMESPLIT.
#include "Base/m_framesplit.h"

#include "Base/m_coderanges.h"

#ifdef ZORV_FRAMESPLIT

#include <execinfo.h>
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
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

const char* stagenames[NUMFRAMESTAGES] = {"main loop", "game tic", "view set-up",  "BSP walk", "walls",
                                          "planes",    "masked",   "2D layer",     "frame finish", "present",
                                          "sky",       "lights",   "2D upload"};
// The stages entered in this run: the report leaves out the others.
bool entered[NUMFRAMESTAGES];

struct counters_t {
  int64_t ns[NUMFRAMESTAGES];
  int64_t allocs[NUMFRAMESTAGES];
  // Allocations the libraries make on their own (the GL driver, the X
  // client) while the stage calls them.
  int64_t liballocs[NUMFRAMESTAGES];
  int64_t frames, tics;
};

counters_t counts;
std::atomic<int64_t> otherallocs{0}, otherliballocs{0};

// The code of the program itself and of the C++ library, whose string and
// container code runs for the program and for the libraries alike: an
// allocation is the program's when the first caller outside the C++
// library's code is the program's own code, else a library's own.
thread_local bool walking = false;

bool OwnCaller(const void* caller) {
  // Before the ranges are known everything counts as the program's.
  if (!CR_Known()) return true;
  if (!CR_CxxLibraryCode(caller)) return CR_OwnCode(caller);
  // Called through the C++ library: the first caller outside it decides.
  // The stack walk may allocate on its first use; that allocation is the
  // walk's and counts as the program's.
  if (walking) return true;
  walking = true;
  void* frames[32];
  const int n = backtrace(frames, 32);
  walking = false;
  // The counting allocator's own frames (not exported) up to the exported
  // allocation routine, then the C++ library's, then the caller.
  int i = 0;
  while (i < n && !CR_CxxLibraryCode(frames[i])) i++;
  while (i < n && CR_CxxLibraryCode(frames[i])) i++;
  return i < n && CR_OwnCode(frames[i]);
}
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

void CountAllocation(const void* caller) {
  if (sincerestart < WARMUPTICS) return;
  const bool own = OwnCaller(caller);
  if (started && OnMainThread())
    (own ? counts.allocs : counts.liballocs)[current]++;
  else
    (own ? otherallocs : otherliballocs).fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

framestage_t FS_Enter(framestage_t stage) {
  if (!started || !OnMainThread()) return stage;
  const int64_t now = NowNs();
  counts.ns[current] += now - lastns;
  lastns = now;
  const framestage_t left = current;
  current = stage;
  entered[stage] = true;
  return left;
}

void FS_NameStage(framestage_t stage, const char* name) {
  if (stage >= 0 && stage < NUMFRAMESTAGES && name) stagenames[stage] = name;
}

void FS_CountFrame() {
  if (started) counts.frames++;
}

void FS_CountTic() {
  if (sincerestart < 0) return;
  if (++sincerestart == WARMUPTICS) {
    counts = counters_t();
    otherallocs = 0;
    otherliballocs = 0;
    lastns = NowNs();
  }
  counts.tics++;
}

void FS_Restart() {
  CR_FindCodeRanges();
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
  int64_t total = 0, allocs = 0, liballocs = 0;
  for (int i = 0; i < NUMFRAMESTAGES; i++) {
    total += counts.ns[i];
    allocs += counts.allocs[i];
    liballocs += counts.liballocs[i];
  }
  const double frames = counts.frames > 0 ? double(counts.frames) : 1.0;
  std::printf("Frame split: %lld frames, %lld tics after %d warm-up tics, %.3f ms a frame\r\n",
              static_cast<long long>(counts.frames), static_cast<long long>(counts.tics), WARMUPTICS,
              double(total) / frames / 1e6);
  // The count beside the rate: a rare allocation rounds to 0.000 a frame.
  std::printf("  %-16s %9s %7s %12s %7s %10s\r\n", "stage", "ms/frame", "share", "allocs/frame", "allocs",
              "lib allocs");
  entered[fs_other] = true;
  for (int i = 0; i < NUMFRAMESTAGES; i++)
    if (entered[i])
      std::printf("  %-16s %9.4f %6.1f%% %12.3f %7lld %10lld\r\n", stagenames[i],
                  double(counts.ns[i]) / frames / 1e6,
                  total > 0 ? 100.0 * double(counts.ns[i]) / double(total) : 0.0,
                  double(counts.allocs[i]) / frames, static_cast<long long>(counts.allocs[i]),
                  static_cast<long long>(counts.liballocs[i]));
  const double tics = counts.tics > 0 ? double(counts.tics) : 1.0;
  std::printf("Heap allocations: %.3f a frame, %.3f a tic on the main thread (%lld), %lld on other threads\r\n",
              double(allocs) / frames, double(allocs) / tics, static_cast<long long>(allocs),
              static_cast<long long>(otherallocs.load()));
  std::printf("Library heap allocations: %.3f a frame on the main thread (%lld), %lld on other threads\r\n",
              double(liballocs) / frames, static_cast<long long>(liballocs),
              static_cast<long long>(otherliballocs.load()));
  std::fflush(stdout);
}

// --- the counting allocator ---------------------------------------------------

extern "C" {

void* malloc(size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_realloc(p, size);
}

void free(void* p) { __libc_free(p); }

void* memalign(size_t alignment, size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation(__builtin_return_address(0));
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  CountAllocation(__builtin_return_address(0));
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"

// The C++ allocation operators count where they are called from, so that
// a library's own allocations through them are told from the program's.
namespace {

void* CountedNew(size_t size, const void* caller) {
  CountAllocation(caller);
  void* p = __libc_malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* CountedAlignedNew(size_t size, std::align_val_t alignment, const void* caller) {
  CountAllocation(caller);
  void* p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t size) { return CountedNew(size, __builtin_return_address(0)); }
void* operator new[](size_t size) { return CountedNew(size, __builtin_return_address(0)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  CountAllocation(__builtin_return_address(0));
  return __libc_malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  CountAllocation(__builtin_return_address(0));
  return __libc_malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t alignment) {
  return CountedAlignedNew(size, alignment, __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return CountedAlignedNew(size, alignment, __builtin_return_address(0));
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }

#endif  // ZORV_FRAMESPLIT
