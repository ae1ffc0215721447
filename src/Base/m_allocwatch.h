// Heap allocations counted on one thread for the test seams: those that the
// program's own code makes (its own calls, and the C++ library's code that
// they run) apart from those that the libraries make on their own (the GL
// driver, its code generator, the X client).
//
// Counting works in the sanitizer builds, whose allocator calls a hook for
// each allocation; in other builds it is not available and counts nothing
// (the benchmark build's frame split counts there, see m_framesplit.h).
#pragma once

#include <cstdint>

struct allocationcount_t {
  int64_t own = 0;
  int64_t library = 0;
};

// Whether this build can count allocations.
bool MA_CountingAvailable();
// Counts the calling thread's allocations from now until MA_StopCounting;
// the counts add up over several such spans until MA_ResetCounts.
void MA_StartCounting();
void MA_StopCounting();
allocationcount_t MA_Counted();
void MA_ResetCounts();

// A counted span for the length of a scope (nothing when `on` is false).
class MA_CountedScope {
 public:
  explicit MA_CountedScope(bool on) : on(on) {
    if (on) MA_StartCounting();
  }
  ~MA_CountedScope() {
    if (on) MA_StopCounting();
  }
  MA_CountedScope(const MA_CountedScope&) = delete;
  MA_CountedScope& operator=(const MA_CountedScope&) = delete;

 private:
  bool on;
};
