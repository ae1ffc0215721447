/*
 * Tests the worker thread object through its cycle of activate, run, wait and park, and then the
 * thread list and the atomic helpers. An owner hands a job over with Activate and may read its
 * results after Wait. State tells whether the worker is idle, while Suspended tells whether the
 * owner's side has acknowledged that, so the two can differ for a while after a job ends. The
 * fixture turns fatal errors into exceptions.
 */
#include "Base/i_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/i_io.h"
#include "Base/m_defaults.h"

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    I_SetFatalErrorHook([](const std::string& m) { throw FatalError(m); });
  }
  void TearDown() override { I_SetFatalErrorHook(nullptr); }
};

struct job_t {
  int input = 0;
  int output = 0;
  // Lets a test prove which thread did the work, by comparing it with ThreadId or with the
  // caller's own id.
  std::thread::id ran_on;
};

int32_t Square(void* p) {
  job_t* j = static_cast<job_t*>(p);
  j->output = j->input * j->input;
  j->ran_on = std::this_thread::get_id();
  return 0;
}

TEST_F(ThreadTest, NeverActivatedThreadWaitsAtOnce) {
  TKThread t(Square);
  EXPECT_TRUE(t.Suspended());
  EXPECT_EQ(t.State(), THR_IDLE);
  t.Wait();
  EXPECT_EQ(t.ThreadId(), std::thread::id());  // no platform thread was made
}

TEST_F(ThreadTest, StartedThreadParksUntilItsFirstJob) {
  TKThread t(Square);
  // Start makes the platform thread ahead of any job; without it the thread is made later, on
  // activation.
  t.Start();
  const std::thread::id made = t.ThreadId();
  EXPECT_NE(made, std::thread::id());
  EXPECT_TRUE(t.Suspended());
  EXPECT_EQ(t.State(), THR_IDLE);
  t.Wait();  // nothing to wait for
  job_t job;
  job.input = 7;
  t.Activate(&job);
  t.Wait();
  EXPECT_EQ(job.output, 49);
  EXPECT_EQ(job.ran_on, made);  // the thread made at the start, no second one
  EXPECT_EQ(t.ThreadId(), made);
}

TEST_F(ThreadTest, JobsRunOnTheThreadAndTheOwnerSeesTheirResults) {
  TKThread t(Square);
  job_t job;
  for (int i = 1; i <= 200; i++) {
    job.input = i;
    t.Activate(&job);
    t.Wait();
    // output is a plain int, so this read relies on Wait to make the worker's write visible to the
    // owner.
    ASSERT_EQ(job.output, i * i);
    ASSERT_TRUE(t.Suspended());
    ASSERT_EQ(t.State(), THR_IDLE);
  }
  EXPECT_NE(job.ran_on, std::this_thread::get_id());
  EXPECT_EQ(job.ran_on, t.ThreadId());
}

int32_t Negate(void* p) {
  static_cast<job_t*>(p)->output = -static_cast<job_t*>(p)->input;
  return 0;
}

TEST_F(ThreadTest, ActivateJobChangesTheRoutine) {
  TKThread t;
  job_t job;
  job.input = 7;
  // The thread was built without a routine, so the job call has to supply one. The second call
  // replaces it on the same object.
  t.ActivateJob(Negate, &job);
  t.Wait();
  EXPECT_EQ(job.output, -7);
  t.ActivateJob(Square, &job);
  t.Wait();
  EXPECT_EQ(job.output, 49);
}

TEST_F(ThreadTest, NullRoutineIsFatal) {
  TKThread t;
  try {
    t.Activate(nullptr);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "TKThread.Activate(): Null function pointer");
  }
  // The failed activation leaves the object parked, so the Wait below returns instead of hanging
  // on a job that never started.
  EXPECT_TRUE(t.Suspended());
  t.Wait();
}

std::atomic<bool> slow_job_done{false};
std::atomic<bool> slow_job_started{false};

int32_t SlowJob(void*) {
  slow_job_started = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  slow_job_done = true;
  return 0;
}

// Destroying a thread object while its job runs lets the job finish and
// joins the thread instead of abandoning it.
TEST_F(ThreadTest, DestructionWaitsForARunningJob) {
  slow_job_done = false;
  // The flags are shared by several tests, so they must be reset before the job is activated, or a
  // stale true would end the wait early.
  slow_job_started = false;
  {
    TKThread t(SlowJob);
    t.Activate(nullptr);
    while (!slow_job_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(slow_job_done);
}

// Polls State rather than calling Wait, because Wait would also mark the thread suspended and
// spoil the checks that follow.
void WaitUntilIdle(TKThread& t) {
  while (t.State() != THR_IDLE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(ThreadTest, ThreadListAndIdleTest) {
  const int before = I_ThreadCount();
  {
    TKThread a(Square), b(Square);
    // Construction alone enters a thread in the list, before it has a platform thread.
    EXPECT_EQ(I_ThreadCount(), before + 2);
    job_t job;
    // An idle thread that its owner has not waited for yet gets marked.
    b.Activate(&job);
    WaitUntilIdle(b);
    EXPECT_FALSE(b.Suspended());
    // The query has a side effect: finding the thread idle, it marks it suspended, as the next
    // check shows.
    EXPECT_TRUE(I_IsThreadIdle(&b));
    EXPECT_TRUE(b.Suspended());
    b.Wait();  // returns at once
    EXPECT_EQ(job.output, 0);

    // A busy thread is not idle.
    slow_job_started = false;
    TKThread c(SlowJob);
    c.Activate(nullptr);
    // The job sleeps for 30 ms, so the thread is still busy when asked, and a busy thread is left
    // unmarked.
    EXPECT_FALSE(I_IsThreadIdle(&c));
    EXPECT_FALSE(c.Suspended());
    c.Wait();

    // The sweep over all threads follows the setting.
    a.Activate(&job);
    WaitUntilIdle(a);
    // With the setting off the sweep leaves a unsuspended although it is idle; with it on, the
    // same call marks it.
    dotestactivethreads = false;
    I_SuspendIdleThreads();
    EXPECT_FALSE(a.Suspended());
    dotestactivethreads = true;
    I_SuspendIdleThreads();
    EXPECT_TRUE(a.Suspended());
    a.Wait();
  }
  // Leaving the block destroys a, b and c, which takes them off the list.
  EXPECT_EQ(I_ThreadCount(), before);
}

TEST_F(ThreadTest, AtomicOperations) {
  std::atomic<int32_t> counter{0};
  int32_t plain = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; i++) {
        I_AtomicIncrement(counter);
        // The plain int goes through an overload that must be atomic too. Four threads of 5000
        // rounds lose no step if both totals are 20000.
        I_AtomicIncrement(plain);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.load(), 20000);
  // Increment returns the new value, while exchange returns the old one.
  EXPECT_EQ(I_AtomicIncrement(counter), 20001);
  EXPECT_EQ(I_AtomicExchange(counter, 5), 20001);
  EXPECT_EQ(counter.load(), 5);
  EXPECT_EQ(I_AtomicIncrement(plain), 20001);
  EXPECT_EQ(I_AtomicExchange(plain, -1), 20001);
  EXPECT_EQ(plain, -1);
}

}  // namespace
