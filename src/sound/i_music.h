// MUS music through the MIDI stream: the score is converted once into
// stream events (three 32-bit little-endian words each: delta, stream id,
// event word) and fed to the stream in blocks of up to 512 events through
// two headers used in turn; the song starts again when it is through. The
// module also opens and closes the stream device, which the standard MIDI
// file player uses in turn, and holds what the music back ends share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/i_midi.h"

constexpr int32_t MUS_BLOCKEVENTS = 512;
constexpr int32_t MUS_EVENTBYTES = 12;

// One registered music (every kind; the events only for MUS).
struct song_t {
  int32_t eventcount = 2;
  int32_t playposition = 0;
  std::vector<uint8_t> events;     // eventcount × 12 bytes, rewritten by the volume
  std::vector<uint8_t> converted;  // as the conversion made them
  midihdr_t headers[2];
};

extern TMidiOut* musstream;
extern int32_t musdevice;
extern midioutcaps_t muscaps;
extern bool musstarted;
extern song_t* currentmussong;
extern int32_t lastmusicvolume;

// The lump or file of the music being registered, for the back ends'
// warnings about damaged data: " (NAME)", or "" when none is known.
extern std::string I_MusicSource;
const char* I_MusicSourceText();
// True with -nomusic: no back end plays anything.
bool I_MusicDisabled();

// The device after -mididevice, or -1 (the mapper).
int32_t I_GetMidiDevice();
void I_InitMusic();
void I_ShutDownMusic();
// Score events (with the end) + 2; 2 for data that is no MUS score.
int32_t I_CountMusEvents(const void* bytes, int32_t size);
// Converts a MUS score into the song's converted events (and sets its
// event count); false for data that is no MUS score. A score cut short
// plays what it holds, with one warning.
bool I_MusToMidi(const void* bytes, int32_t size, song_t& song);
// The MIDI controller of a MUS system event (10..14); -1 for any other.
int32_t XLateMUSControl(int32_t value);
void I_ProcessMusic();
void I_SetMusicVolume(int32_t volume);
void I_StopMusic(song_t* song);
// A paused stream stops sending events, but the notes that sound go on
// until they are told to stop: pausing the music silences every channel,
// and the song's next notes sound again after the resume.
void I_SilenceMidiChannels(TMidiOut* out);
void I_PauseSong();
void I_ResumeSong();

// A stream event of the song: its three words.
uint32_t I_SongEventWord(const std::vector<uint8_t>& events, int32_t index, int word);
