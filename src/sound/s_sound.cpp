/*
 * Plays sound effects on a fixed set of channels and holds the state of the current music. A start
 * works out volume and stereo position, claims a channel, finds the lump and hands the sound to
 * the output; S_UpdateSounds then recomputes the position and frees channels whose sound has ended
 * or can no longer be heard. S_Init must run first, as it allocates the channels and the parallel
 * slots for detached origins. Music requests go on to S_ChangeMusic.
 */
#include "sound/s_sound.h"

#include <algorithm>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "Base/z_zone.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "sound/i_sound.h"
#include "sound/s_music.h"
#include "resources/sounds.h"

channel_t* channels = nullptr;
int32_t numchannels = 0;
soundorigin_t* channelorigins = nullptr;
musicinfo_t* mus_playing = nullptr;
bool mus_paused = false;
bool mus_looping = false;

namespace {

// These own the memory behind channels and channelorigins. Resizing them elsewhere than in S_Init
// would leave those pointers dangling, and with them the origins set by S_DetachSoundOrigin.
std::vector<channel_t> channelstore;
std::vector<soundorigin_t> originstore;

const char* BoolText(bool b) { return b ? "TRUE" : "FALSE"; }

const mobj_t* Listener() { return players[consoleplayer].mo; }

bool IsListenerOrPlayer(sfxorigin_t o) {
  return o.ptr == nullptr || o.ptr == Listener() || o.ptr == &players[consoleplayer].jetsoundorigin;
}

// The pitch, volume and priority of a sound with a link; false when the
// linked volume leaves nothing to hear.
bool ApplyLink(const sfxinfo_t* sfx, int32_t& pitch, int32_t& volume) {
  // The linked volume is an offset. With sfx_volume and the start volume both 8, -3 gives 5, +5
  // gives 13 and is cut to 8, and -8 gives 0, which drops the sound.
  if (!sfx->link) return true;
  pitch = sfx->pitch;
  volume += sfx->volume;
  if (volume < 1) return false;
  if (volume > sfx_volume) volume = sfx_volume;
  return true;
}

void RestartCurrentMusic() {
  // S_ChangeMusic would return at once for music that is already playing, so the restart goes past
  // it.
  if (mus_playing) S_ChangeMusicEntry(mus_playing, mus_looping);
}

void Cmd_usemp3(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    const bool v = C_StrToBool(parm, usemp3) != 0;
    if (v != usemp3) {
      usemp3 = v;
      RestartCurrentMusic();
    }
  }
  PrintText(FormatText("Current setting: usemp3 = %s.\r\n", BoolText(usemp3)));
}

void Cmd_useexternalwav(const std::string& parm, const std::string&) {
  if (!parm.empty()) I_SetUseExternalWav(C_StrToBool(parm, useexternalwav) != 0);
  PrintText(FormatText("Current setting: useexternalwav = %s.\r\n", BoolText(useexternalwav)));
}

void Cmd_miditempo(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    const int32_t v = TextToInt(parm);
    if (v < 1 || v > 255) {
      PrintText("Specify an integer number in [1..255]\r\n");
      return;
    }
    if (v != miditempo) {
      miditempo = v;
      RestartCurrentMusic();
    }
  }
  PrintText(FormatText("Current setting: miditempo = %d\r\n", miditempo));
}

}  // namespace

// ismobj tells which type ptr points to. ptr must not be null, so callers test it first.
fixed_t sfxorigin_t::X() const {
  return ismobj ? static_cast<const mobj_t*>(ptr)->x : static_cast<const soundorigin_t*>(ptr)->x;
}
fixed_t sfxorigin_t::Y() const {
  return ismobj ? static_cast<const mobj_t*>(ptr)->y : static_cast<const soundorigin_t*>(ptr)->y;
}
fixed_t sfxorigin_t::Z() const {
  return ismobj ? static_cast<const mobj_t*>(ptr)->z : static_cast<const soundorigin_t*>(ptr)->z;
}

