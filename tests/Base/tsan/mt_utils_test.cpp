#include "Base/mt_utils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/i_io.h"
#include "Base/i_system.h"

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A pool built for a machine of `cpus` processors.
class PoolTest : public ::testing::Test {
 protected:
  void StartPool(int cpus) {
    MT_ShutDown();
    numcpus = cpus;
    MT_Init();
  }
  void SetUp() override {
    I_SetFatalErrorHook([](const std::string& m) { throw FatalError(m); });
    saved_cpus_ = numcpus;
    StartPool(4);
  }
  void TearDown() override {
    MT_ShutDown();
    numcpus = saved_cpus_;
    I_SetFatalErrorHook(nullptr);
  }
  int saved_cpus_ = 0;
};

struct record_t {
  std::thread::id ran_on;
  int runs = 0;
};

int32_t Record(void* p) {
  record_t* r = static_cast<record_t*>(p);
  r->ran_on = std::this_thread::get_id();
  r->runs++;
  return 0;
}

TEST_F(PoolTest, ExecuteSkipsNullJobsAndUsesThreadsInOrder) {
  record_t r1, r2, r3, r4;
  MT_Execute(Record, &r1, nullptr, &r2, nullptr, &r3, Record, &r4);
  EXPECT_EQ(r1.runs, 1);
  EXPECT_EQ(r1.ran_on, std::this_thread::get_id());
  EXPECT_EQ(r2.runs, 0);
  EXPECT_EQ(r3.runs, 0);
  EXPECT_EQ(r4.runs, 1);
  EXPECT_EQ(r4.ran_on, MT_ExecuteThread(0)->ThreadId());
  EXPECT_EQ(MT_ExecuteThread(1)->ThreadId(), std::thread::id());  // never used
  EXPECT_TRUE(MT_ExecuteThread(0)->Suspended());
}

TEST_F(PoolTest, ExecuteSeventeenJobs) {
  record_t r[17];
  MT_Execute(Record, &r[0], Record, &r[1], Record, &r[2], Record, &r[3], Record, &r[4],
             Record, &r[5], Record, &r[6], Record, &r[7], Record, &r[8], Record, &r[9],
             Record, &r[10], Record, &r[11], Record, &r[12], Record, &r[13], Record, &r[14],
             Record, &r[15], Record, &r[16]);
  EXPECT_EQ(r[0].ran_on, std::this_thread::get_id());
  for (int k = 1; k < 17; k++) {
    EXPECT_EQ(r[k].runs, 1) << k;
    EXPECT_EQ(r[k].ran_on, MT_ExecuteThread(k - 1)->ThreadId()) << k;
  }
}

TEST_F(PoolTest, NullFirstJobIsOnlyAWarning) {
  record_t r2;
  MT_Execute(nullptr, nullptr, Record, &r2);
  EXPECT_EQ(r2.runs, 1);
}

TEST_F(PoolTest, ExactFormsRunEveryJobAndRejectNulls) {
  record_t r[6];
  MT_Execute(std::array<mt_job_t, 6>{{{Record, &r[0]}, {Record, &r[1]}, {Record, &r[2]},
                                      {Record, &r[3]}, {Record, &r[4]}, {Record, &r[5]}}});
  EXPECT_EQ(r[0].ran_on, std::this_thread::get_id());
  for (int k = 1; k < 6; k++) EXPECT_EQ(r[k].ran_on, MT_ExecuteThread(k - 1)->ThreadId()) << k;

  record_t q[4];
  MT_Execute(Record, &q[0], &q[1], &q[2], &q[3]);
  EXPECT_EQ(q[0].ran_on, std::this_thread::get_id());
  for (int k = 1; k < 4; k++) EXPECT_EQ(q[k].ran_on, MT_ExecuteThread(k - 1)->ThreadId()) << k;

  try {
    MT_Execute(std::array<mt_job_t, 4>{{{Record, &r[0]}, {Record, &r[1]}, {nullptr, nullptr}, {Record, &r[3]}}});
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "TKThread.Activate(): Null function pointer");
  }
  // The pool is usable again afterwards.
  record_t again;
  MT_Execute(Record, &q[0], Record, &again);
  EXPECT_EQ(again.runs, 1);
}

struct slices_t {
  std::atomic<int> seen[MAXITERATESLICES];
  std::atomic<int> count_mismatch{0};
  std::thread::id last_on;
};

int32_t Slice(void* p) {
  mt_iterator_t* it = static_cast<mt_iterator_t*>(p);
  slices_t* s = static_cast<slices_t*>(it->data);
  s->seen[it->idx]++;
  if (it->idx == it->numidxs - 1) s->last_on = std::this_thread::get_id();
  return 0;
}

