// Sound-effect buffers on the engine's mixer.
//
// The sound output works with one sound object and a set of static sample
// buffers, each created in its sound's own PCM format, filled through
// Lock/Unlock and then played once or looping with a volume and a pan in
// hundredths of a decibel. Volume runs from -10000 (silent) to 0 (full); a
// positive pan attenuates the left channel by that many hundredths of a dB,
// a negative one the right channel. A finished buffer reports that it no
// longer plays. The primary buffer only accepts its format and play call:
// the mixer's own format is fixed (i_mixer.h).
//
// All calls return I_DS_OK or one of the error codes below.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/i_mixer.h"

// A PCM wave format in the field order the sound files carry it.
struct waveformatex_t {
  uint16_t formattag = 0;       // 1 = PCM
  uint16_t channels = 0;
  uint32_t samplespersec = 0;
  uint32_t avgbytespersec = 0;
  uint16_t blockalign = 0;
  uint16_t bitspersample = 0;
  uint16_t cbsize = 0;
};
constexpr uint16_t WAVE_FORMAT_PCM = 1;

constexpr int I_DS_OK = 0;
constexpr int I_DSERR_INVALIDPARAM = -1;     // bad format, size or range
constexpr int I_DSERR_CONTROLUNAVAIL = -2;   // the buffer lacks that control
constexpr int I_DSERR_INVALIDCALL = -3;      // not possible on this buffer
constexpr int I_DSERR_NODRIVER = -4;         // no sound object

// Buffer capabilities.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr uint32_t DSBCAPS_STATIC = 0x00000002;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x00000040;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr uint32_t DSBPLAY_LOOPING = 0x00000001;
constexpr uint32_t DSBSTATUS_PLAYING = 0x00000001;
constexpr uint32_t DSBSTATUS_LOOPING = 0x00000004;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr int DSSCL_NORMAL = 1;
constexpr int DSSCL_PRIORITY = 2;

constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;

struct dsbufferdesc_t {
  uint32_t flags = 0;
  uint32_t bufferbytes = 0;               // 0 for the primary buffer
  const waveformatex_t* format = nullptr; // nullptr for the primary buffer
};

class TSoundBuffer {
 public:
  ~TSoundBuffer();
  TSoundBuffer(const TSoundBuffer&) = delete;
  TSoundBuffer& operator=(const TSoundBuffer&) = delete;

  int SetFormat(const waveformatex_t& format);  // primary buffer only
  int Play(uint32_t flags);                     // DSBPLAY_LOOPING or 0
  int Stop();
  int SetCurrentPosition(uint32_t bytes);
  int GetCurrentPosition(uint32_t* play, uint32_t* write);
  int SetVolume(int hundredths);                // -10000..0
  int GetVolume(int* hundredths);
  int SetPan(int hundredths);                   // -10000..10000
  int GetPan(int* hundredths);
  int SetFrequency(uint32_t rate);              // 0 = the format's rate
  int GetStatus(uint32_t* status);
  // A range that runs past the end wraps to the start into the second part.
  int Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
           uint32_t* bytes2, uint32_t flags);
  int Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
  // Stops and destroys the buffer; the pointer is invalid afterwards.
  void Release();

  bool IsPrimary() const { return voice_ == nullptr; }
  uint32_t Flags() const { return flags_; }

 private:
  friend class TSoundDevice;
  TSoundBuffer(uint32_t flags, std::unique_ptr<TMixerVoice> voice);
  uint32_t flags_;
  std::unique_ptr<TMixerVoice> voice_;  // nullptr for the primary buffer
  waveformatex_t primaryformat_{};
};

class TSoundDevice {
 public:
  explicit TSoundDevice(TMixer& mixer) : mixer_(mixer) {}
  int SetCooperativeLevel(void* window, int level);
  int CreateSoundBuffer(const dsbufferdesc_t& desc, TSoundBuffer** buffer);
  // Destroys the sound object. Its buffers must be released first.
  void Release();

 private:
  TMixer& mixer_;
};

// Creates the sound object on the engine's mixer and makes sure the mixer
// has an output (i_audio.h: the device, or the null output without one).
int I_SoundDeviceCreate(TSoundDevice** out);
// The same on a given mixer, without touching any output (tests).
int I_SoundDeviceCreateOn(TMixer& mixer, TSoundDevice** out);