// A full turn is 2^32, so 0x40000000 is 90 degrees. In each octant the smaller side is divided by
// the larger, which keeps the slope inside the table, and the result is mirrored into place. For a
// point straight south x is 0, the slope is 0 and the angle 0xC0000000, or 270 degrees.
angle_t S_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  fixed_t x = x2 - x1, y = y2 - y1;
  if (x == 0 && y == 0) return 0;
  if (x >= 0) {
    if (y >= 0) {
      if (x > y) return TanToAngleTable[SlopeDiv(y, x)];
      return 0x3FFFFFFFu - TanToAngleTable[SlopeDiv(x, y)];
    }
    y = -y;
    if (x > y) return 0u - TanToAngleTable[SlopeDiv(y, x)];
    return 0xC0000000u + TanToAngleTable[SlopeDiv(x, y)];
  }
  x = -x;
  if (y >= 0) {
    if (x > y) return 0x7FFFFFFFu - TanToAngleTable[SlopeDiv(y, x)];
    return 0x40000000u + TanToAngleTable[SlopeDiv(x, y)];
  }
  y = -y;
  if (x > y) return 0x80000000u + TanToAngleTable[SlopeDiv(y, x)];
  return 0xBFFFFFFFu - TanToAngleTable[SlopeDiv(x, y)];
}

void S_Init(int32_t sfxvolume, int32_t musicvolume) {
  PrintText(FormatText("S_Init: default sfx volume %d\r\n", sfxvolume));
  S_InitExternalMusic();
  S_SetSfxVolume(sfxvolume);
  S_SetMusicVolume(musicvolume);
  numchannels = std::clamp(snd_channels, 8, 64);
  channelstore.assign(size_t(numchannels), channel_t());
  originstore.assign(size_t(numchannels), soundorigin_t());
  channels = channelstore.data();
  channelorigins = originstore.data();
  mus_paused = false;
  // -1 marks a sound as never started and its lump as not looked up. Entry 0 is skipped because
  // S_StartSoundAtVolume refuses it.
  for (int32_t i = 1; i < numsfx; i++) {
    S_sfx[i].usecount = -1;
    S_sfx[i].lumpnum = -1;
  }
  if (!C_CmdExists("usemp3")) C_AddCmd("usemp3", Cmd_usemp3);
  if (!C_CmdExists("useexternalwav")) C_AddCmd("useexternalwav", Cmd_useexternalwav);
  if (!C_CmdExists("miditempo")) C_AddCmd("miditempo", Cmd_miditempo);
}

// False means the source cannot be heard. Without a listener both values stay as the caller set
// them; otherwise the volume is computed from sfx_volume and replaces the caller's.
bool S_ComputeSoundParams(const mobj_t* listener, sfxorigin_t source, int32_t& volume, int32_t& separation) {
  if (!listener) return true;
  const fixed_t adx = std::abs(listener->x - source.X());
  const fixed_t ady = std::abs(listener->y - source.Y());
  // A distance without a square root: the longer side plus half the shorter. Sides of 300 and 400
  // give 700 - 150 = 550, against an exact 500.
  const fixed_t dist = adx + ady - std::min(adx, ady) / 2;
  if (dist == 0) {
    separation = NORM_SEP;
    volume = sfx_volume;
    return volume > 0;
  }
  if (gamemap != 8 && dist > S_CLIPPING_DIST) return false;

  angle_t angle = S_PointToAngle2(listener->x, listener->y, source.X(), source.Y());
  const angle_t facing = listener->angle + listener->lookangle;
  // Makes the angle relative to the listener's view. The second form wraps around and comes out
  // one unit low, at most one table entry away.
  if (facing < angle)
    angle -= facing;
  else
    angle += 0xFFFFFFFFu - facing;
  // A source on the left has a positive sine and lands below NORM_SEP, one on the right above it;
  // ahead and behind both come out near the centre.
  separation = NORM_SEP - FixedMulInt(S_STEREO_SWING, FineSineTable[angle >> ANGLETOFINESHIFT]) / FRACUNIT;

  if (dist < S_CLOSE_DIST) {
    volume = sfx_volume;
  } else if (gamemap == 8) {
    // On map 8 a far sound is held at the clipping distance instead of being dropped. The formula
    // then gives 15 + 0 = 15, which the limit below cuts to 8 for a setting of 8.
    const fixed_t d = std::min(dist, S_CLIPPING_DIST);
    volume = 15 + (sfx_volume - 15) * ((S_CLIPPING_DIST - d) / FRACUNIT) / S_ATTENUATOR;
    // A quiet setting stays quiet: the far end of the range is not louder
    // than the setting.
    volume = std::min(volume, sfx_volume);
  } else {
    volume = ((S_CLIPPING_DIST - dist) / FRACUNIT) * sfx_volume / S_ATTENUATOR;
  }
  return volume > 0;
}