int CountSlices(slices_t& s) {
  int n = 0;
  for (auto& v : s.seen) {
    EXPECT_LE(v.load(), 1);
    n += v.load();
  }
  return n;
}

TEST_F(PoolTest, IterateSlices) {
  {
    slices_t s{};
    MT_Iterate(Slice, &s, 5);
    EXPECT_EQ(CountSlices(s), 5);
    EXPECT_EQ(s.last_on, std::this_thread::get_id());
  }
  {
    slices_t s{};
    MT_Iterate(Slice, &s, 100);
    EXPECT_EQ(CountSlices(s), 65);
  }
  {
    slices_t s{};
    MT_Iterate(Slice, &s, 0);  // the processor count
    EXPECT_EQ(CountSlices(s), 4);
  }
  StartPool(1);
  {
    slices_t s{};
    MT_Iterate(Slice, &s, 0);  // one processor still gives two slices
    EXPECT_EQ(CountSlices(s), 2);
    EXPECT_EQ(s.last_on, std::this_thread::get_id());
  }
}

int32_t ExecuteInside(void*) {
  record_t r;
  MT_Execute(Record, &r, Record, &r);
  return 0;
}

// The caller's slice (the last one) calls the pool again.
int32_t IterateInside(void* p) {
  mt_iterator_t* it = static_cast<mt_iterator_t*>(p);
  if (it->idx == it->numidxs - 1) MT_Iterate(Slice, it->data, 2);
  return 0;
}

TEST_F(PoolTest, ReentryIsFatal) {
  record_t r;
  try {
    MT_Execute(ExecuteInside, nullptr, Record, &r);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "MT_Execute(): Invalid recoursive call.\r\n");
  }
  EXPECT_EQ(r.runs, 1);  // the started job was waited for
  try {
    slices_t s{};
    MT_Iterate(IterateInside, &s, 2);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "MT_Iterate(): Invalid recoursive call.\r\n");
  }
  // Busy was cleared: the pool runs again.
  record_t a, b;
  MT_Execute(Record, &a, Record, &b);
  EXPECT_EQ(b.runs, 1);
}

std::atomic<bool> hold_started{false};
std::atomic<bool> hold_release{false};

