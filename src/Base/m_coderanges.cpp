/*
 * Sorts code addresses by comparing them with the executable segments of the loaded files.
 * CR_FindCodeRanges has to run first: it fills the shared table through AddRanges, and until then
 * each query answers false. Later queries only read that table, apart from a symbol lookup for
 * code in the executable.
 */
#include "Base/m_coderanges.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

struct coderange_t {
  uintptr_t low = 0, high = 0;
};
constexpr int MAXRANGES = 32;

struct ranges_t {
  coderange_t own[MAXRANGES], cxx[MAXRANGES], runtime[MAXRANGES];
  int numown = 0, numcxx = 0, numruntime = 0;
};
ranges_t ranges;
std::atomic<bool> found{false};

int AddRanges(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  // The dynamic linker reports the main program with an empty name.
  const bool own = !*name;
  const bool cxx = std::strstr(name, "libstdc++") != nullptr;
  const bool runtime = std::strstr(name, "libasan") != nullptr || std::strstr(name, "libtsan") != nullptr ||
                       std::strstr(name, "libubsan") != nullptr;
  if (!own && !cxx && !runtime) return 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr)& h = info->dlpi_phdr[i];
    if (h.p_type != PT_LOAD || !(h.p_flags & PF_X)) continue;
    // p_vaddr counts from the load address: 0x1000 in a file loaded at 0x7f0000 starts at
    // 0x7f1000.
    const uintptr_t low = info->dlpi_addr + h.p_vaddr;
    const coderange_t r{low, low + h.p_memsz};
    if (own && ranges.numown < MAXRANGES) ranges.own[ranges.numown++] = r;
    if (cxx && ranges.numcxx < MAXRANGES) ranges.cxx[ranges.numcxx++] = r;
    if (runtime && ranges.numruntime < MAXRANGES) ranges.runtime[ranges.numruntime++] = r;
  }
  // Zero makes dl_iterate_phdr go on to the next file; another value would end the walk.
  return 0;
}

bool Inside(const coderange_t* r, int n, const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  for (int i = 0; i < n; i++)
    if (a >= r[i].low && a < r[i].high) return true;
  return false;
}

}  // namespace

void CR_FindCodeRanges() {
  if (found.exchange(true)) return;
  dl_iterate_phdr(AddRanges, nullptr);
}

bool CR_Known() { return ranges.numown > 0; }

bool CR_OwnCode(const void* address) { return Inside(ranges.own, ranges.numown, address); }

bool CR_RuntimeCode(const void* address) { return Inside(ranges.runtime, ranges.numruntime, address); }

bool CR_CxxLibraryCode(const void* address) {
  if (Inside(ranges.cxx, ranges.numcxx, address)) return true;
  if (!CR_OwnCode(address)) return false;
  Dl_info info;
  // dladdr sees only dynamic symbols, so an unexported function has no name here.
  return dladdr(address, &info) != 0 && info.dli_sname != nullptr;
}