void S_FreeChannel(int32_t cnum) {
  channel_t& c = channels[cnum];
  if (!c.sfx) return;
  if (I_IsSoundPlaying(c.handle)) I_StopSoundHandle(c.handle);
  c.sfx->usecount--;
  c.sfx = nullptr;
}

// Takes the first channel that is free or already serves this origin, or else steals one. The
// channel is claimed here; its handle is filled in by the caller.
int32_t S_PickChannel(sfxorigin_t origin, sfxinfo_t* sfx) {
  int32_t cnum = -1;
  for (int32_t i = 0; i < numchannels; i++) {
    if (!channels[i].sfx) {
      cnum = i;
      break;
    }
    if (origin.ptr && channels[i].origin == origin) {
      S_FreeChannel(i);
      cnum = i;
      break;
    }
  }
  if (cnum < 0) {
    // A larger number is less important. A sound of 64 displaces one of 98 before one of 64, and
    // one of 32 only if the rule for the player's own sounds allows it.
    for (int32_t i = 0; i < numchannels && cnum < 0; i++)
      if (channels[i].sfx->priority > sfx->priority) cnum = i;
    for (int32_t i = 0; i < numchannels && cnum < 0; i++)
      if (channels[i].sfx->priority == sfx->priority) cnum = i;
    // The player's own sounds take precedence over everything else's.
    if (cnum < 0 && IsListenerOrPlayer(origin))
      for (int32_t i = 0; i < numchannels && cnum < 0; i++)
        if (!IsListenerOrPlayer(channels[i].origin)) cnum = i;
    if (cnum < 0) return -1;
    S_FreeChannel(cnum);
  }
  channels[cnum].sfx = sfx;
  channels[cnum].origin = origin;
  return cnum;
}

void S_StartSoundAtVolume(sfxorigin_t origin, int32_t sfx_id, int32_t volume) {
  if (sfx_id < 1 || sfx_id >= numsfx) {
    I_DevError("S_StartSoundAtVolume(): Bad sfx #: %d\r\n", sfx_id);
    return;
  }
  sfxinfo_t* sfx = &S_sfx[sfx_id];
  int32_t pitch = NORM_PITCH, priority = NORM_PRIORITY;
  if (sfx->link) priority = sfx->priority;
  if (!ApplyLink(sfx, pitch, volume)) return;

  int32_t sep = NORM_SEP;
  const mobj_t* listener = Listener();
  // Sounds without an origin or from the listener keep the volume passed in and stay centred.
  if (origin.ptr && origin.ptr != listener && listener) {
    if (!S_ComputeSoundParams(listener, origin, volume, sep)) return;
    if (origin.X() == listener->x && origin.Y() == listener->y) sep = NORM_SEP;
  }

  // The random draw belongs to every audible start (demos depend on the
  // count); the output plays every sound at its own rate.
  if (sfx_id != sfx_itemup && sfx_id != sfx_tink) pitch = std::clamp(pitch + 16 - (M_Random() & 31), 0, 255);

  // An origin plays one sound at a time; stopping the old one first also frees its channel for the
  // new one.
  S_StopSound(origin);
  const int32_t cnum = S_PickChannel(origin, sfx);
  if (cnum < 0) {
    I_DevWarning("S_StartSoundAtVolume(): Can not find channel for sfx=%d\r\n", sfx_id);
    return;
  }
  if (sfx->lumpnum < 0) sfx->lumpnum = I_FindSoundLump(sfx);
  if (sfx->lumpnum < 0) {
    I_Warning("S_StartSoundAtVolume(): Sfx #: %d not found.\r\n", sfx_id);
    return;
  }
  // Lifts the never-started mark of -1, so that the first start counts as 1.
  if (sfx->usecount < 0) sfx->usecount = 0;
  sfx->usecount++;
  channels[cnum].handle = I_StartSound(sfx_id, volume, sep, pitch, priority);
}

void S_StartSound(sfxorigin_t origin, int32_t sfx_id) { S_StartSoundAtVolume(origin, sfx_id, sfx_volume); }

void S_StopSound(sfxorigin_t origin) {
  for (int32_t i = 0; i < numchannels; i++) {
    if (channels[i].sfx && channels[i].origin == origin) {
      S_FreeChannel(i);
      return;
    }
  }
}

