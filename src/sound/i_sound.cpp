/*
 * Plays sound effects by giving each one a buffer of its own on the sound device and copying the
 * samples into it. I_StartSound picks a slot, has CacheSFX load the data and its format record,
 * passes that format through the shared waveformat to CreateBuffer, and ends in I_RestartChannel,
 * which issues the handle used later to change, stop or query the sound. Without a device, starts
 * still return handles but nothing is heard. While a test capture runs, I_UpdateSoundOutput also
 * drives the mixer, one tic per call.
 */
#include "sound/i_sound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "platform/i_audio.h"
#include "platform/i_audioclock.h"
#include "platform/i_mixer.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "sound/s_audiolib.h"
#include "sound/s_music.h"
#include "sound/s_sound.h"
#include "resources/sounds.h"

TSoundDevice* dsound = nullptr;
soundslot_t soundslots[NUMSOUNDSLOTS];

namespace {

TSoundBuffer* primarybuffer = nullptr;
// Shared between I_LoadWaveFormat, which fills it from a sound's record, and CreateBuffer, which
// derives the block size and hands it to the device. Load the format right before creating a
// buffer, or the previous sound's format is used.
waveformatex_t waveformat;
// Starts at 1 because 0 is the handle of an unused slot and the result of a failed start.
uint32_t handlecounter = 1;
// Indexed by sound id and grown on demand by I_GetSoundFormat, so a reference into it can go stale
// when a higher id is asked for.
std::vector<sfxformat_t> sfxformats;

// The test capture (ZORV_TEST_AUDIO_CAPTURE): the mixer is driven by the
// sound code, one tic of audio per pass.
bool capturing = false;
uint64_t capturetics = 0;
// With the capture the MIDI streams run on the time of the audio rendered
// into it, not on the wall clock. It lives as long as the program (streams
// may close after the sound output).
TVirtualClock* captureclock = nullptr;

// With the capture, ZORV_TEST_SOUNDS lists sounds to play one after another
// ("name:volume:separation;..."), each after a silent tic, so that the
// capture holds each on its own.
struct testsound_t {
  std::string name;
  int32_t volume, separation;
};
std::vector<testsound_t> testsounds;
size_t nexttestsound = 0;
int quiettics = 0;

// Splits the list at semicolons and each item at its first two colons: "pistol:15:128" gives the
// name "pistol", volume 15 and separation 128. An item with fewer than two colons is skipped,
// which also takes care of an empty item after a trailing semicolon.
void ReadTestSounds() {
  testsounds.clear();
  nexttestsound = 0;
  const char* list = std::getenv("ZORV_TEST_SOUNDS");
  if (!list) return;
  std::string all = list;
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find(';', at);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(at, end - at);
    const size_t c1 = item.find(':'), c2 = c1 == std::string::npos ? c1 : item.find(':', c1 + 1);
    if (c2 != std::string::npos)
      testsounds.push_back({item.substr(0, c1), TextToInt(item.substr(c1 + 1, c2 - c1 - 1)), TextToInt(item.substr(c2 + 1))});
    at = end + 1;
  }
}

const uint8_t volumetable[16] = {0, 96, 128, 168, 186, 200, 212, 222, 230, 237, 243, 248, 250, 252, 254, 255};

uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Reads a WAVEFORMATEX from 18 bytes into the record; the warning names the
// sound as the caller spells it.
bool TakeFormat(const uint8_t* p, const std::string& shown, sfxformat_t& f) {
  const uint16_t tag = Rd16(p), channels = Rd16(p + 2), bits = Rd16(p + 14);
  const uint32_t rate = Rd32(p + 4), avg = Rd32(p + 8);
  if (tag != WAVE_FORMAT_PCM) {
    I_Warning("CacheSFX(): Sound %s is not a WAV file\r\n", shown);
    return false;
  }
  // Formats the output cannot play are refused here, as damaged files, so
  // that no buffer is ever asked for them.
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < DSBFREQUENCY_MIN ||
      rate > DSBFREQUENCY_MAX) {
    I_Warning("CacheSFX(): Sound %s has invalid fmt CHUNK\r\n", shown);
    return false;
  }
  f.formattag = tag;
  f.samplespersec = rate;
  f.avgbytespersec = avg;
  f.bitspersample = uint8_t(bits);
  f.channels = uint8_t(channels);
  return true;
}

