// The allocation counts of the test seams: the program's own allocations
// (its code and the C++ library's code it runs) apart from those a library
// makes on its own, counted only on the counting thread and only while
// counting is on.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/m_allocwatch.h"

namespace {

// Keeps the compiler from leaving an allocation out.
void Keep(void* p) { asm volatile("" : : "r"(p) : "memory"); }

void OwnAllocations() {
  std::vector<int> v(100);
  Keep(v.data());
  std::string s(64, 'x');  // longer than the string's own room
  Keep(s.data());
  void* p = std::malloc(32);
  Keep(p);
  std::free(p);
}

// The C library allocates the stream's record itself.
void LibraryAllocation() {
  FILE* f = std::fopen("/dev/null", "r");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(AllocationWatch, CountsTheProgramsOwnApartFromTheLibrariesOnTheCountingThreadOnly) {
  if (!MA_CountingAvailable()) GTEST_SKIP() << "this build counts no allocations";
  const struct {
    const char* what;
    void (*work)();
    bool counting, otherthread;
    bool own, library;  // whether each count grows
  } cases[] = {
      {"own, counted", OwnAllocations, true, false, true, false},
      {"own, not counting", OwnAllocations, false, false, false, false},
      {"own, on another thread", OwnAllocations, true, true, false, false},
      {"library, counted", LibraryAllocation, true, false, false, true},
  };
  for (const auto& c : cases) {
    // The thread exists before counting starts: its own start allocates.
    std::unique_ptr<std::thread> other;
    bool go = false;
    std::mutex m;
    std::condition_variable cv;
    if (c.otherthread)
      other = std::make_unique<std::thread>([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return go; });
        c.work();
      });
    MA_ResetCounts();
    {
      const MA_CountedScope counted(c.counting);
      if (c.otherthread) {
        {
          const std::lock_guard<std::mutex> lock(m);
          go = true;
        }
        cv.notify_one();
        other->join();
      } else {
        c.work();
      }
    }
    const allocationcount_t n = MA_Counted();
    if (c.own)
      EXPECT_GE(n.own, 3) << c.what;
    else
      EXPECT_EQ(n.own, 0) << c.what;
    if (c.library)
      EXPECT_GE(n.library, 1) << c.what;
    else
      EXPECT_EQ(n.library, 0) << c.what;
  }
  // Spans add up until the counts are reset.
  MA_ResetCounts();
  for (int i = 0; i < 2; i++) {
    const MA_CountedScope counted(true);
    OwnAllocations();
  }
  const int64_t twice = MA_Counted().own;
  MA_ResetCounts();
  {
    const MA_CountedScope counted(true);
    OwnAllocations();
  }
  EXPECT_EQ(twice, 2 * MA_Counted().own);
}

}  // namespace