// For an object that goes away while its sound plays on. Its last position is copied to the slot
// with the channel's own index and the channel is pointed there, so later updates no longer read
// the object.
void S_DetachSoundOrigin(const mobj_t* origin) {
  if (!origin) return;
  for (int32_t i = 0; i < numchannels; i++) {
    channel_t& c = channels[i];
    if (c.sfx && c.origin.ptr == origin) {
      soundorigin_t& copy = channelorigins[i];
      copy.x = origin->x;
      copy.y = origin->y;
      copy.z = origin->z;
      c.origin = sfxorigin_t(&copy);
      return;
    }
  }
}

void S_UpdateSounds(const mobj_t* listener) {
  for (int32_t i = 0; i < numchannels; i++) {
    channel_t& c = channels[i];
    if (!c.sfx) continue;
    if (!I_IsSoundPlaying(c.handle)) {
      S_FreeChannel(i);
      continue;
    }
    int32_t volume = sfx_volume, sep = NORM_SEP, pitch = NORM_PITCH;
    if (!ApplyLink(c.sfx, pitch, volume)) {
      S_FreeChannel(i);
      continue;
    }
    // The listener's own sounds keep their start values. A source that moves out of hearing loses
    // its channel for good.
    if (c.origin.ptr && c.origin.ptr != listener) {
      if (S_ComputeSoundParams(listener, c.origin, volume, sep))
        I_SetSoundParams(c.handle, volume, sep, pitch);
      else
        S_FreeChannel(i);
    }
  }
  I_UpdateSoundOutput();
}

void S_SetSfxVolume(int32_t volume) {
  if (volume < 0 || volume > 15) {
    I_Warning("S_SetSfxVolume(): Attempt to set sfx volume at %d", volume);
    volume = 15;
  }
  sfx_volume = volume;
}

void S_SetMusicVolume(int32_t volume) {
  // An out-of-range setting is reported and replaced, like the sfx volume;
  // a bad ini line is no reason to stop the program.
  if (volume < 0 || volume > 15) {
    I_Warning("S_SetMusicVolume(): Attempt to set music volume at %d", volume);
    volume = 8;
  }
  I_SetCurrentMusicVolume(volume);
  music_volume = volume;
}

void S_PauseMusic() {
  if (mus_playing && !mus_paused) {
    I_PauseMusic();
    mus_paused = true;
  }
}

void S_ResumeMusic() {
  if (mus_playing && mus_paused) {
    I_ResumeMusic();
    mus_paused = false;
  }
}

void S_StartLevel() {
  for (int32_t i = 0; i < numchannels; i++) S_FreeChannel(i);
  mus_paused = false;
  // Level music loops, while S_StartMusic plays its piece without looping. If the level's music is
  // already playing, S_ChangeMusic lets it run on.
  S_ChangeMusic(S_LevelMusicNum(gameepisode, gamemap), true);
}

void S_StartMusic(int32_t musicnum) { S_ChangeMusic(musicnum, false); }

void S_PrecacheSounds() {
  PrintText("S_PrecacheSounds()\r\n");
  std::vector<uint8_t> used(size_t(std::max(numsfx, 0)), 0);
  // The list is a ring that ends back at thinkercap. The function test must come before the cast,
  // since it is what shows that a thinker is an mobj_t.
  for (thinker_t* th = thinkercap.next; th && th != &thinkercap; th = th->next) {
    if (th->function != thinkfunc_t(P_MobjThinker)) continue;
    const mobjinfo_t* info = reinterpret_cast<mobj_t*>(th)->info;
    if (!info) continue;
    for (int32_t s : {info->seesound, info->attacksound, info->painsound, info->deathsound, info->activesound,
                      info->meleesound, info->customsound1, info->customsound2, info->customsound3})
      if (s > 0 && s < numsfx) used[size_t(s)] = 1;
  }
  int64_t total = 0;
  for (int32_t i = 1; i < numsfx; i++) {
    if (!used[size_t(i)]) continue;
    S_sfx[i].lumpnum = I_FindSoundLump(&S_sfx[i]);
    if (S_sfx[i].lumpnum < 0) continue;
    W_CacheLumpNum(S_sfx[i].lumpnum, ZT_SOUND);
    // Lengths are added per sound, so two sounds that share a lump count it twice.
    total += W_LumpLength(S_sfx[i].lumpnum);
  }
  PrintText(FormatText("%6d KB memory usage for sound cache\r\n", int32_t(total / 1024)));
}

void S_FreeSoundLists() {
  S_FreeRandomSoundLists();
  S_ShutDownExternalMusic();
}
