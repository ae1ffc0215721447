// Standard MIDI files through the MIDI stream: one player, TMidi, keeps the
// file image in memory, merges its tracks in time order and converts them
// on the fly into two stream buffers of 1024 bytes that circulate between
// the converter and the device: the stream's callback refills each buffer
// as it comes back. The song loops; pause, resume and the volume
// (controller 7 on all 16 channels) go to the stream.
//
// The callback runs on the stream's own thread; everything it shares with
// the main thread is under one lock. It never ends the program nor writes
// the logs itself: its messages wait for the main thread (TMidi::Service).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/i_midi.h"

constexpr int32_t MIDI_BUFFERBYTES = 1024;

// Converter results.
enum : int32_t {
  CONVERTERR_NOERROR = 0,
  CONVERTERR_CORRUPT = -101,
  CONVERTERR_STUCK = -102,
  CONVERTERR_DONE = -103,
  CONVERTERR_BUFFERFULL = -104,
  CONVERTERR_METASKIP = -105,
};

// Callback states.
enum : int32_t { midistate_running = 0, midistate_stopping = 100, midistate_finished = 200, midistate_ending = 300 };

struct TrackState_t {
  uint32_t flags = 0;  // bit 0: end of track
  uint32_t length = 0;
  uint32_t start = 0;  // offsets into the image
  uint32_t position = 0;
  uint32_t nexttick = 0;
  uint8_t runningstatus = 0;
};

struct TrackEvent_t {
  uint32_t tick = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint32_t length = 0;
  std::vector<uint8_t> parameters;  // SysEx and meta data
  uint8_t metatype = 0;
};

struct ConvertInfo_t {
  midihdr_t header;
  std::vector<uint8_t> memory;
  uint32_t startoffset = 0;
  uint32_t maxlength = MIDI_BUFFERBYTES;
  uint32_t bytesrecorded = 0;
  uint32_t starttick = 0;
  bool timeup = false;
};

class TMidi {
 public:
  TMidi();
  ~TMidi();
  TMidi(const TMidi&) = delete;
  TMidi& operator=(const TMidi&) = delete;

  // Parses the image (kept by the caller) and sets up the stream; false
  // with a warning when the image or the device is unusable.
  bool LoadData(const uint8_t* data, uint32_t size, const std::string& name = "");
  bool Play(bool loop);
  bool Pause();
  bool Resume();
  bool Stop(bool reopen);
  bool IsPlaying();
  bool IsPaused();
  void SetVolume(int32_t percent);
  void SetAllChannelVolumes(int32_t percent);
  void SetChannelVolume(int32_t channel, int32_t percent);
  // On the main thread once per pass: the callback's messages go to the
  // logs, and a song that played out is stopped and set up again.
  void Service();
  // Drops the messages that wait for the main thread (the fuzz runs).
  void DiscardMessages();

  // State, for the tests.
  int32_t CallbackState();
  TMidiOut* Stream();
  uint32_t BufferTickLength();
  // Buffers handed to the stream and not yet back.
  int32_t QueuedBuffers();
  int32_t MasterVolume() const { return mastervolume_; }
  int32_t ChannelVolume(int32_t channel);
  // Converts into a buffer of the tests' own (no stream involved).
  int32_t ConvertToBuffer(uint32_t flags, ConvertInfo_t& buffer);
  bool ParseOnly(const uint8_t* data, uint32_t size);

  static void MidiProc(TMidiOut* handle, int message, void* instance, uintptr_t param1, uintptr_t param2);

 private:
  bool Parse(const uint8_t* data, uint32_t size);
  void ReportError(int32_t code);
  void ReportTrackError(const TrackState_t& track, const std::string& message);
  void DebugLog(const std::string& text);
  void Warn(const std::string& text);
  void BufferDone(midihdr_t* header);
  void PositionCallback(midihdr_t* header);
  bool StreamBufferSetup();
  void FreeBuffers();
  int32_t ConvertLocked(uint32_t flags, ConvertInfo_t& buffer);
  int32_t AddEventToStreamBuffer(TrackEvent_t& event, ConvertInfo_t& buffer);
  bool GetTrackEvent(TrackState_t& track, TrackEvent_t& event);
  bool GetTrackByte(TrackState_t& track, uint8_t& byte);
  bool GetTrackVDWord(TrackState_t& track, uint32_t& value);
  bool Rewind();
  bool StartTrack(TrackState_t& track);
  void SignalReturn();
  bool WaitReturn(int milliseconds);

  std::string name_;
  uint32_t datasize_ = 0;
  const uint8_t* data_ = nullptr;
  uint16_t format_ = 0;
  uint16_t trackcount_ = 0;
  uint16_t timedivision_ = 0;
  bool playing_ = false;
  TMidiOut* stream_ = nullptr;
  bool looped_ = false;
  uint32_t lasteventtime_ = 0;
  uint32_t buffertickLength_ = 0;
  uint32_t currenttempo_ = 0;
  uint32_t tempopercentage_ = 100;
  bool inserttempo_ = false;
  bool buffersprepared_ = false;
  int32_t currentbuffer_ = 0;
  int32_t device_ = MIDI_MAPPER;
  int32_t emptybuffers_ = 0;
  bool paused_ = false;
  int32_t callbackstate_ = midistate_running;
  std::vector<TrackState_t> tracks_;
  int32_t volumes_[16] = {};
  ConvertInfo_t buffers_[2];
  uint32_t converterstatus_ = 0;
  TrackEvent_t pending_;
  uint32_t storedthispass_ = 0;
  bool selfstop_ = false;
  int32_t mastervolume_ = 100;

  std::recursive_mutex lock_;  // the state shared with the callback
  std::mutex returnlock_;
  std::condition_variable returned_;
  bool returnsignal_ = false;
  std::mutex messagelock_;
  std::vector<std::pair<bool, std::string>> messages_;  // warning?, text
};

// The module routines: one player and the memory image of its file.
void I_InitMidi();
// Plays the image of a standard MIDI file (copied), looping.
void I_PlayMidi(const void* data, int32_t size, const std::string& name);
void I_StopMidi();
void I_PauseMidi();
void I_ResumeMidi();
void I_SetMidiVolume(int32_t volume);
void I_ProcessMidi();
void I_ShutDownMidi();
TMidi* I_MidiPlayer();
