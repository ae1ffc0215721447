// The work-stealing ranges of the worker queues under real threads: every
// index is taken exactly once, whatever the split, the number of jobs and
// the timing of owners and thieves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "renderer/drawers/r_workrange.h"

namespace {

TEST(WorkRanges, SplitsFollowTheRoundedEqualSteps) {
  const struct {
    int32_t n, count;
    std::vector<std::pair<int32_t, int32_t>> ranges;
  } cases[] = {
      {4, 10, {{0, 1}, {2, 4}, {5, 7}, {8, 9}}},  // 2.5, 5, 7.5 round to 2, 5, 8
      // Six records over fifteen jobs: nine ranges are empty.
      {15, 6, {{0, -1}, {0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 1}, {2, 2}, {3, 2},
               {3, 3}, {4, 3}, {4, 3}, {4, 4}, {5, 4}, {5, 5}, {6, 5}}},
      {1, 3, {{0, 2}}},
  };
  for (const auto& c : cases) {
    std::vector<workrange_t> nodes(size_t(c.n));
    R_SplitWorkRanges(nodes.data(), c.n, c.count);
    for (int32_t i = 0; i < c.n; i++) {
      const uint64_t s = nodes[size_t(i)].span.load();
      EXPECT_EQ(R_WorkRangeStart(s), c.ranges[size_t(i)].first) << c.n << " " << c.count << " node " << i;
      EXPECT_EQ(R_WorkRangeEnd(s), c.ranges[size_t(i)].second) << c.n << " " << c.count << " node " << i;
      EXPECT_EQ(nodes[size_t(i)].next, &nodes[size_t((i + 1) % c.n)]);
    }
  }
}

TEST(WorkRanges, EveryIndexIsTakenExactlyOnceByOwnersAndThieves) {
  for (const int32_t jobs : {2, 3, 8, 15}) {
    for (const int32_t count : {1, 6, 7, 100, 5000}) {
      std::vector<std::atomic<int32_t>> drawn(static_cast<size_t>(count));
      std::vector<workrange_t> nodes(static_cast<size_t>(jobs));
      R_SplitWorkRanges(nodes.data(), jobs, count);
      std::vector<std::thread> threads;
      for (int32_t j = 0; j < jobs; j++)
        threads.emplace_back([&, j] {
          // Uneven work: some owners are slow, so their neighbours steal.
          const auto work = [&](int32_t i) {
            drawn[size_t(i)].fetch_add(1);
            if (j % 3 == 0 && i % 16 == 0) std::this_thread::yield();
          };
          R_WorkOwnRange(&nodes[size_t(j)], work);
          R_WorkStealRanges(&nodes[size_t(j)], jobs, work);
        });
      for (std::thread& t : threads) t.join();
      for (int32_t i = 0; i < count; i++)
        ASSERT_EQ(drawn[size_t(i)].load(), 1) << jobs << " jobs, " << count << " records, record " << i;
    }
  }
}

}  // namespace