// The frames of one tic at the mixer's rate, spread so that 35 tics make a
// second exactly.
int TicFrames(uint64_t tic) { return int((tic + 1) * I_MIXRATE / 35 - tic * I_MIXRATE / 35); }

bool AnySlotPlaying() {
  for (int32_t i = 0; i < NUMSOUNDSLOTS; i++)
    if (I_SlotIsPlaying(i)) return true;
  return false;
}

int CreateBuffer(const sfxformat_t& f, TSoundBuffer** out) {
  // Bytes per frame, worked out here rather than taken from the file: 16-bit stereo gives 2 * 16 /
  // 8 = 4.
  waveformat.blockalign = uint16_t(waveformat.channels * waveformat.bitspersample / 8);
  waveformat.cbsize = 0;
  dsbufferdesc_t desc;
  desc.flags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
               DSBCAPS_GETCURRENTPOSITION2;
  // A sound shorter than the smallest buffer plays in one of that size,
  // the rest silent.
  desc.bufferbytes = std::max(f.size, DSBSIZE_MIN);
  desc.format = &waveformat;
  return dsound->CreateSoundBuffer(desc, out);
}

}  // namespace

void I_ParseClassicSound(const uint8_t* data, int32_t length, const std::string& name, sfxformat_t& f) {
  // Size 0 marks the sound as unplayable and stays so on the early returns below; I_StartSound
  // checks for it.
  f.size = 0;
  if (length < 8) {
    I_Warning("CacheSFX(): Sound %s has invalid size\r\n", name);
    return;
  }
  const uint32_t rate = Rd16(data + 2);
  if (rate < DSBFREQUENCY_MIN) {
    I_Warning("CacheSFX(): Sound %s has invalid sample rate %d\r\n", name, int32_t(rate));
    return;
  }
  // The samples follow the 8-byte header; the count says how many of them
  // belong to the sound.
  f.size = std::min<uint32_t>(Rd32(data + 4), uint32_t(length - 8));
  f.offset = 8;
  f.formattag = WAVE_FORMAT_PCM;
  f.samplespersec = rate;
  f.avgbytespersec = rate;
  f.bitspersample = 8;
  f.channels = 1;
}

namespace {

// Looks in the packs through the audio library first, then for "ds" + name + ".wav", then for name
// + ".wav". A false result makes CacheSFX go on to the lump.
bool ReadExternal(sfxinfo_t& s, sfxformat_t& f) {
  if (!Audiolib_IsSafeSoundName(s.name)) {
    I_Warning("CacheSFX(): Sound name %s can not name a file\r\n", s.name);
    // This mark keeps CacheSFX from trying the external file again for this sound.
    f.source = sfxsrc_externalfailed;
    return false;
  }
  TKStream* st = nullptr;
  if (!Audiolib_SearchSoundPAK(s.name, st, false)) {
    for (const std::string& file : {"ds" + s.name + ".wav", s.name + ".wav"}) {
      TPakStream* ps = preferewavnamesingamedirectory ? TPakStream::CreateWithFolders(file, "", PAK_GameDirectories(), 2)
                                                      : new TPakStream(file, "SOUNDS", "", 1);
      ps->OnBeginIO = I_SetDiskBusy;
      if (ps->IOResult() == 0 && ps->Found()) {
        st = ps;
        break;
      }
      delete ps;
    }
  }
  if (!st) return false;
  // The file is parsed into a copy, so one that fails halfway does not leave its format mixed into
  // the sound's record.
  sfxformat_t nf = f;
  const bool ok = I_ReadWavStream(*st, s.name, nf, &s.data);
  delete st;
  if (!ok) return false;
  // I_ReadWavStream stores the bare samples without the file's header, so they begin at the start
  // of the block.
  nf.offset = 0;
  nf.source = sfxsrc_external;
  f = nf;
  return true;
}

}  // namespace

