// The sound front end: logical channels, positioned sound around the
// listener, the two volumes, the music pause state, level start and sound
// precaching, and the console commands usemp3, useexternalwav, miditempo.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"

struct mobj_t;
struct soundorigin_t;
struct sfxinfo_t;
struct musicinfo_t;

// Where a sound comes from: a map object, any other position record laid
// out as soundorigin_t (the player's own origin, a channel's copy), or
// nothing (a sound without position).
struct sfxorigin_t {
  const void* ptr = nullptr;
  bool ismobj = false;
  sfxorigin_t() = default;
  sfxorigin_t(std::nullptr_t) {}
  sfxorigin_t(const mobj_t* mo) : ptr(mo), ismobj(mo != nullptr) {}
  sfxorigin_t(const soundorigin_t* so) : ptr(so) {}
  fixed_t X() const;
  fixed_t Y() const;
  fixed_t Z() const;
  bool operator==(const sfxorigin_t& o) const { return ptr == o.ptr; }
};

struct channel_t {
  sfxinfo_t* sfx = nullptr;  // nil: the channel is free
  sfxorigin_t origin;
  uint32_t handle = 0;
};

constexpr int32_t NORM_PITCH = 128;
constexpr int32_t NORM_PRIORITY = 64;
constexpr int32_t NORM_SEP = 128;
constexpr fixed_t S_CLIPPING_DIST = 1200 * FRACUNIT;
constexpr fixed_t S_CLOSE_DIST = 160 * FRACUNIT;
constexpr int32_t S_ATTENUATOR = 1040;
constexpr fixed_t S_STEREO_SWING = 96 * FRACUNIT;

extern channel_t* channels;
extern int32_t numchannels;
extern soundorigin_t* channelorigins;
extern musicinfo_t* mus_playing;
extern bool mus_paused;
extern bool mus_looping;

void S_Init(int32_t sfxvolume, int32_t musicvolume);
void S_StartSoundAtVolume(sfxorigin_t origin, int32_t sfx_id, int32_t volume);
void S_StartSound(sfxorigin_t origin, int32_t sfx_id);
void S_StopSound(sfxorigin_t origin);
void S_DetachSoundOrigin(const mobj_t* origin);
void S_UpdateSounds(const mobj_t* listener);
void S_SetSfxVolume(int32_t volume);
void S_SetMusicVolume(int32_t volume);
void S_PauseMusic();
void S_ResumeMusic();
void S_StartLevel();
void S_StartMusic(int32_t musicnum);
void S_PrecacheSounds();
void S_FreeSoundLists();

// The steps of a start, exposed for the update and the tests.
bool S_ComputeSoundParams(const mobj_t* listener, sfxorigin_t source, int32_t& volume, int32_t& separation);
int32_t S_PickChannel(sfxorigin_t origin, sfxinfo_t* sfx);
void S_FreeChannel(int32_t cnum);

// The angle from the first point to the second.
angle_t S_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);
