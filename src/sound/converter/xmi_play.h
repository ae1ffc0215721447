// The converter window's MIDI output and input: the song held plays on a
// MIDI output device from the start, from the selected event or event by
// event, on a thread of its own that keeps time on the audio clock and
// turns the AdLib kinds and XMI into standard MIDI messages as it goes; and
// the selected track records what a MIDI input device plays.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "sound/converter/xmi_core.h"

class TMidiOut;
class TMidiIn;

// Settings.
extern int32_t MidiOutDevice;    // -1: the first device
extern int32_t MidiInDevice;     // -1: the first device
extern bool EchoInput;           // recorded messages go to the output too
extern int32_t RecordRefreshMs;  // least milliseconds between grid refreshes while recording

// Play modes.
enum : uint8_t { XMI_PLAY = 0, XMI_PLAYPOS = 1, XMI_STEP = 2, XMI_RECORD = 3 };
extern std::atomic<uint8_t> PlayMode;
// Non-zero while the playback thread runs; the stop button sets it to 0.
extern std::atomic<uint64_t> PlayThreadId;

// An event waiting to be played in step mode.
struct TStepEvent {
  bool Pending = false;
  Command Event;
  int32_t Track = 0;
  int32_t Index = 0;
};
extern TStepEvent PendingStep;

// The messages between the playback thread, the recording and the window.
constexpr int WM_XMI_PLAYSTATE = 0x471;     // 1 playing, 2 stopped, 3 recording
constexpr int WM_XMI_TRACKCHANGED = 0x472;  // track index
constexpr int WM_XMI_FETCHSTEP = 0x478;
constexpr int WM_XMI_LOG = 0x47F;           // a log line from another thread

// The tempo in effect at an event of a track: the last tempo event at or
// before it, else the song's initial tempo, else 500 000.
uint32_t XMI_TempoAt(int32_t track, int32_t index);

// The clock time (microseconds) at which the playback thread waits for its
// next tick, 0 while it does not wait. Tests on a virtual clock advance the
// clock to it.
uint64_t XMI_PlaybackDeadline();
// The ticks the playback thread has counted since it started.
uint64_t XMI_PlaybackTicks();