// Turns a volume of 0 to 15 into the buffer's attenuation, where 0 is full level. Volume 15 gives
// 256 * 10000 / 256 - 10000 = 0, volume 8 gives 9023 - 10000 = -977 and volume 0 gives 39 - 10000
// = -9961. Values outside the range are clamped first, which also keeps the table index valid.
int32_t I_VolumeToAttenuation(int32_t volume) {
  volume = std::clamp(volume, 0, 15);
  return ((volumetable[volume] + 1) * 10000) / 256 - 10000;
}

// The curve is quadratic with its centre at 128: separation 0 gives -1250, 128 gives 0 and 255
// gives 3711. The clamp keeps the product within 32 bits.
int32_t I_SepToPan(int32_t separation) {
  separation = std::clamp(separation, 0, 255);
  return ((separation * separation - 16384) * 20000) / 262144;
}

// Creates the record on first use, with size 0 and no source. Negative ids share record 0. The
// returned reference holds until a higher id grows the vector or I_ShutDownSound clears it.
sfxformat_t& I_GetSoundFormat(int32_t sfx_id) {
  if (sfx_id < 0) sfx_id = 0;
  if (size_t(sfx_id) >= sfxformats.size()) sfxformats.resize(size_t(sfx_id) + 1);
  return sfxformats[size_t(sfx_id)];
}

void I_LoadWaveFormat(int32_t sfx_id) {
  const sfxformat_t& f = I_GetSoundFormat(sfx_id);
  waveformat.formattag = f.formattag;
  waveformat.samplespersec = f.samplespersec;
  waveformat.avgbytespersec = f.avgbytespersec;
  waveformat.bitspersample = f.bitspersample;
  waveformat.channels = f.channels;
}

void I_InitSound() {
  // Test seam of the end-to-end tests, not a feature of the game: with
  // ZORV_TEST_AUDIO_CAPTURE naming a WAV file, the mixer renders nothing by
  // itself; each pass renders one tic of audio into that file, and the
  // shut-down renders what still plays. Unset, nothing changes.
  const char* capture = std::getenv("ZORV_TEST_AUDIO_CAPTURE");
  if (capture && *capture && !capturing) {
    // The output has to be in manual mode before the capture starts, since from then on the mixer
    // is driven by I_UpdateSoundOutput.
    I_AudioStartOutput(audiooutput_t::manual);
    capturing = I_Mixer().StartCapture(capture);
    capturetics = 0;
    if (capturing) {
      if (!captureclock) captureclock = new TVirtualClock(0);
      I_SetAudioClock(captureclock);
    }
    if (capturing) ReadTestSounds();
  }
  // This comes after the capture set-up, so a capture can still run with -nosound. The device
  // pointer then stays null, which the functions below test for.
  if (M_FindParam("-nosound") > 0) return;
  const int r = I_SoundDeviceCreate(&dsound);
  if (r != I_DS_OK) {
    PrintText(FormatText("I_InitSound(): DirectSoundCreate Failed, result = %d", r));
    dsound = nullptr;
    return;
  }
  const int c = dsound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
  if (c != I_DS_OK) I_Error("I_InitSound(): DirectSound.SetCooperativeLevel Failed, result = %d", c);
  waveformat = waveformatex_t();
  waveformat.formattag = WAVE_FORMAT_PCM;
  waveformat.channels = 1;
  waveformat.samplespersec = 11025;
  waveformat.avgbytespersec = 11025;
  waveformat.blockalign = 1;
  waveformat.bitspersample = 8;
  dsbufferdesc_t desc;
  desc.flags = DSBCAPS_PRIMARYBUFFER;
  const int p = dsound->CreateSoundBuffer(desc, &primarybuffer);
  if (p != I_DS_OK) {
    // A missing primary buffer is only warned about; the effects play through buffers of their
    // own.
    I_Warning("I_InitSound(): Unable to access primary sound buffer, result = %d", p);
  } else {
    const int s = primarybuffer->SetFormat(waveformat);
    if (s != I_DS_OK) I_Warning("I_InitSound(): Unable to set primary sound buffer format, result = %d", s);
    primarybuffer->Play(DSBPLAY_LOOPING);
  }
  for (soundslot_t& slot : soundslots) slot = soundslot_t();
  // CacheSFX takes a non-null pointer as already loaded, so clearing them makes each sound load
  // again on its next start.
  for (int32_t i = 0; i < numsfx; i++) S_sfx[i].data = nullptr;
}

