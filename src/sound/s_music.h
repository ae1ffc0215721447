// Music selection and dispatch: from a music number to the bytes that play
// (its lump, an external MP3 file or an external tracker module), and from
// the bytes, recognised by their content, to the back end that plays them;
// stop, pause, resume, volume and the per-pass service go to the back end
// of the music registered last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/sounds.h"

struct musicinfo_t;
struct song_t;
class TKStream;
class TKStringList;

enum musictype_t : uint8_t {
  mtype_none,
  mtype_mus,
  mtype_midi,
  mtype_mp3,
  mtype_mod,
  mtype_s3m,
  mtype_it,
  mtype_xm,
};

extern musictype_t currentmusictype;

// An external tracker module read whole from its pack stream; its bytes are
// a zone block (music tag) whose owner is `data`, so the zone may purge it.
class TExternalMusicInfo {
 public:
  explicit TExternalMusicInfo(TKStream& stream);
  ~TExternalMusicInfo();
  void* data = nullptr;
  int32_t size = 0;
};

// Starts the music of the table (ending the current one).
void S_ChangeMusic(int32_t musicnum, bool looping);
void S_ChangeMusicEntry(musicinfo_t* music, bool looping);
void S_EndMusic();
// Every blank and comma separates, the words upper-cased, empty ones dropped.
std::vector<std::string> S_SplitMusicAliases(const std::string& text);
// The list of external tracker modules.
void S_InitExternalMusic();
void S_ShutDownExternalMusic();
bool S_TryExternalMusic(musicinfo_t* music);
// The external modules listed, by lump name (tests).
int32_t S_ExternalMusicCount();

// Recognises the music by its content and starts its back end.
song_t* I_RegisterSong(const void* bytes, int32_t size);
void I_SetCurrentSong(song_t* song);
void I_ForgetSong(song_t* song);
void I_FreeSong(song_t* song);

// The dispatch to the back end of the current music type.
void I_StopCurrentMusic(song_t* song);
void I_SetCurrentMusicVolume(int32_t volume);
void I_PauseMusic();
void I_ResumeMusic();
// Once per pass of the main loop.
void I_UpdateMusic();
// For a mixer driven by hand on its own clock (the test capture): waits
// until the MUS and MIDI streams have played every event that is due at the
// clock's present time, so that the next render holds them however far the
// stream threads had fallen behind.
void I_SyncMusicStreams();

// Start-up and shut-down of every music back end, in their fixed order.
void I_InitMusicPlayers();
void I_ShutDownMusicPlayers();

// The 16-byte block that stands for an external MP3 as a song's bytes.
constexpr int32_t MP3BLOCKSIZE = 16;
void* S_NewMP3Block(TKStream* stream);
TKStream* S_MP3BlockStream(const void* block);
