/*
 * Gives audio threads one way to read the time and sleep until a moment, on system time or on time
 * moved by hand. A sleeper on the virtual clock wakes only if its cv is notified, which is the job
 * of its attached listener's ClockMoved.
 */
#include "platform/i_audioclock.h"

#include <algorithm>
#include <chrono>

uint64_t TRealClock::Now() const {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void TRealClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                           uint64_t t) {
  using namespace std::chrono;
  // The largest time means no deadline; converting it to a time point would overflow.
  if (t == UINT64_MAX) {
    cv.wait(lk);
    return;
  }
  // Counts from the same epoch as Now, so the two agree.
  steady_clock::time_point when{duration_cast<steady_clock::duration>(microseconds(t))};
  cv.wait_until(lk, when);
}

void TVirtualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                              uint64_t t) {
  // The time only moves through AdvanceTo, which wakes the listeners.
  if (Now() >= t) return;
  cv.wait(lk);
}

void TVirtualClock::Attach(TClockListener* l) {
  std::lock_guard lk(listenerlock_);
  listeners_.push_back(l);
}

void TVirtualClock::Detach(TClockListener* l) {
  std::lock_guard lk(listenerlock_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void TVirtualClock::AdvanceTo(uint64_t t) {
  // Held through the callbacks, so ClockMoved must not call Attach, Detach or AdvanceTo.
  std::lock_guard lk(listenerlock_);
  uint64_t cur = now_.load(std::memory_order_acquire);
  // An earlier time leaves the clock alone, yet the listeners are still called.
  if (t > cur) now_.store(t, std::memory_order_release);
  for (TClockListener* l : listeners_) l->ClockMoved();
}

namespace {
TRealClock realclock;
std::atomic<TAudioClock*> currentclock{nullptr};
}  // namespace

TAudioClock& I_AudioClock() {
  TAudioClock* c = currentclock.load(std::memory_order_acquire);
  return c ? *c : realclock;
}

void I_SetAudioClock(TAudioClock* clock) { currentclock.store(clock, std::memory_order_release); }
