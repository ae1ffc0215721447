/*
 * Takes a music table entry to sound: it finds the bytes (external MP3, tracker module or lump),
 * and I_RegisterSong recognises them and starts a back end, noting its type in currentmusictype.
 * Stop, pause, resume, volume and per-pass service then switch on that type. The old music is
 * always ended before the new one is looked for. The stream, bytes and song handle of the current
 * music stay in its musicinfo_t until S_EndMusic releases them.
 */
#include "sound/s_music.h"

#include <cstring>
#include <map>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "platform/i_audio.h"
#include "platform/i_mixer.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "sound/i_midifile.h"
#include "sound/i_mik.h"
#include "sound/i_mod.h"
#include "sound/i_mp3music.h"
#include "sound/i_music.h"
#include "sound/i_s3m.h"
#include "sound/i_waveplayer.h"
#include "sound/s_sound.h"
#include "resources/sounds.h"

musictype_t currentmusictype = mtype_none;

namespace {

// The external modules by the lump name they replace.
std::map<std::string, std::unique_ptr<TExternalMusicInfo>>* externalmusic = nullptr;

bool StartsWith(const void* bytes, int32_t size, const char* magic, int32_t n) {
  return bytes && size >= n && std::memcmp(bytes, magic, size_t(n)) == 0;
}

// A pack stream that opened, or nil (the stream is freed then).
TKStream* OpenPackStream(TPakStream* s) {
  if (!s) return nullptr;
  if (s->IOResult() != 0 || !s->Found()) {
    delete s;
    return nullptr;
  }
  return s;
}

TKStream* OpenMP3(const std::string& file) {
  TPakStream* s = preferemp3namesingamedirectory ? TPakStream::CreateWithFolders(file, "", PAK_GameDirectories(), 2)
                                                  : new TPakStream(file, "MUSIC", "", 1);
  TKStream* r = OpenPackStream(s);
  if (r) r->OnBeginIO = I_SetDiskBusy;
  return r;
}

// The own module players and the module library stay ahead of a mixer
// that is driven by hand.
void I_WaitMusicPlayers(int32_t frames) {
  I_ModPlayer().WaitAhead(frames);
  I_S3MPlayer().WaitAhead(frames);
  I_MikPlayer().WaitAhead(frames);
}

std::string UpperText(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// External modules

TExternalMusicInfo::TExternalMusicInfo(TKStream& stream) {
  size = stream.Size();
  stream.Seek(0, 0);
  if (size < 0) size = 0;
  // An empty stream still gets one byte, so there is a block to own and free. Passing &data makes
  // this member the block's owner, which a purge sets to null; the object must therefore stay at
  // its address.
  Z_Malloc(size > 0 ? size : 1, ZT_MUSIC, &data);
  const int32_t got = size > 0 ? stream.Read(data, size) : 0;
  // A short read cuts the size to what arrived, a failed one to 0, for which I_RegisterSong starts
  // no player.
  if (got < size) size = got < 0 ? 0 : got;
}

TExternalMusicInfo::~TExternalMusicInfo() {
  if (data) Z_Free(data);
}

void S_InitExternalMusic() {
  if (!externalmusic) externalmusic = new std::map<std::string, std::unique_ptr<TExternalMusicInfo>>();
}

void S_ShutDownExternalMusic() {
  delete externalmusic;
  externalmusic = nullptr;
}

int32_t S_ExternalMusicCount() { return externalmusic ? int32_t(externalmusic->size()) : 0; }

// Looks for a module named like the music's lump, first among those already read, then as a file.
// music->lumpnum must name a real lump, which is why S_ChangeMusicEntry stores it first. On false
// nothing was registered and the caller plays the lump.
bool S_TryExternalMusic(musicinfo_t* music) {
  S_InitExternalMusic();
  const std::string key = UpperText(char8tostring(W_GetNameForNum(music->lumpnum)));
  if (key.empty()) return false;
  auto it = externalmusic->find(key);
  if (it != externalmusic->end()) {
    TExternalMusicInfo& info = *it->second;
    if (info.data) {
      // S_EndMusic left these bytes with the cache tag, which allows a purge; the music tag holds
      // them while they play.
      Z_ChangeTag(info.data, ZT_MUSIC);
      I_MusicSource = key;
      music->data = info.data;
      music->handle = I_RegisterSong(info.data, info.size);
      return true;
    }
    // The zone purged the bytes: read the file again.
    externalmusic->erase(it);
  }
  // The first file that opens wins: with both D_E1M1.MOD and D_E1M1.XM present, the MOD plays.
  for (const char* ext : {".MOD", ".S3M", ".IT", ".XM"}) {
    TKStream* s = OpenPackStream(TPakStream::CreateWithFolders(key + ext, "", PAK_GameDirectories(), 2));
    if (!s) continue;
    auto info = std::make_unique<TExternalMusicInfo>(*s);
    delete s;
    // The later move hands over the pointer but not the object, so this reference and the zone's
    // link to data both stay valid.
    TExternalMusicInfo& held = *info;
    (*externalmusic)[key] = std::move(info);
    I_MusicSource = key + ext;
    music->data = held.data;
    music->handle = I_RegisterSong(held.data, held.size);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Choosing the music

std::vector<std::string> S_SplitMusicAliases(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  // The added blank flushes the last word. In "e1m1, intro" the comma stores E1M1, the next blank
  // finds an empty word and stores nothing, and the added blank stores INTRO.
  for (char c : text + " ") {
    if (c == ' ' || c == ',') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
  }
  return out;
}

// The block holds only the stream's address, behind four signature bytes; music->mp3stream remains
// the owner. It is copied with memcpy because offset 4 need not be aligned for a pointer.
void* S_NewMP3Block(TKStream* stream) {
  void* block = Z_Malloc(MP3BLOCKSIZE, ZT_MUSIC, nullptr);
  std::memset(block, 0, MP3BLOCKSIZE);
  std::memcpy(block, "MP3\x1A", 4);
  std::memcpy(static_cast<uint8_t*>(block) + 4, &stream, sizeof stream);
  return block;
}

TKStream* S_MP3BlockStream(const void* block) {
  TKStream* s = nullptr;
  std::memcpy(&s, static_cast<const uint8_t*>(block) + 4, sizeof s);
  return s;
}

void S_ChangeMusic(int32_t musicnum, bool looping) {
  if (musicnum <= 0 || musicnum >= nummusic) {
    // A level past the table, or a bad number from data: no music.
    S_EndMusic();
    I_Warning("S_ChangeMusic(): Bad music number %d\r\n", musicnum);
    return;
  }
  musicinfo_t* music = &S_music[musicnum];
  // Music that is already playing runs on undisturbed, and the new looping flag is ignored. Names
  // are compared too, so two table entries with one name count as the same music.
  if (mus_playing == music || (mus_playing && mus_playing->name == music->name)) return;
  S_ChangeMusicEntry(music, looping);
}

void S_ChangeMusicEntry(musicinfo_t* music, bool looping) {
  // This has to come first: on a restart the new entry is the old one, and its stream and handle
  // must be released before they are set again.
  S_EndMusic();
  if (I_MusicDisabled()) {
    // -nomusic: the music is current, but nothing is looked for or plays.
    mus_playing = music;
    mus_looping = looping;
    return;
  }
  int32_t lump = music->lumpnum;
  // 0 means not looked up yet. For a music named e1m1 with the alias intro, the order is d_e1m1,
  // d_intro, e1m1, intro; several aliases are tried here as one unsplit text.
  if (lump == 0) {
    lump = -1;
    for (const std::string& n : {"d_" + music->name, "d_" + music->aliases, music->name}) {
      // Lump 0 is a lump like any other (a music WAD's first lump).
      const int32_t l = W_CheckNumForName(n);
      if (l >= 0) {
        lump = l;
        break;
      }
    }
    if (lump < 0) lump = W_CheckNumForName(music->aliases);
    // Found: kept for later plays; missing: looked for again next time.
    if (lump >= 0) music->lumpnum = lump;
  }
  // The explicit MP3 name goes first, then the music's name, then each alias, each of them plain
  // and then with d_ in front.
  if (usemp3 && !music->mp3stream) {
    std::vector<std::string> names;
    if (!music->mp3name.empty()) {
      names.push_back(music->mp3name + ".mp3");
      names.push_back("d_" + music->mp3name + ".mp3");
    }
    names.push_back(music->name + ".mp3");
    names.push_back("d_" + music->name + ".mp3");
    for (const std::string& w : S_SplitMusicAliases(music->aliases)) {
      names.push_back(w + ".mp3");
      names.push_back("d_" + w + ".mp3");
    }
    for (const std::string& n : names) {
      if ((music->mp3stream = OpenMP3(n)) != nullptr) {
        I_MusicSource = n;
        break;
      }
    }
  }
  // An MP3 wins over module and lump, so music without a lump can still play. A module needs the
  // lump, because its file is named after it.
  if (usemp3 && music->mp3stream) {
    music->data = S_NewMP3Block(music->mp3stream);
    music->handle = I_RegisterSong(music->data, MP3BLOCKSIZE);
  } else if (lump >= 0 && S_TryExternalMusic(music)) {
    // registered by the external module
  } else if (lump < 0) {
    I_Warning("S_ChangeMusic(): No lump for music %s\r\n", music->name);
    return;
  } else {
    I_MusicSource = char8tostring(W_GetNameForNum(lump));
    music->data = W_CacheLumpNum(lump, ZT_MUSIC);
    music->handle = I_RegisterSong(music->data, W_LumpLength(lump));
  }
  // The source name served the registration above; cleared, it cannot be taken for a later song's.
  I_MusicSource.clear();
  I_SetCurrentSong(music->handle);
  mus_playing = music;
  mus_looping = looping;
}

// I_FreeSong stops the back end before the stream or the bytes it reads are given up. An MP3 entry
// owns its stream and its small block, so both are freed. A lump or module is only retagged, which
// keeps it cached for the next play until the zone needs the room.
void S_EndMusic() {
  musicinfo_t* music = mus_playing;
  if (!music) return;
  if (mus_paused) I_ResumeMusic();
  I_FreeSong(music->handle);
  music->handle = nullptr;
  if (music->mp3stream) {
    delete music->mp3stream;
    music->mp3stream = nullptr;
    if (music->data) Z_Free(music->data);
  } else if (music->data) {
    Z_ChangeTag(music->data, ZT_CACHE);
  }
  music->data = nullptr;
  mus_playing = nullptr;
}

// ---------------------------------------------------------------------------
// Registering and dispatch

song_t* I_RegisterSong(const void* bytes, int32_t size) {
  auto* song = new song_t();
  song->eventcount = I_CountMusEvents(bytes, size);
  // MIDI and MP3 are stopped while the type still names them; once it changes, the dispatch no
  // longer reaches them.
  if (currentmusictype == mtype_midi) I_StopMidi();
  if (currentmusictype == mtype_mp3) I_StopMP3();
  // -nomusic: no back end plays.
  if (I_MusicDisabled() || !bytes || size <= 0) return song;
  // The content alone decides, and the order of the tests matters only where two could match.
  // Bytes that match nothing give a silent song and leave currentmusictype as it was.
  if (I_IsMod(bytes, size)) {
    currentmusictype = mtype_mod;
    // The volume first: the player's first buffers are filled at once.
    I_SetModVolume(music_volume);
    I_PlayMod(bytes, size);
  } else if (I_IsS3M(bytes, size)) {
    currentmusictype = mtype_s3m;
    I_SetMikVolume(music_volume, mtype_s3m);
    I_PlayMik(bytes, size, mtype_s3m);
    I_SetMikVolume(music_volume, mtype_s3m);
  } else if (I_IsXM(bytes, size)) {
    currentmusictype = mtype_xm;
    I_SetMikVolume(music_volume, mtype_xm);
    I_PlayMik(bytes, size, mtype_xm);
  } else if (I_IsIT(bytes, size)) {
    currentmusictype = mtype_it;
    I_SetMikVolume(music_volume, mtype_it);
    I_PlayMik(bytes, size, mtype_it);
  } else if (StartsWith(bytes, size, "MP3\x1A", 4) && size >= MP3BLOCKSIZE) {
    currentmusictype = mtype_mp3;
    I_PlayMP3(S_MP3BlockStream(bytes));
  } else if (StartsWith(bytes, size, "ID3\x04", 4)) {
    // an MP3 file as a lump: no music path
  } else if (I_MusToMidi(bytes, size, *song)) {
    lastmusicvolume = -1;
    song->events = song->converted;
    I_InitMusic();
    currentmusictype = mtype_mus;
    // Without an output stream the converted song cannot play. The caller gets nil, which
    // I_SetCurrentSong and I_FreeSong both accept.
    if (!musstream) {
      I_Warning("I_RegisterSong(): Could not initialize midi stream\r\n");
      currentmusictype = mtype_none;
      delete song;
      return nullptr;
    }
    for (midihdr_t& h : song->headers) {
      h.data = nullptr;
      h.flags.store(MHDR_DONE | MHDR_ISSTRM);
    }
  } else if (size > 4 && StartsWith(bytes, size, "MThd", 4)) {
    if (currentmusictype != mtype_midi) {
      I_ShutDownMusic();
      currentmusictype = mtype_midi;
    }
    I_PlayMidi(bytes, size, I_MusicSource);
    I_SetMidiVolume(music_volume);
  }
  return song;
}

void I_SetCurrentSong(song_t* song) {
  if (song && musstream && currentmusictype == mtype_mus) currentmussong = song;
}

// Stops the current back end, then clears currentmussong if it is this song, so that the pointer
// does not outlive the delete in I_FreeSong.
void I_ForgetSong(song_t* song) {
  I_StopCurrentMusic(song);
  if (song && song == currentmussong) currentmussong = nullptr;
}

void I_FreeSong(song_t* song) {
  if (!song) return;
  I_ForgetSong(song);
  delete song;
}

void I_StopCurrentMusic(song_t* song) {
  switch (currentmusictype) {
    case mtype_mus: I_StopMusic(song); break;
    case mtype_midi: I_StopMidi(); break;
    case mtype_mp3: I_StopMP3(); break;
    case mtype_mod: I_StopMod(); break;
    case mtype_s3m:
    case mtype_it:
    case mtype_xm: I_StopMik(currentmusictype); break;
    default: break;
  }
}

void I_PauseMusic() {
  switch (currentmusictype) {
    case mtype_mus: I_PauseSong(); break;
    case mtype_midi: I_PauseMidi(); break;
    case mtype_mp3: I_PauseMP3(); break;
    case mtype_mod: I_PauseMod(); break;
    case mtype_s3m:
    case mtype_it:
    case mtype_xm: I_PauseMik(currentmusictype); break;
    default: break;
  }
}

void I_ResumeMusic() {
  switch (currentmusictype) {
    case mtype_mus: I_ResumeSong(); break;
    case mtype_midi: I_ResumeMidi(); break;
    case mtype_mp3: I_ResumeMP3(); break;
    case mtype_mod: I_ResumeMod(); break;
    case mtype_s3m:
    case mtype_it:
    case mtype_xm: I_ResumeMik(currentmusictype); break;
    default: break;
  }
}

void I_SetCurrentMusicVolume(int32_t volume) {
  switch (currentmusictype) {
    case mtype_mus: I_SetMusicVolume(volume); break;
    case mtype_midi: I_SetMidiVolume(volume); break;
    case mtype_mp3: I_SetMP3Volume(volume); break;
    case mtype_mod: I_SetModVolume(volume); break;
    case mtype_s3m:
    case mtype_it:
    case mtype_xm: I_SetMikVolume(volume, currentmusictype); break;
    default: break;
  }
}

// MP3 gets no call here. The wait at the end covers 1/35 second, plus one frame because the
// division rounds down: at 44100 frames a second, 1260 + 1 = 1261.
void I_UpdateMusic() {
  switch (currentmusictype) {
    case mtype_mus: I_ProcessMusic(); break;
    case mtype_midi: I_ProcessMidi(); break;
    case mtype_mod: I_ProcessMod(); break;
    case mtype_s3m:
    case mtype_it:
    case mtype_xm: I_ProcessMik(currentmusictype); break;
    default: break;
  }
  // A hand-driven mixer (the test capture) renders right after this: the
  // own players are given the time to stay ahead of it, as a real output
  // would.
  if (I_AudioOutput() == audiooutput_t::manual) I_WaitMusicPlayers(I_MIXRATE / 35 + 1);
}

void I_SyncMusicStreams() {
  if (musstream) I_MidiStreamSync(musstream);
  if (TMidi* midi = I_MidiPlayer())
    if (TMidiOut* stream = midi->Stream()) I_MidiStreamSync(stream);
}

void I_InitMusicPlayers() {
  I_InitMusic();
  I_InitMidi();
  I_InitMP3();
  I_InitMod();
  I_InitMik();
  I_InitS3M();
}

// The MIDI and module players are stopped before they are shut down, whatever currentmusictype
// says.
void I_ShutDownMusicPlayers() {
  I_ShutDownMusic();
  I_StopMidi();
  I_ShutDownMidi();
  I_ShutDownMP3();
  I_StopMod();
  I_ShutDownMod();
  I_StopS3M();
  I_ShutDownS3M();
  I_StopMik(0);
  I_ShutDownMik();
}
