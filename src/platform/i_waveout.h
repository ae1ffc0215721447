// Wave output: queued PCM buffers played through the engine's mixer.
//
// A player opens a stream in its PCM format (8 or 16 bits, mono or stereo,
// any rate; the mixer resamples to 48000 Hz), prepares headers, and writes
// them; the mixer plays the buffers back to back in the order written. Each
// buffer comes back marked WHDR_DONE with a WOM_DONE notification, in the
// same order. Close fails with WAVERR_STILLPLAYING while a buffer is queued.
// Pause holds the stream where it is; restart goes on; reset returns every
// buffer at once and goes back to position 0.
//
// Notifications run on a thread of the stream, never inside a call of the
// caller nor on the audio thread. They may write buffers again but must not
// close the stream, and must not end the program (see I_AudioPostFatal).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/i_soundbuffer.h"  // waveformatex_t
#include "platform/i_mixer.h"
#include "platform/i_mmresult.h"

constexpr int WAVE_MAPPER = -1;

constexpr int WAVERR_BADFORMAT = 32;
constexpr int WAVERR_STILLPLAYING = 33;
constexpr int WAVERR_UNPREPARED = 34;

constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

enum : int { WOM_OPEN = 1, WOM_CLOSE = 2, WOM_DONE = 3 };

struct wavehdr_t {
  uint8_t* data = nullptr;
  uint32_t bufferlength = 0;
  uint32_t bytesrecorded = 0;  // not used for output: the whole buffer plays
  uintptr_t user = 0;
  std::atomic<uint32_t> flags{0};
};

class TWaveOut;
using wavecallback_t = void (*)(TWaveOut* handle, int message, void* instance, uintptr_t param1,
                                uintptr_t param2);

int I_WaveOutGetNumDevs();
// Opens a stream on the engine's mixer (making sure it has an output).
int I_WaveOutOpen(TWaveOut** out, int device, const waveformatex_t* format,
                  wavecallback_t callback = nullptr, void* instance = nullptr);
// The same on a given mixer, without touching any output.
int I_WaveOutOpenOn(TMixer& mixer, TWaveOut** out, const waveformatex_t* format,
                    wavecallback_t callback = nullptr, void* instance = nullptr);
int I_WaveOutClose(TWaveOut* h);
int I_WaveOutPrepareHeader(TWaveOut* h, wavehdr_t* hdr);
int I_WaveOutUnprepareHeader(TWaveOut* h, wavehdr_t* hdr);  // an unprepared one is fine
int I_WaveOutWrite(TWaveOut* h, wavehdr_t* hdr);
int I_WaveOutPause(TWaveOut* h);
int I_WaveOutRestart(TWaveOut* h);
int I_WaveOutReset(TWaveOut* h);
// Bytes of the stream's own format played since open or reset.
int I_WaveOutGetPosition(TWaveOut* h, uint64_t* bytes);
int I_WaveOutSetVolume(TWaveOut* h, uint32_t leftright);  // low word left, high word right
// Waits until the notifications so far have been delivered (tests).
int I_WaveOutSync(TWaveOut* h);
std::string I_WaveOutGetErrorText(int code);
