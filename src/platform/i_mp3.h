// MP3 music: a decoder (libmpg123) on a thread of its own, feeding a
// wave-out stream (i_waveout.h) on the engine's mixer.
//
// The player reads through a TAudioReader, so any of the engine's streams
// can serve (TStreamAudioReader adapts a stream class with Read and Seek).
// The reader must stay valid until the player is stopped or destroyed.
// Open checks the data and reads its format; Play starts the thread, which
// decodes from the start to the end of the stream once and then falls
// silent. Pause holds the output at once; Resume goes on where it stopped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class TAudioReader {
 public:
  virtual ~TAudioReader() = default;
  // Bytes read (0 at the end), or -1 on an error.
  virtual long Read(void* buffer, size_t count) = 0;
  // whence as for fseek (SEEK_SET, SEEK_CUR, SEEK_END); the new position,
  // or -1 when the stream cannot go there.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
};

// Adapts a stream whose Seek takes an origin 0 (start), 1 (current) or
// 2 (back from the end: the position becomes size - offset).
template <class Stream>
class TStreamAudioReader : public TAudioReader {
 public:
  explicit TStreamAudioReader(Stream& s) : s_(s) {}
  long Read(void* buffer, size_t count) override {
    return long(s_.Read(buffer, int32_t(count > 0x7FFFFFFF ? 0x7FFFFFFF : count)));
  }
  int64_t Seek(int64_t offset, int whence) override {
    int32_t to = whence == SEEK_END ? s_.Seek(int32_t(-offset), 2)
                                    : s_.Seek(int32_t(offset), whence == SEEK_CUR ? 1 : 0);
    return to < 0 ? -1 : int64_t(to);
  }

 private:
  Stream& s_;
};

// A reader over bytes in memory (owned by the caller).
class TMemoryAudioReader : public TAudioReader {
 public:
  TMemoryAudioReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  long Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int whence) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

struct mpg123_handle_struct;
class TWaveOut;

class TMp3Player {
 public:
  TMp3Player();
  ~TMp3Player();  // stops first
  TMp3Player(const TMp3Player&) = delete;
  TMp3Player& operator=(const TMp3Player&) = delete;

  // False (with Error()) when the data is no MPEG audio the decoder reads.
  bool Open(TAudioReader* reader);
  // Decoder option: gapless decoding (trims the encoder's padding).
  void SetGapless(bool on);
  // Starts the decoding thread; false when not opened or already playing.
  bool Play();
  bool IsPlaying() const;
  void Stop();
  void Pause();
  void Resume();
  // The output's gain, low word left and high word right (0xFFFF full),
  // kept for the output that the next Play opens.
  void SetVolume(uint32_t leftright);
  int Rate() const { return rate_; }
  std::string Error() const;

 private:
  static void WaveCallback(TWaveOut*, int message, void* instance, uintptr_t, uintptr_t);
  void Run();

  mpg123_handle_struct* mh_ = nullptr;
  TAudioReader* reader_ = nullptr;
  long rate_ = 0;
  bool gapless_ = true;

  mutable std::mutex lock_;
  std::condition_variable cv_;
  std::thread thread_;
  bool running_ = false;
  bool stop_ = false;
  bool paused_ = false;
  int freebuffers_ = 0;
  uint32_t volume_ = 0xFFFFFFFF;
  TWaveOut* out_ = nullptr;
  std::string error_;
};
