// MIDI output and MIDI streams.
//
// The music players talk to MIDI devices through this layer:
//   - plain output: open a device, send short messages (status | data1 << 8 |
//     data2 << 16) and system-exclusive blocks, reset, set the volume;
//   - streams: queue buffers of timed events (three 32-bit words each: delta
//     ticks, stream id, event word) through prepared headers; a scheduler
//     thread plays them at their times on the stream's clock (i_audioclock.h),
//     honouring tempo events and the time division, and reports each buffer
//     back (MOM_DONE, header flag MHDR_DONE) in the order they were queued,
//     and each event flagged MEVT_F_CALLBACK (MOM_POSITIONCB, with the
//     event's byte offset in the header's `offset`). A stream opens paused;
//     restart plays, pause holds the position, stop returns every buffer and
//     goes back to position 0.
//
// Devices: the synthesizer back end (FluidSynth, rendered into the engine's
// mixer, with the soundfont named by `midi_soundfont`; it is listed only when
// that file exists) and any device added with I_MidiAddDevice (the recorder
// used by tests). Device -1 (MIDI_MAPPER) is the first device.
//
// Stream callbacks run on the stream's scheduler thread, never inside the
// caller's call; they may queue buffers (I_MidiStreamOut) and send messages,
// but must not close the stream (that call fails there). They must not end
// the program: a fatal condition goes to I_AudioPostFatal (i_audio.h). A plain
// output has no thread: it reports MOM_OPEN and MOM_CLOSE inside the open and
// close calls, and its long messages are done (MHDR_DONE) when the call
// returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/i_mmresult.h"

constexpr int MIDIERR_UNPREPARED = 64;
constexpr int MIDIERR_STILLPLAYING = 65;

constexpr int MIDI_MAPPER = -1;

// Header flags.
constexpr uint32_t MHDR_DONE = 0x01;
constexpr uint32_t MHDR_PREPARED = 0x02;
constexpr uint32_t MHDR_INQUEUE = 0x04;
constexpr uint32_t MHDR_ISSTRM = 0x08;

// Event word: type in bits 24-31, parameter in bits 0-23.
constexpr uint8_t MEVT_SHORTMSG = 0x00;
constexpr uint8_t MEVT_TEMPO = 0x01;
constexpr uint8_t MEVT_NOP = 0x02;
constexpr uint8_t MEVT_LONGMSG = 0x80;   // parameter: byte length of the data that follows
constexpr uint8_t MEVT_COMMENT = 0x82;
constexpr uint8_t MEVT_VERSION = 0x84;
constexpr uint32_t MEVT_F_LONG = 0x80000000;
constexpr uint32_t MEVT_F_CALLBACK = 0x40000000;

// Stream properties.
constexpr uint32_t MIDIPROP_SET = 0x80000000;
constexpr uint32_t MIDIPROP_GET = 0x40000000;
constexpr uint32_t MIDIPROP_TIMEDIV = 0x00000001;
constexpr uint32_t MIDIPROP_TEMPO = 0x00000002;

// Device capabilities.
constexpr uint32_t MIDICAPS_VOLUME = 0x0001;
constexpr uint32_t MIDICAPS_LRVOLUME = 0x0002;
constexpr uint32_t MIDICAPS_CACHE = 0x0004;
constexpr uint32_t MIDICAPS_STREAM = 0x0008;
constexpr uint16_t MOD_MIDIPORT = 1;
constexpr uint16_t MOD_SWSYNTH = 7;

// Callback messages.
enum : int { MOM_OPEN = 1, MOM_CLOSE = 2, MOM_DONE = 3, MOM_POSITIONCB = 4 };

struct midihdr_t {
  uint8_t* data = nullptr;
  uint32_t bufferlength = 0;
  uint32_t bytesrecorded = 0;
  uintptr_t user = 0;
  std::atomic<uint32_t> flags{0};
  uint32_t offset = 0;  // byte offset of the event of a position callback
};

struct midioutcaps_t {
  std::string name;
  uint16_t technology = MOD_SWSYNTH;
  uint16_t voices = 0;
  uint16_t notes = 0;
  uint16_t channelmask = 0xFFFF;
  uint32_t support = 0;
};

class TMidiOut;  // an open device or stream
using midicallback_t = void (*)(TMidiOut* handle, int message, void* instance, uintptr_t param1,
                                uintptr_t param2);

