// The sound-effect output and the loader of the sounds' data: 32 slots of
// static sound buffers on the sound device, each in its sound's own format;
// sounds load once from an external file in the packs or from their lump
// (RIFF WAV, FLAC or Ogg data, or the classic sound lump).
#pragma once

#include <cstdint>
#include <string>

#include "platform/i_soundbuffer.h"

struct sfxinfo_t;
class TKStream;

constexpr int32_t NUMSOUNDSLOTS = 32;

enum sfxsource_t : uint8_t { sfxsrc_none, sfxsrc_lump, sfxsrc_external, sfxsrc_externalfailed };

struct sfxformat_t {
  uint32_t size = 0;    // bytes of samples the buffer is created with; 0 = nothing loaded
  uint32_t offset = 0;  // where the samples begin inside the sound's data
  uint16_t formattag = 0;
  uint32_t samplespersec = 0;
  uint32_t avgbytespersec = 0;
  uint8_t bitspersample = 0;
  uint8_t channels = 0;
  uint8_t source = sfxsrc_none;
};

struct soundslot_t {
  TSoundBuffer* buffer = nullptr;
  int32_t sfxnum = -1;
  uint32_t handle = 0;
  uint8_t playing = 0;
};

extern TSoundDevice* dsound;
extern soundslot_t soundslots[NUMSOUNDSLOTS];

void I_InitSound();
void I_ShutDownSound();
uint32_t I_StartSound(int32_t sfx_id, int32_t volume, int32_t separation, int32_t pitch, int32_t priority);
uint32_t I_RestartChannel(int32_t slot, int32_t volume, int32_t separation);
void I_SetSoundParams(uint32_t handle, int32_t volume, int32_t separation, int32_t pitch);
void I_StopSoundHandle(uint32_t handle);
bool I_IsSoundPlaying(uint32_t handle);
bool I_SlotIsPlaying(int32_t slot);
void I_ReleaseSlot(int32_t slot);
int32_t I_FindSoundLump(const sfxinfo_t* sfx);
void CacheSFX(int32_t sfx_id);
void I_SetUseExternalWav(bool value);
sfxformat_t& I_GetSoundFormat(int32_t sfx_id);
void I_LoadWaveFormat(int32_t sfx_id);

int32_t I_VolumeToAttenuation(int32_t volume);
int32_t I_SepToPan(int32_t separation);

// Parses a WAV image (a lump or converted data) into the sound's record;
// false with the loader's warning when it is unusable.
bool I_ParseWavImage(const uint8_t* data, int32_t length, const std::string& name, sfxformat_t& f);
// The classic sound lump: rate, sample count, 8-bit samples from byte 8.
void I_ParseClassicSound(const uint8_t* data, int32_t length, const std::string& name, sfxformat_t& f);
// Reads an external WAV file: on success the samples are in `samples`
// (a zone block owned by that variable) and the record holds their format.
bool I_ReadWavStream(TKStream& s, const std::string& name, sfxformat_t& f, void** samples);

// Once per pass of the main loop: with the test capture running, the mixer
// renders one tic of audio into it.
void I_UpdateSoundOutput();