void I_UpdateSoundOutput() {
  if (!capturing) return;
  if (nexttestsound < testsounds.size() && !AnySlotPlaying()) {
    // The first pass with no slot playing only raises the counter from 0 to 1 and renders a silent
    // tic; the second starts the next listed sound and resets it.
    if (quiettics++ >= 1) {
      const testsound_t& t = testsounds[nexttestsound++];
      const int32_t n = S_GetSoundNumForName(t.name);
      // Unknown names and sound 0 are passed over, but their list entry is used up, so the list
      // still comes to its end.
      if (n > 0 && n < numsfx) I_StartSound(n, t.volume, t.separation, 128, 64);
      quiettics = 0;
    }
  }
  I_SyncMusicStreams();
  I_Mixer().Render(TicFrames(capturetics++));
  // The clock moves after the tic has been rendered and is computed from the total, so rounding
  // does not add up: after 35 tics it stands at exactly 1000000.
  if (captureclock) captureclock->AdvanceTo(capturetics * 1000000 / 35);
}

void I_ShutDownSound() {
  if (capturing) {
    // What still plays (and the test sounds) is heard to its end, within
    // a hundred seconds.
    I_UpdateSoundOutput();
    // The limit of 3500 tics is 100 seconds at 35 tics each, so a sound that does not end cannot
    // hold up the shut-down. This has to run before the slots are released below, or there would
    // be nothing left to render.
    for (int n = 0; n < 3500 && (AnySlotPlaying() || nexttestsound < testsounds.size()); n++) I_UpdateSoundOutput();
    I_UpdateSoundOutput();
    I_Mixer().StopCapture();
    capturing = false;
  }
  if (dsound) {
    // The buffers go back before the device that made them. I_ReleaseSlot does nothing once dsound
    // is null, so this order must be kept.
    for (int32_t i = 0; i < NUMSOUNDSLOTS; i++) I_ReleaseSlot(i);
    for (soundslot_t& slot : soundslots) slot = soundslot_t();
    if (primarybuffer) primarybuffer->Release();
    primarybuffer = nullptr;
    dsound->Release();
    dsound = nullptr;
  }
  sfxformats.clear();
  sfxformats.shrink_to_fit();
  S_FreeSoundLists();
}

// Asks the buffer itself and clears the slot's playing flag once the sound has ended. The buffer
// stays in the slot, so that I_StartSound can play the same sound again without a new copy.
bool I_SlotIsPlaying(int32_t slot) {
  if (!dsound || slot < 0 || slot >= NUMSOUNDSLOTS) return false;
  soundslot_t& s = soundslots[slot];
  if (!s.buffer || !s.playing) return false;
  uint32_t status = 0;
  s.buffer->GetStatus(&status);
  if (status & DSBSTATUS_PLAYING) return true;
  s.playing = 0;
  return false;
}