// A MIDI back end. Calls may come from several threads at once (the caller's
// and a stream's scheduler); an implementation serialises them itself. The
// time is the stream clock's time in microseconds at which the message is
// due (for messages sent directly: the time of the call).
class TMidiDevice {
 public:
  virtual ~TMidiDevice() = default;
  virtual void ShortMsg(uint32_t message, uint64_t time) = 0;
  virtual void LongMsg(const uint8_t* data, size_t length, uint64_t time) = 0;
  virtual void SetVolume(uint32_t /*leftright*/) {}
};

// Adds a device; it is listed after the ones before it, or before all of them
// (becoming the mapper's device) when `first` is set. The factory makes a new
// back end for each open, or returns nullptr with an error code. The result
// identifies the device for I_MidiRemoveDevice.
using mididevicefactory_t = std::function<std::unique_ptr<TMidiDevice>(int& error)>;
int I_MidiAddDevice(const midioutcaps_t& caps, mididevicefactory_t factory, bool first = false);
void I_MidiRemoveDevice(int id);

int I_MidiOutGetNumDevs();
// The mapper (-1) answers even when there is no device, with no support
// flags; opening it then fails with MMSYSERR_NODRIVER.
int I_MidiOutGetDevCaps(int device, midioutcaps_t* caps);
std::string I_MidiOutGetErrorText(int code);

// Plain output (no stream): messages play at once.
int I_MidiOutOpen(TMidiOut** out, int device, midicallback_t callback = nullptr,
                  void* instance = nullptr);
int I_MidiOutClose(TMidiOut* h);

// For plain outputs and streams alike.
int I_MidiOutShortMsg(TMidiOut* h, uint32_t message);
int I_MidiOutLongMsg(TMidiOut* h, midihdr_t* hdr);
// Turns every note of every channel off (sustain off, then all notes off on
// channels 0..15); on a stream it also returns the queued buffers.
int I_MidiOutReset(TMidiOut* h);
int I_MidiOutPrepareHeader(TMidiOut* h, midihdr_t* hdr);
int I_MidiOutUnprepareHeader(TMidiOut* h, midihdr_t* hdr);
int I_MidiOutSetVolume(TMidiOut* h, uint32_t leftright);  // low word left, high word right
int I_MidiOutGetVolume(TMidiOut* h, uint32_t* leftright);

// Streams.
int I_MidiStreamOpen(TMidiOut** out, int device, midicallback_t callback = nullptr,
                     void* instance = nullptr);
int I_MidiStreamClose(TMidiOut* h);  // MIDIERR_STILLPLAYING while buffers are queued
int I_MidiStreamOut(TMidiOut* h, midihdr_t* hdr);
int I_MidiStreamRestart(TMidiOut* h);
int I_MidiStreamPause(TMidiOut* h);
int I_MidiStreamStop(TMidiOut* h);
// MIDIPROP_SET or MIDIPROP_GET with MIDIPROP_TIMEDIV (ticks per quarter note)
// or MIDIPROP_TEMPO (microseconds per quarter note). A stream that is given
// neither counts 24 ticks per quarter note, the MIDI clock's rate, at 500000
// microseconds per quarter note. (The score music that never sets a division
// plays at 0x2A000 microseconds per quarter note: 24 ticks of it are about
// 140 a second.)
int I_MidiStreamProperty(TMidiOut* h, uint32_t* value, uint32_t flags);
// The stream's position in ticks and in microseconds of stream time.
int I_MidiStreamPosition(TMidiOut* h, uint64_t* ticks, uint64_t* micros);
// Waits until the scheduler has played everything that is due at the clock's
// present time and delivered the callbacks so far (tests on a virtual clock).
int I_MidiStreamSync(TMidiOut* h);

// The recorder back end: keeps every message with its due time.
struct midirecord_t {
  uint64_t time = 0;
  std::vector<uint8_t> bytes;  // a short message as 1 to 3 bytes, or a SysEx block
};

class TMidiRecorder {
 public:
  std::vector<midirecord_t> Events() const;
  void Clear();
  uint32_t Volume() const;
  // Adds this recorder as a device (see I_MidiAddDevice); every open of the
  // device records here.
  int Install(bool first = true, const std::string& name = "Recorder");
  void Record(uint64_t time, const uint8_t* bytes, size_t length);
  void SetVolume(uint32_t v);

 private:
  mutable std::mutex lock_;
  std::vector<midirecord_t> events_;
  uint32_t volume_ = 0xFFFFFFFF;
};

// The soundfont of the synthesizer back end (a setting of the defaults
// table): the General MIDI soundfont of the Debian package by default.
inline constexpr const char* MIDI_DEFAULT_SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
extern std::string midi_soundfont;
