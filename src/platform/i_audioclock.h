// Clocks for the audio threads that keep time (the MIDI stream scheduler).
//
// The real clock is the monotonic system clock. The virtual clock stands
// still until its owner advances it, which lets tests step a MIDI stream
// through exact times. Times are microseconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Something that sleeps on a clock and must wake when the clock jumps.
class TClockListener {
 public:
  virtual ~TClockListener() = default;
  virtual void ClockMoved() = 0;
};

class TAudioClock {
 public:
  virtual ~TAudioClock() = default;
  virtual uint64_t Now() const = 0;
  // Sleeps on `cv` (whose mutex `lk` holds) until Now() >= t or the cv is
  // notified. The caller checks its condition again afterwards.
  virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                         uint64_t t) = 0;
  virtual void Attach(TClockListener*) {}
  virtual void Detach(TClockListener*) {}
};

class TRealClock : public TAudioClock {
 public:
  uint64_t Now() const override;
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                 uint64_t t) override;
};

class TVirtualClock : public TAudioClock {
 public:
  explicit TVirtualClock(uint64_t start = 0) : now_(start) {}
  uint64_t Now() const override { return now_.load(std::memory_order_acquire); }
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lk,
                 uint64_t t) override;
  void Attach(TClockListener* l) override;
  void Detach(TClockListener* l) override;
  // Moves the clock forward (never back) and wakes every listener.
  void AdvanceTo(uint64_t t);
  void Advance(uint64_t dt) { AdvanceTo(Now() + dt); }

 private:
  std::atomic<uint64_t> now_;
  std::mutex listenerlock_;
  std::vector<TClockListener*> listeners_;
};

// The clock new MIDI streams run on: the real clock unless a test set
// another. The clock must outlive every stream opened on it.
TAudioClock& I_AudioClock();
void I_SetAudioClock(TAudioClock* clock);  // nullptr restores the real clock