// Frees the buffer but leaves the sound number and handle; a null buffer is what marks a slot as
// free. The slot number is not checked, so it must lie within the table.
void I_ReleaseSlot(int32_t slot) {
  soundslot_t& s = soundslots[slot];
  if (!dsound || !s.buffer) return;
  s.buffer->Stop();
  s.buffer->Release();
  s.buffer = nullptr;
}

// Plays the buffer already in the slot from its beginning. Each call issues a new handle, so a
// handle from an earlier use of the slot no longer matches and cannot change or stop the new
// sound.
uint32_t I_RestartChannel(int32_t slot, int32_t volume, int32_t separation) {
  if (!dsound) return handlecounter++;
  soundslot_t& s = soundslots[slot];
  s.playing = 1;
  if (!s.buffer) I_Error("I_RestartChannel(): Restarting dead sound at channel %d", slot);
  s.buffer->Stop();
  s.buffer->SetCurrentPosition(0);
  s.buffer->SetPan(I_SepToPan(separation));
  s.buffer->SetVolume(I_VolumeToAttenuation(volume));
  s.buffer->Play(0);
  s.handle = handlecounter;
  return handlecounter++;
}

// Chooses a slot in this order: one that holds the same sound and has finished, whose buffer is
// simply replayed; a free one; or the one with the oldest handle, even if it is still playing. The
// sound id must be a valid index into S_sfx. Pitch and priority are ignored.
uint32_t I_StartSound(int32_t sfx_id, int32_t volume, int32_t separation, int32_t, int32_t) {
  if (!dsound) return handlecounter++;
  int32_t freeslot = -1, oldest = -1;
  uint32_t oldestage = 0;
  for (int32_t i = 0; i < NUMSOUNDSLOTS; i++) {
    soundslot_t& s = soundslots[i];
    if (!s.buffer) {
      freeslot = i;
      continue;
    }
    if (s.sfxnum == sfx_id && !I_SlotIsPlaying(i)) return I_RestartChannel(i, volume, separation);
    // The age is counted in handles issued since. With the counter at 50, slots with handles 40
    // and 45 have ages 10 and 5, so the first is taken. Unsigned subtraction keeps this right when
    // the counter wraps.
    const uint32_t age = handlecounter - s.handle;
    if (oldest < 0 || age > oldestage) {
      oldest = i;
      oldestage = age;
    }
  }
  const int32_t target = freeslot >= 0 ? freeslot : oldest;

  sfxinfo_t& sfx = S_sfx[sfx_id];
  CacheSFX(sfx_id);
  I_LoadWaveFormat(sfx_id);
  sfxformat_t* f = &I_GetSoundFormat(sfx_id);
  if (f->size == 0) {
    I_Warning("I_StartSound(): Sound %d(%s) has zero length.\r\n", sfx_id, sfx.name);
    return handlecounter++;  // a handle of its own, which no slot holds and so never plays
  }
  TSoundBuffer* buffer = nullptr;
  int r = CreateBuffer(*f, &buffer);
  // The device refused the external file's format, so the file is marked as failed and its data
  // freed; CacheSFX then loads the lump instead. Both the pointer and the mark must change, or the
  // same file would be taken again.
  if (r != I_DS_OK && f->source == sfxsrc_external) {
    I_Warning("I_StartSound(): External sound %d caused a problem and will be discarded\r\n", sfx_id);
    f->source = sfxsrc_externalfailed;
    Z_Free(sfx.data);
    sfx.data = nullptr;
    CacheSFX(sfx_id);
    I_LoadWaveFormat(sfx_id);
    f = &I_GetSoundFormat(sfx_id);
    if (f->size == 0) {
      I_Warning("I_StartSound(): Sound %d(%s) has zero length.\r\n", sfx_id, sfx.name);
      return handlecounter++;
    }
    r = CreateBuffer(*f, &buffer);
  }
  if (r != I_DS_OK) {
    // Last attempt, with the byte rate computed instead of taken from the file: 16-bit stereo at
    // 22050 gives 2 * 22050 * 16 / 8 = 88200. If that works, the record keeps the value and later
    // starts need no retry.
    waveformat.avgbytespersec = uint32_t(waveformat.channels) * waveformat.samplespersec * waveformat.bitspersample / 8;
    r = CreateBuffer(*f, &buffer);
    if (r == I_DS_OK) f->avgbytespersec = waveformat.avgbytespersec;
  }
  // Gives back the new buffer, if there is one, and returns 0. No slot has been touched by then,
  // so the sound in the chosen slot goes on.
  auto failed = [&](const char* step) -> uint32_t {
    if (buffer) buffer->Release();
    I_DevError("I_StartSound(): %s failed, result = %d. Sound id = %d (%s).\r\n", step, r, sfx_id, sfx.name);
    return 0;
  };
  if (r != I_DS_OK) return failed("CreateSoundBuffer()");
  void* part1 = nullptr;
  uint32_t bytes1 = 0;
  r = buffer->Lock(0, f->size, &part1, &bytes1, nullptr, nullptr, 0);
  if (r != I_DS_OK) return failed("SoundBuffer.Lock()");
  // The offset skips whatever header precedes the samples in the cached data: 8 bytes for a
  // classic lump, none for an external file.
  std::memcpy(part1, static_cast<const uint8_t*>(sfx.data) + f->offset, bytes1);
  r = buffer->Unlock(part1, bytes1, nullptr, 0);
  if (r != I_DS_OK) return failed("SoundBuffer.Unlock()");
  // The old sound is cut off only now, when its replacement has been filled.
  I_ReleaseSlot(target);
  soundslots[target].buffer = buffer;
  soundslots[target].sfxnum = sfx_id;
  return I_RestartChannel(target, volume, separation);
}