int32_t Hold(void*) {
  hold_started = true;
  while (!hold_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

TEST_F(PoolTest, SecondCallerWhileBusyIsFatal) {
  hold_started = false;
  hold_release = false;
  std::string message;
  std::thread other([&] {
    while (!hold_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    try {
      record_t r;
      MT_Execute(Record, &r, Record, &r);
    } catch (const FatalError& e) {
      message = e.what();
    }
    hold_release = true;
  });
  record_t r;
  MT_Execute(Hold, nullptr, Record, &r);
  other.join();
  EXPECT_EQ(message, "MT_Execute(): Invalid recoursive call.\r\n");
}

TEST_F(PoolTest, MemorySplits) {
  EXPECT_EQ(MT_NumFillThreads(), 4);
  EXPECT_EQ(MT_MemSplit(1000, 0).parts, 1);
  const mt_split_t s = MT_MemSplit(10000, 0);
  EXPECT_EQ(s.parts, 4);
  EXPECT_EQ(s.chunk, 2496);
  EXPECT_EQ(10000 - 3 * s.chunk, 2512);
  EXPECT_EQ(MT_MemSplit(3000, 0).parts, 2);   // 3000 / 1024, at least 2
  EXPECT_EQ(MT_MemSplit(3000, 3).parts, 3);
  EXPECT_EQ(MT_MemSplit(3000, 3).chunk, 1000);
  EXPECT_EQ(MT_MemSplit(1 << 20, 64).parts, 4);

  std::vector<uint8_t> buf(10000, 0xAB);
  MT_MemZero(buf.data(), 10000, 0);
  for (size_t i = 0; i < buf.size(); i++) ASSERT_EQ(buf[i], 0) << i;
  for (int i = 0; i < 3; i++) EXPECT_NE(MT_FillThread(i)->ThreadId(), std::thread::id()) << i;
  EXPECT_EQ(MT_FillThread(3)->ThreadId(), std::thread::id());  // the caller did the last part

  StartPool(1);  // two fill threads at least
  EXPECT_EQ(MT_NumFillThreads(), 2);
  EXPECT_EQ(MT_MemSplit(10000, 0).parts, 2);
  MT_ShutDown();
  EXPECT_EQ(MT_MemSplit(10000, 0).parts, 1);
  MT_MemZero(buf.data(), 100, 0);  // works without a pool
}

TEST_F(PoolTest, ParallelFillsAndMovesGiveThePlainResult) {
  const int n = 50000;
  std::vector<uint8_t> a(n + 16, 1), b(n + 16, 2);
  MT_MemSet(a.data() + 3, 0x5C, n, 0);
  for (int i = 0; i < n + 16; i++) ASSERT_EQ(a[i], (i >= 3 && i < n + 3) ? 0x5C : 1) << i;

  std::vector<uint32_t> l(n + 4, 7);
  MT_MemSetLong(l.data() + 1, 0xDEADBEEFu, n, 3);
  for (int i = 0; i < n + 4; i++) ASSERT_EQ(l[i], (i >= 1 && i <= n) ? 0xDEADBEEFu : 7u) << i;

  for (int i = 0; i < n + 16; i++) a[i] = uint8_t(i * 7);
  MT_MemMove(b.data() + 1, a.data() + 5, n, 0);
  for (int i = 0; i < n; i++) ASSERT_EQ(b[i + 1], uint8_t((i + 5) * 7)) << i;
  EXPECT_EQ(b[0], 2);

  // Overlapping ranges in both directions.
  std::vector<uint8_t> ref(a);
  std::memmove(ref.data() + 7, ref.data(), n);
  MT_MemMove(a.data() + 7, a.data(), n, 0);
  EXPECT_EQ(a, ref);
  std::memmove(ref.data(), ref.data() + 9, n);
  MT_MemMove(a.data(), a.data() + 9, n, 0);
  EXPECT_EQ(a, ref);
}

std::atomic<int> task_runs{0};
std::atomic<std::thread::id> task_ran_on;
void Task() {
  task_ran_on = std::this_thread::get_id();
  task_runs++;
}

TEST_F(PoolTest, TaskSlots) {
  task_runs = 0;
  // Every slot's platform thread is there before its first task: a frame
  // starts tasks in whichever slots are free.
  std::thread::id made[MAXTASKS];
  for (int i = 0; i < MAXTASKS; i++) {
    made[i] = MT_TaskThread(i)->ThreadId();
    EXPECT_NE(made[i], std::thread::id()) << i;
  }
  int slots[MAXTASKS];
  for (int i = 0; i < MAXTASKS; i++) {
    slots[i] = MT_AddTask(Task);
    EXPECT_EQ(slots[i], i);
  }
  // A ninth task runs at once on the caller.
  EXPECT_EQ(MT_AddTask(Task), -1);
  EXPECT_EQ(task_runs.load(), 1);
  EXPECT_EQ(task_ran_on.load(), std::this_thread::get_id());
  MT_StartTask(-1);
  MT_WaitTask(-1);
  MT_StartTask(8);
  MT_WaitTask(8);
  for (int i = 0; i < MAXTASKS; i++) MT_StartTask(slots[i]);
  MT_WaitAllTasks();
  EXPECT_EQ(task_runs.load(), 1 + MAXTASKS);
  for (int i = 0; i < MAXTASKS; i++) EXPECT_EQ(MT_TaskThread(i)->ThreadId(), made[i]) << i;
  MT_StartTask(MT_AddTask(Task));
  MT_WaitAllTasks();
  EXPECT_EQ(task_ran_on.load(), made[0]);
  // Finished slots are free again; waiting for a finished task returns.
  MT_WaitTask(0);
  EXPECT_EQ(MT_AddTask(Task), 0);
  MT_StartTask(0);
  MT_WaitTask(0);
  EXPECT_EQ(task_runs.load(), 3 + MAXTASKS);
  // Slots are reused as soon as their task is done, even while its thread
  // is still finishing up; no task is lost.
  for (int k = 0; k < 200; k++) {
    const int slot = MT_AddTask(Task);
    ASSERT_GE(slot, -1);
    ASSERT_LT(slot, MAXTASKS);
    MT_StartTask(slot);
  }
  MT_WaitAllTasks();
  EXPECT_EQ(task_runs.load(), 203 + MAXTASKS);
}

TEST_F(PoolTest, WithoutAPoolJobsRunOnTheCaller) {
  MT_ShutDown();
  record_t a, b;
  MT_Execute(Record, &a, Record, &b);
  EXPECT_EQ(b.runs, 1);
  EXPECT_EQ(b.ran_on, std::this_thread::get_id());
  slices_t s{};
  MT_Iterate(Slice, &s, 3);
  EXPECT_EQ(CountSlices(s), 3);
  task_runs = 0;
  EXPECT_EQ(MT_AddTask(Task), -1);
  EXPECT_EQ(task_runs.load(), 1);
}

std::atomic<int64_t> stress_sum{0};
int32_t AddIndex(void* p) {
  mt_iterator_t* it = static_cast<mt_iterator_t*>(p);
  stress_sum += it->idx + 1;
  return 0;
}
int32_t AddOne(void*) {
  stress_sum++;
  return 0;
}

// Shared items: each done exactly once, all of them done when the call
// returns, however many threads a case asks for; a call of one chunk stays
// on the caller; calls in a row, mixed with other pool calls that must wait
// for threads of the share still leaving, lose nothing.
struct shared_t {
  std::vector<std::atomic<int32_t>> runs;
  std::vector<std::thread::id> by;
};

void ShareItems(void* data, int32_t first, int32_t end) {
  shared_t* s = static_cast<shared_t*>(data);
  for (int32_t i = first; i < end; i++) {
    s->runs[size_t(i)].fetch_add(1);
    s->by[size_t(i)] = std::this_thread::get_id();
  }
}

TEST_F(PoolTest, SharedItemsAreEachDoneOnceBeforeTheCallReturns) {
  StartPool(8);
  const struct {
    int32_t count, chunk, threads;
  } cases[] = {{1000, 7, 0}, {1000, 1, 8}, {64, 64, 0}, {65, 64, 2}, {5, 1, 1}, {3000, 16, 64}, {0, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, chunks of " << c.chunk << ", " << c.threads << " threads");
    for (int32_t round = 0; round < 50; round++) {
      shared_t s{std::vector<std::atomic<int32_t>>(size_t(c.count)), std::vector<std::thread::id>(size_t(c.count))};
      MT_Share(ShareItems, &s, c.count, c.chunk, c.threads);
      for (int32_t i = 0; i < c.count; i++) ASSERT_EQ(s.runs[size_t(i)].load(), 1) << "item " << i;
      if (c.count <= c.chunk || c.threads == 1) {
        for (int32_t i = 0; i < c.count; i++) ASSERT_EQ(s.by[size_t(i)], std::this_thread::get_id());
      }
      record_t r[3];
      if (round % 3 == 1) MT_Execute(Record, &r[0], Record, &r[1], Record, &r[2]);
      slices_t sl{};
      if (round % 3 == 2) MT_Iterate(Slice, &sl, 8);
    }
  }
  MT_ShutDown();
  shared_t s{std::vector<std::atomic<int32_t>>(100), std::vector<std::thread::id>(100)};
  MT_Share(ShareItems, &s, 100, 3);
  for (int32_t i = 0; i < 100; i++) {
    EXPECT_EQ(s.runs[size_t(i)].load(), 1);
    EXPECT_EQ(s.by[size_t(i)], std::this_thread::get_id());
  }
}

// The caller wakes one helper and the helpers wake the rest: a share whose
// items each hold their thread until every one of the eight has an item
// finishes only if all seven helpers were woken (the caller's own item
// holds it, so it wakes no one else meanwhile). Run twice, so that the
// second call finds the helpers of the first parked or leaving.
struct rendezvous_t {
  std::atomic<int32_t> arrived{0};
  std::atomic<bool> timedout{false};
  int32_t expected = 0;
};

void MeetAll(void* data, int32_t first, int32_t end) {
  rendezvous_t* r = static_cast<rendezvous_t*>(data);
  for (int32_t i = first; i < end; i++) {
    r->arrived.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (r->arrived.load() < r->expected)
      if (std::chrono::steady_clock::now() > deadline) {
        r->timedout = true;
        return;
      } else {
        std::this_thread::yield();
      }
  }
}

TEST_F(PoolTest, EveryHelperOfAShareIsWoken) {
  StartPool(8);
  for (int32_t round = 0; round < 2; round++) {
    rendezvous_t r;
    r.expected = 8;
    MT_Share(MeetAll, &r, 8, 1, 8);
    EXPECT_FALSE(r.timedout) << "round " << round << ": an item waited a minute for the others";
    EXPECT_EQ(r.arrived.load(), 8);
  }
}

// 100,000 pool calls in a row finish without a hang and lose no job.
TEST_F(PoolTest, StressHundredThousandCalls) {
  stress_sum = 0;
  const int calls = 100000;
  for (int i = 0; i < calls; i++) {
    if (i & 1)
      MT_Iterate(AddIndex, nullptr, 2);
    else
      MT_Execute(AddOne, nullptr, AddOne, nullptr);
  }
  EXPECT_EQ(stress_sum.load(), int64_t(calls / 2) * 3 + int64_t(calls / 2) * 2);
}

}  // namespace
