// Thread objects: one platform thread kept alive between jobs. The owner
// hands a job to the thread with Activate and collects it with Wait; between
// jobs the thread is parked on a condition variable and costs nothing.
//
// A TKThread and its owner share the job routine, the parameter and a state
// word: the owner writes routine and parameter before it sets the state to
// "pending", the thread sets it back to "idle" only after the job returned,
// and Wait returns only after it saw "idle", so the owner sees everything
// the job wrote.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A job routine: one pointer (the job's parameter block) in, a 32-bit value
// out that nobody reads.
using threadfunc_t = int32_t (*)(void* parm);

constexpr int32_t THR_ENDING = 0;
constexpr int32_t THR_ACTIVE = 1;
constexpr int32_t THR_IDLE = 2;

class TKThread {
 public:
  // The thread starts parked (marked suspended); the platform thread itself
  // is made when the first job arrives, or by Start. The object joins the
  // global thread list.
  explicit TKThread(threadfunc_t func = nullptr);
  // Wakes the thread, lets a running job finish, joins the platform thread
  // and leaves the global thread list.
  ~TKThread();
  TKThread(const TKThread&) = delete;
  TKThread& operator=(const TKThread&) = delete;

  // Runs the job routine once with parm. A null routine is the fatal error
  // "TKThread.Activate(): Null function pointer". Only for an idle thread:
  // Wait for the previous job first.
  void Activate(void* parm);
  // Makes the platform thread now, parked until its first job: where the
  // first job comes in the middle of a frame, making it then would take
  // from the heap and hold the frame up.
  void Start();
  void ActivateJob(threadfunc_t func, void* parm);
  // Returns once the job has returned (at once when the thread is marked
  // suspended, for example when it was never activated), and marks it so.
  void Wait();

  // Whether the thread watches for its next job for a while before it
  // parks (the default): worth it where jobs follow each other closely, a
  // waste of a processor for a thread given one job a frame.
  void SetIdleSpin(bool spin) { fidlespin.store(spin, std::memory_order_relaxed); }

  int32_t State() const { return fstate.load(std::memory_order_acquire); }
  bool Suspended() const { return fsuspended.load(std::memory_order_acquire); }
  bool Running() const { return frunning.load(std::memory_order_acquire); }
  // The platform thread's id; the default id until the first job.
  std::thread::id ThreadId();

 private:
  friend bool I_IsThreadIdle(TKThread* thread);
  void Execute();

  std::atomic<bool> fsuspended{true};
  threadfunc_t ffunc;
  void* fparm = nullptr;
  std::thread fthread;
  std::atomic<int32_t> fstate{THR_IDLE};
  std::atomic<bool> fterminated{false};
  std::atomic<bool> frunning{false};
  std::atomic<bool> fidlespin{true};
  std::mutex fmutex;
  std::condition_variable fcond;
};

// False unless the thread is idle; an idle thread not yet marked suspended
// is marked so (it is parked already); then true.
bool I_IsThreadIdle(TKThread* thread);

// With the setting dotestactivethreads on, I_IsThreadIdle on every live
// thread object. The renderer calls it between the stages of a frame.
void I_SuspendIdleThreads();

// A pause inside a spin-wait loop.
inline void I_CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
// False on a single usable processor, where waiting by spinning only keeps
// the thread being waited for from running.
bool I_SpinAllowed();

// The number of live thread objects.
int32_t I_ThreadCount();

// Interlocked operations for the work queues of the renderer's threads.
// Increment returns the new value, exchange the old one.
inline int32_t I_AtomicIncrement(std::atomic<int32_t>& v) { return v.fetch_add(1) + 1; }
inline int32_t I_AtomicExchange(std::atomic<int32_t>& v, int32_t value) { return v.exchange(value); }
// The same on a plain aligned variable that every thread touches only
// through these operations.
inline int32_t I_AtomicIncrement(int32_t& v) { return std::atomic_ref<int32_t>(v).fetch_add(1) + 1; }
inline int32_t I_AtomicExchange(int32_t& v, int32_t value) {
  return std::atomic_ref<int32_t>(v).exchange(value);
}