// Does nothing when the handle is stale or its sound has ended, so callers may keep handles
// without tracking the end of a sound.
void I_SetSoundParams(uint32_t handle, int32_t volume, int32_t separation, int32_t) {
  for (int32_t i = 0; i < NUMSOUNDSLOTS; i++) {
    if (soundslots[i].handle == handle && I_SlotIsPlaying(i)) {
      soundslots[i].buffer->SetPan(I_SepToPan(separation));
      soundslots[i].buffer->SetVolume(I_VolumeToAttenuation(volume));
      return;
    }
  }
}

void I_StopSoundHandle(uint32_t handle) {
  for (int32_t i = 0; i < NUMSOUNDSLOTS; i++) {
    if (soundslots[i].handle == handle && I_SlotIsPlaying(i)) {
      soundslots[i].buffer->Stop();
      soundslots[i].playing = 0;
    }
  }
}

bool I_IsSoundPlaying(uint32_t handle) {
  if (!dsound) return false;
  for (int32_t i = 0; i < NUMSOUNDSLOTS; i++)
    if (soundslots[i].handle == handle && I_SlotIsPlaying(i)) return true;
  return false;
}

// A linked sound uses the name of the sound it links to. "pistol" is looked up as "dspistol" and,
// if that is missing, as "pistol"; "explosion" is too long for the prefix and is looked up as
// "explosio". The result is negative when nothing is found.
int32_t I_FindSoundLump(const sfxinfo_t* sfx) {
  const std::string& name = sfx->link ? sfx->link->name : sfx->name;
  int32_t lump = -1;
  if (name.size() + 2 <= 8) lump = W_CheckNumForName("ds" + name);
  // A longer name is looked up by its first eight characters, as lump
  // names go.
  if (lump < 0 && !name.empty()) lump = W_CheckNumForName(name.substr(0, 8));
  return lump;
}

