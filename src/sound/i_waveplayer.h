// The frame of the own module players: one thread whose job loads a module
// and then fills wave-output buffers (eight of 16384 frames, 48000 Hz
// 16-bit stereo) one at a time as the device returns them, until it is told
// to stop. The main thread talks to the job through a state word (0 idle,
// 1 playing, 2 paused, 3 resumed, 4 stop requested), a running flag and a
// volume word, all atomic; a semaphore counts the free buffers between the
// device's notifications and the job.
//
// The job never ends the program: a wave-output error becomes a message for
// the main thread (I_AudioPostFatal) and the job ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

class TKThread;
class TWaveOut;

constexpr int32_t WAVEPLAYER_BUFFERS = 8;
constexpr int32_t WAVEPLAYER_FRAMES = 16384;
constexpr int32_t WAVEPLAYER_RATE = 48000;

enum : int32_t { mps_idle = 0, mps_playing = 1, mps_paused = 2, mps_resumed = 3, mps_stop = 4 };

class TWaveMusicPlayer {
 public:
  explicit TWaveMusicPlayer(const char* name);
  virtual ~TWaveMusicPlayer();
  TWaveMusicPlayer(const TWaveMusicPlayer&) = delete;
  TWaveMusicPlayer& operator=(const TWaveMusicPlayer&) = delete;

  void Init();
  // Stops the previous module (waiting until its job has closed the
  // device), then starts the job on this one, which the player has taken
  // over (Prepare ran on it first).
  void Start();
  void Pause();
  void Resume();
  void Stop();
  // Index 0..15 (clamped): volume index × 4369.
  void SetVolume(int32_t volume);
  void ShutDown();

  int32_t State() const { return state_.load(std::memory_order_acquire); }
  bool Running() const { return running_.load(std::memory_order_acquire); }
  int32_t VolumeWord() const { return volume_.load(std::memory_order_relaxed); }
  uint64_t BuffersWritten() const { return written_.load(std::memory_order_acquire); }
  // With a hand-driven mixer (tests, capture): waits until the job has at
  // least `frames` frames queued ahead of what the mixer played, or is no
  // longer playing (at most two seconds).
  void WaitAhead(int32_t frames);
  // Waits until the stop asked for has finished (the job is idle).
  void WaitIdle();
  // Waits until the job started last has loaded its module: true when it
  // plays, false when the load failed.
  bool WaitLoaded();

 protected:
  // On the job's thread: readies the module; false ends the job silently.
  virtual bool Load() = 0;
  // On the job's thread: renders one buffer of 2 × WAVEPLAYER_FRAMES
  // samples at the present volume.
  virtual void Fill(int16_t* samples) = 0;
  // On the job's thread, last: releases what Load took.
  virtual void Finish() {}

  std::atomic<int32_t> volume_{65535};

 private:
  static int32_t Job(void* parm);
  static void WaveCallback(TWaveOut*, int message, void* instance, uintptr_t, uintptr_t);
  void PlaybackLoop();
  void CloseOutput(TWaveOut* out);

  const char* name_;
  std::unique_ptr<TKThread> thread_;
  std::atomic<int32_t> state_{mps_idle};
  std::atomic<int32_t> running_{0};
  std::atomic<uint64_t> written_{0};
  std::atomic<int32_t> loaded_{0};  // 0 loading, 1 loaded, 2 failed
  std::atomic<bool> hurry_{false};  // shutting down: the queue is dropped
  std::unique_ptr<std::counting_semaphore<WAVEPLAYER_BUFFERS>> free_;
  std::mutex outlock_;  // guards out_ between the job and WaitAhead
  std::condition_variable progress_;
  TWaveOut* out_ = nullptr;
};

// The volume word of a music volume index: index × 4369, 0..65535.
int32_t I_WavePlayerVolume(int32_t volume);
