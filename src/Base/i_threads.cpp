#include "Base/i_threads.h"

#include <sched.h>

#include <chrono>

#include "Base/d_pelkor_lists.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"

namespace {

// Hand-offs between a thread object and its owner first watch the state
// word for a few tens of microseconds (the pool's jobs are short and come
// in quick succession), then park on the condition variable. There is no
// spinning at all on a single processor.
constexpr auto kSpinTime = std::chrono::microseconds(50);

// The processors this process may run on (its affinity), not those of the
// machine.
int32_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
  return int32_t(std::thread::hardware_concurrency());
}

// True once pred holds, false when the spin time ran out first.
template <class Pred>
bool SpinUntil(Pred pred) {
  if (pred()) return true;
  if (!I_SpinAllowed()) return false;
  const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (uint32_t i = 1;; i++) {
    I_CpuRelax();
    if (pred()) return true;
    if ((i & 31) == 0 && std::chrono::steady_clock::now() >= deadline) return pred();
  }
}

// Every live TKThread. Thread objects may be made and freed by any thread,
// so the list has a lock of its own. Both live until the process ends, so
// that thread objects freed during static destruction still find them.
std::mutex& ThreadListLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

TKPointerList& ThreadList() {
  static TKPointerList* list = new TKPointerList;
  return *list;
}

}  // namespace

bool I_SpinAllowed() {
  static const bool allowed = UsableProcessors() > 1;
  return allowed;
}

TKThread::TKThread(threadfunc_t func) : ffunc(func) {
  std::lock_guard<std::mutex> guard(ThreadListLock());
  ThreadList().Add(this);
}

TKThread::~TKThread() {
  {
    std::lock_guard<std::mutex> guard(ThreadListLock());
    TKPointerList& list = ThreadList();
    const int32_t i = list.IndexOf(this);
    if (i >= 0) list.Delete(i);
  }
  {
    std::lock_guard<std::mutex> lock(fmutex);
    fterminated.store(true, std::memory_order_release);
    fstate.store(THR_ENDING, std::memory_order_release);
  }
  fcond.notify_all();
  if (fthread.joinable()) fthread.join();
}

void TKThread::Activate(void* parm) {
  std::unique_lock<std::mutex> lock(fmutex);
  if (ffunc == nullptr) {
    lock.unlock();
    I_Error("TKThread.Activate(): Null function pointer");
  }
  fparm = parm;
  fsuspended.store(false, std::memory_order_release);
  fstate.store(THR_ACTIVE, std::memory_order_release);
  if (!fthread.joinable()) fthread = std::thread(&TKThread::Execute, this);
  lock.unlock();
  fcond.notify_all();
}

void TKThread::Start() {
  std::lock_guard<std::mutex> lock(fmutex);
  if (!fthread.joinable()) fthread = std::thread(&TKThread::Execute, this);
}

void TKThread::ActivateJob(threadfunc_t func, void* parm) {
  {
    std::lock_guard<std::mutex> lock(fmutex);
    ffunc = func;
  }
  Activate(parm);
}

void TKThread::Wait() {
  if (fsuspended.load(std::memory_order_acquire)) return;
  const auto done = [this] { return fstate.load(std::memory_order_acquire) != THR_ACTIVE; };
  if (!SpinUntil(done)) {
    std::unique_lock<std::mutex> lock(fmutex);
    fcond.wait(lock, done);
  }
  fsuspended.store(true, std::memory_order_release);
}

std::thread::id TKThread::ThreadId() {
  std::lock_guard<std::mutex> lock(fmutex);
  return fthread.get_id();
}

void TKThread::Execute() {
  const auto woken = [this] {
    return fterminated.load(std::memory_order_acquire) ||
           fstate.load(std::memory_order_acquire) != THR_IDLE;
  };
  for (;;) {
    if (!(fidlespin.load(std::memory_order_relaxed) ? SpinUntil(woken) : woken())) {
      std::unique_lock<std::mutex> lock(fmutex);
      fcond.wait(lock, woken);
    }
    if (fterminated.load(std::memory_order_acquire)) return;
    // Routine and parameter were written before the state was set to
    // active (release), which this thread has seen (acquire).
    const threadfunc_t func = ffunc;
    void* const parm = fparm;
    frunning.store(true, std::memory_order_release);
    func(parm);
    frunning.store(false, std::memory_order_release);
    if (fterminated.load(std::memory_order_acquire)) return;
    {
      // Under the lock, so that an owner about to park cannot miss it.
      std::lock_guard<std::mutex> lock(fmutex);
      fstate.store(THR_IDLE, std::memory_order_release);
    }
    fcond.notify_all();
  }
}

bool I_IsThreadIdle(TKThread* thread) {
  std::lock_guard<std::mutex> lock(thread->fmutex);
  if (thread->fstate.load(std::memory_order_acquire) != THR_IDLE) return false;
  // An idle thread is parked on its condition variable already; marking it
  // is all that suspending it takes.
  thread->fsuspended.store(true, std::memory_order_release);
  return true;
}

void I_SuspendIdleThreads() {
  if (!dotestactivethreads) return;
  std::lock_guard<std::mutex> guard(ThreadListLock());
  TKPointerList& list = ThreadList();
  for (int32_t i = 0; i < list.Count(); i++) I_IsThreadIdle(static_cast<TKThread*>(list.Get(i)));
}

int32_t I_ThreadCount() {
  std::lock_guard<std::mutex> guard(ThreadListLock());
  return ThreadList().Count();
}