// Drops the cached data so that each sound loads again from the newly chosen source. Sounds now
// playing go on, because their buffers hold copies of the samples.
void I_SetUseExternalWav(bool value) {
  if (value == useexternalwav) return;
  useexternalwav = value;
  for (int32_t i = 0; i < numsfx; i++) {
    if (S_sfx[i].data) Z_Free(S_sfx[i].data);
    S_sfx[i].data = nullptr;
  }
  // Without this, I_StartSound would find a finished slot with the same sound number and replay
  // the samples of the old source.
  for (soundslot_t& s : soundslots) s.sfxnum = -1;
}

// Walks the chunks until one format and one data chunk have been read. The samples go into a local
// vector first and the zone block is allocated only at the end, so a damaged file leaves nothing
// to free. The record may already hold the file's format when this returns false, which is why
// ReadExternal passes a copy.
bool I_ReadWavStream(TKStream& s, const std::string& name, sfxformat_t& f, void** samples) {
  const std::string shown = name + ".wav";
  const int64_t size = s.Size();
  if (size < 26) {
    I_Warning("CacheSFX(): Sound %s has invalid size\r\n", shown);
    return false;
  }
  uint8_t hdr[12];
  s.Seek(0, 0);
  if (s.Read(hdr, 12) != 12 || !IsId(hdr, "RIFF")) {
    I_Warning("CacheSFX(): Sound %s has invalid header\r\n", shown);
    return false;
  }
  if (!IsId(hdr + 8, "WAVE")) {
    I_Warning("CacheSFX(): Sound %s has not the WAVE file indicator\r\n", shown);
    return false;
  }
  bool hasfmt = false, hasdata = false;
  std::vector<uint8_t> bytes;
  while (s.Position() < size - 8) {
    uint8_t ch[8];
    if (s.Read(ch, 8) != 8) break;
    const uint32_t len = Rd32(ch + 4);
    if (IsId(ch, "fmt ")) {
      if (len < 14 && !hasfmt) {
        I_Warning("CacheSFX(): Sound %s has invalid fmt CHUNK\r\n", shown);
        return false;
      }
      uint8_t fmt[18] = {};
      if (s.Read(fmt, 18) < 14) {
        I_Warning("CacheSFX(): Sound %s has invalid fmt CHUNK\r\n", shown);
        return false;
      }
      if (!TakeFormat(fmt, shown, f)) return false;
      hasfmt = true;
      // A chunk that claims to run past the end ends the scan.
      const int64_t next = int64_t(s.Position()) + int64_t(len) - 18;
      if (next > size) break;
      s.Seek(int32_t(next), 0);
    } else if (IsId(ch, "data") && !hasdata) {
      if (size - s.Position() < int64_t(len)) {
        I_Warning("CacheSFX(): Sound %s has invalid data CHUNK\r\n", shown);
        return false;
      }
      bytes.resize(len);
      if (len > 0 && s.Read(bytes.data(), int32_t(len)) != int32_t(len)) {
        I_Warning("CacheSFX(): Sound %s has invalid data CHUNK\r\n", shown);
        return false;
      }
      hasdata = true;
    } else {
      // Eight bytes were read, so going back six moves the scan two bytes on. Other chunks are
      // thus searched through in steps of two, and their stated length is not used.
      s.Seek(-6, 1);
    }
    if (hasfmt && hasdata) break;
  }
  // A file without both chunks is not used; the lump plays instead.
  if (!hasfmt || !hasdata || bytes.empty()) return false;
  Z_Malloc(int32_t(bytes.size()), ZT_SOUND, samples);
  std::memcpy(*samples, bytes.data(), bytes.size());
  f.size = uint32_t(bytes.size());
  return true;
}

