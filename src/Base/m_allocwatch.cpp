#include "Base/m_allocwatch.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstring>

// The sanitizer runtime's allocation hooks (its allocator interface).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

struct coderange_t {
  uintptr_t low = 0, high = 0;
};
constexpr int MAXRANGES = 32;

// The program's own code (the executable), the C++ library's (whose string
// and container code runs for the program and for the libraries alike), and
// the sanitizer runtime's, whose allocator frames lie between the hook and
// the caller.
struct ranges_t {
  coderange_t own[MAXRANGES], cxx[MAXRANGES], runtime[MAXRANGES];
  int numown = 0, numcxx = 0, numruntime = 0;
};
ranges_t ranges;
std::atomic<bool> installed{false};

std::atomic<int64_t> owncount{0}, librarycount{0};
thread_local bool counting = false;
thread_local bool inhook = false;

int AddRanges(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  const bool own = !*name;
  const bool cxx = std::strstr(name, "libstdc++") != nullptr;
  const bool runtime = std::strstr(name, "libasan") != nullptr || std::strstr(name, "libtsan") != nullptr ||
                       std::strstr(name, "libubsan") != nullptr;
  if (!own && !cxx && !runtime) return 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& h = info->dlpi_phdr[i];
    if (h.p_type != PT_LOAD || !(h.p_flags & PF_X)) continue;
    const uintptr_t low = info->dlpi_addr + h.p_vaddr;
    const coderange_t r{low, low + h.p_memsz};
    if (own && ranges.numown < MAXRANGES) ranges.own[ranges.numown++] = r;
    if (cxx && ranges.numcxx < MAXRANGES) ranges.cxx[ranges.numcxx++] = r;
    if (runtime && ranges.numruntime < MAXRANGES) ranges.runtime[ranges.numruntime++] = r;
  }
  return 0;
}

bool Inside(const coderange_t* r, int n, const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  for (int i = 0; i < n; i++)
    if (a >= r[i].low && a < r[i].high) return true;
  return false;
}

// Code of the C++ library: in its own file, or instantiated in the
// executable and exported from it (the libraries' calls then reach the
// executable's copy); the program's own functions are not exported.
bool CxxLibraryCode(const void* address) {
  if (Inside(ranges.cxx, ranges.numcxx, address)) return true;
  if (!Inside(ranges.own, ranges.numown, address)) return false;
  Dl_info info;
  return dladdr(address, &info) != 0 && info.dli_sname != nullptr;
}

void MallocHook(const volatile void*, size_t) {
  if (!counting || inhook) return;
  inhook = true;
  // The runtime's own frames of the stack walk (it may take the call over),
  // this hook, the runtime's allocator frames, then the frame that made the
  // allocation; C++ library frames belong to whoever called them.
  void* frames[32];
  const int n = backtrace(frames, 32);
  int i = 0;
  while (i < n && Inside(ranges.runtime, ranges.numruntime, frames[i])) i++;
  i++;
  while (i < n && Inside(ranges.runtime, ranges.numruntime, frames[i])) i++;
  while (i < n && CxxLibraryCode(frames[i])) i++;
  const bool own = i < n && Inside(ranges.own, ranges.numown, frames[i]);
  (own ? owncount : librarycount).fetch_add(1, std::memory_order_relaxed);
  inhook = false;
}

void FreeHook(const volatile void*) {}

void Install() {
  if (installed.exchange(true)) return;
  dl_iterate_phdr(AddRanges, nullptr);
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
