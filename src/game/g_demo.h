// Demos: recordings of a game from its start, the settings it was started
// with and every player's tic command of every tic. Recording (-record),
// playback (-playdemo, the console's "playdemo", the title loop) and timed
// playback (-timedemo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/d_ticcmd.h"

constexpr uint8_t DEMOMARKER = 0x80;
constexpr int32_t DEMOVERSION = 206;
// The size of a current header and of a current tic record.
constexpr int32_t DEMOHEADERSIZE = 22;
constexpr int32_t DEMORECORDSIZE = 12;

// A demo's header, whichever version wrote it.
struct demoheader_t {
  bool magic = true;     // began with "DEMO"
  bool vanilla = false;  // versions 109 and 110 without the magic
  int32_t version = DEMOVERSION;
  int32_t skill = 2, episode = 1, map = 1;
  int32_t deathmatch = 0;
  bool respawn = false, fast = false, nomonsters = false;
  bool compatibility = false, randommonsters = false;
  int32_t randomstep = 0;
  int32_t dogs = 0, dogjumping = 0;
  int32_t consoleplayer = 0;
  bool ingame[4] = {true, false, false, false};
};

// The header and tic-record forms, field by field; the readers never read
// past `size`. DemoParseHeader gives the header's size, or 0 with `error`
// set when the data is no demo this program plays.
void G_WriteDemoHeader(const demoheader_t& header, std::vector<uint8_t>& out);
int32_t G_ParseDemoHeader(const uint8_t* data, int32_t size, demoheader_t& header, std::string& error);
int32_t G_DemoRecordSize(const demoheader_t& header);
// Whether a whole record of the header's version starts at pos: not the
// marker, not the end of the data, not cut by it.
bool G_DemoRecordAt(const demoheader_t& header, const uint8_t* data, int32_t size, int32_t pos);
// Writes the recorded fields of a current record (12 bytes at out).
void G_WriteDemoRecord(const ticcmd_t& cmd, uint8_t* out);
// Reads one record of the header's version into the recorded fields of cmd
// and clears the fields a demo does not carry (up/down, consistency, chat
// and one-shot), so that recorder and playback run the same commands.
void G_ReadDemoRecord(const demoheader_t& header, const uint8_t* in, ticcmd_t& cmd);

// Demo state.
extern bool netdemo;   // a demo with more than one player
extern bool timingdemo;  // -timedemo
extern bool forcecompatibilitymode;  // -forcecompatibilitymode

void G_RecordDemo(const std::string& name);
void G_BeginRecording();
// Whether a key that ends the recording is held or was pressed since the
// last recorded tic: "q", or End, each only while no control is bound to it.
bool G_EndRecordingKeyDown();
// The game's responder hands every key press to the recording.
void G_NoteRecordingKeyDown(int32_t key);
void G_WriteDemoTicCommand(ticcmd_t& cmd);
void G_ReadDemoTicCommand(ticcmd_t& cmd);
// True when the demo was found and playback was requested. With `anyfolder`
// (a name from the command line) a name with a folder is a file there;
// otherwise only files of the current folder are taken.
bool G_DeferedPlayDemo(const std::string& name, bool anyfolder = false);
void G_DoPlayDemo();
// Asks for a timed playback; false (nothing asked) when the name is neither
// a lump nor a file.
bool G_StartTimeDemo(const std::string& name);
// Ends a recording (the program ends with it) or a playback; true when
// playback ended.
bool G_CheckDemoStatus();
// Writes a recording under way without ending the program: the orderly
// shut-down and the fatal-error path call it.
void G_FinishRecording();
// The part of the demo already played, 0..65536.
int32_t G_DemoProgress();
// Whether the demo being played ends within the next `tics` tics: its
// marker or the end of its data comes before the records of that many tics.
bool G_DemoEndsWithin(int32_t tics);
bool G_IsVanillaDemo();
bool G_IsCompatibilityMode();
// The game version that the current play follows: the version of the demo
// being played back or set up, else this program's (DEMOVERSION). The
// OpenGL renderer's flats ask for it.
int32_t G_GetGameVersion();
// The name a demo is remembered by (a lump name or a file name).
const std::string& G_DemoName();

// Registers "playdemo" and installs the routines that play and the
// fatal-error path ask of demos.
void G_InitDemos();
void Cmd_PlayDemo(const std::string& name, const std::string&);
// Forgets every demo state (tests).
void G_ResetDemoState();