// Scans the image in 4-byte words and records where the samples lie, without copying them. The
// caller has already matched "RIFF". With the usual 44-byte header, "fmt " is found at word 3, the
// index moves to 3 + 2 + 4 = 9, "data" is found at byte 36 and the samples start at byte 44.
bool I_ParseWavImage(const uint8_t* data, int32_t length, const std::string& name, sfxformat_t& f) {
  if (length < 26) {
    I_Warning("CacheSFX(): Sound %s has invalid size\r\n", name);
    return false;
  }
  if (!IsId(data + 8, "WAVE")) {
    I_Warning("CacheSFX(): Sound %s has not the WAVE file indicator\r\n", name);
    return false;
  }
  bool hasfmt = false, hasdata = false;
  int64_t i = 2;
  while (i < length / 4 - 2) {
    const int64_t base = 4 * i;
    // Chunks may also begin halfway between two words. After an 18-byte format chunk at byte 12,
    // the index lands on byte 36 while "data" is at 38; the shift of 2 finds it there, and the
    // samples start at 46.
    const int64_t shift = IsId(data + base, "fmt ") || IsId(data + base, "data") ? 0 : 2;
    if (base + shift + 8 > length) break;
    const uint8_t* ch = data + base + shift;
    const uint32_t len = Rd32(ch + 4);
    i += 2;
    if (IsId(ch, "fmt ") && !hasfmt) {
      if (len < 14 || base + shift + 8 + 18 > length) {
        I_Warning("CacheSFX(): Sound %s has invalid fmt CHUNK\r\n", name);
        return false;
      }
      if (!TakeFormat(ch + 8, name, f)) return false;
      hasfmt = true;
      i += len / 4;
    } else if (IsId(ch, "data") && !hasdata) {
      const int64_t start = 4 * i + shift;
      // Compared in 64 bits, so a huge length in a damaged image is refused instead of turning
      // negative.
      if (length - start < int64_t(len)) {
        I_Warning("CacheSFX(): Sound %s has invalid data CHUNK\r\n", name);
        return false;
      }
      f.size = len;
      f.offset = uint32_t(start);
      hasdata = true;
    } else {
      // The index was moved two words past the chunk header above; taking one back makes the
      // search go on one word further.
      i -= 1;
    }
    if (hasfmt && hasdata) {
      f.source = sfxsrc_lump;
      return true;
    }
  }
  return false;
}

// Loads a sound's data and fills its format record, unless the data is there already. The external
// file is tried first when enabled and not marked as failed, then the lump, whose first four bytes
// decide how it is parsed. Failure shows as size 0 in the record, not as a return value. A damaged
// WAV or classic lump keeps its data pointer, so it is not parsed and warned about again on each
// start.
void CacheSFX(int32_t sfx_id) {
  sfxinfo_t& s = S_sfx[sfx_id];
  if (s.data) return;
  sfxformat_t& f = I_GetSoundFormat(sfx_id);
  if (useexternalwav && f.source != sfxsrc_externalfailed && ReadExternal(s, f)) return;

  if (s.lumpnum < 0) s.lumpnum = I_FindSoundLump(&s);
  if (s.lumpnum < 0 || s.lumpnum >= numlumps) {
    f.size = 0;
    return;
  }
  s.data = W_CacheLumpNum(s.lumpnum, ZT_SOUND);
  int32_t length = W_LumpLength(s.lumpnum);
  const uint8_t* p = static_cast<const uint8_t*>(s.data);
  if (length >= 4 && (IsId(p, "fLaC") || IsId(p, "OggS"))) {
    int32_t newsize = 0;
    if (!Audiolib_ConvertBufferToWav(p, length, &s.data, true, newsize)) {
      f.size = 0;
      return;
    }
    length = newsize;
    // The conversion puts its result in s.data, so the pointer and length must both be taken anew
    // before the RIFF test below.
    p = static_cast<const uint8_t*>(s.data);
  }
  if (length >= 4 && IsId(p, "RIFF")) {
    f.offset = 0;
    if (!I_ParseWavImage(p, length, s.name, f)) f.size = 0;
    return;
  }
  I_ParseClassicSound(p, length, s.name, f);
}
