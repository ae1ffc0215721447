// The processor count follows the processors the process may run on.
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/i_sysinfo.h"

TEST(ProcessorCount, FollowsTheAffinity) {
  cpu_set_t saved;
  CPU_ZERO(&saved);
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(I_ProcessorCount(), CPU_COUNT(&saved));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) first++;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(I_ProcessorCount(), 1);
  // The affinity would otherwise stay narrowed for tests that run later on this thread. The last
  // check also shows that the count is read afresh, since one remembered from above would be 1.
  ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(I_ProcessorCount(), CPU_COUNT(&saved));
}
