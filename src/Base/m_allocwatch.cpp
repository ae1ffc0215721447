#include "Base/m_allocwatch.h"

#include "Base/m_coderanges.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

#include <execinfo.h>

#include <atomic>
#include <cstddef>

// The sanitizer runtime's allocation hooks (its allocator interface).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

std::atomic<bool> installed{false};

std::atomic<int64_t> owncount{0}, librarycount{0};
thread_local bool counting = false;
thread_local bool inhook = false;

void MallocHook(const volatile void*, size_t) {
  if (!counting || inhook) return;
  inhook = true;
  // The runtime's own frames of the stack walk (it may take the call over),
  // this hook, the runtime's allocator frames, then the frame that made the
  // allocation; C++ library frames belong to whoever called them.
  void* frames[32];
  const int n = backtrace(frames, 32);
  int i = 0;
  while (i < n && CR_RuntimeCode(frames[i])) i++;
  i++;
  while (i < n && CR_RuntimeCode(frames[i])) i++;
  while (i < n && CR_CxxLibraryCode(frames[i])) i++;
  const bool own = i < n && CR_OwnCode(frames[i]);
  (own ? owncount : librarycount).fetch_add(1, std::memory_order_relaxed);
  inhook = false;
}

void FreeHook(const volatile void*) {}

void Install() {
  if (installed.exchange(true)) return;
  CR_FindCodeRanges();
  // The unwinder loads what it needs on its first use: not inside a hook.
  void* frames[4];
  backtrace(frames, 4);
  __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
}

}  // namespace

bool MA_CountingAvailable() { return true; }

void MA_StartCounting() {
  Install();
  counting = true;
}

void MA_StopCounting() { counting = false; }

allocationcount_t MA_Counted() {
  return {owncount.load(std::memory_order_relaxed), librarycount.load(std::memory_order_relaxed)};
}

void MA_ResetCounts() {
  owncount = 0;
  librarycount = 0;
}

#else

bool MA_CountingAvailable() { return false; }
void MA_StartCounting() {}
void MA_StopCounting() {}
allocationcount_t MA_Counted() { return {}; }
void MA_ResetCounts() {}

#endif
