// MOD music through the own replayer, on a player thread of its own that
// feeds the wave output. MOD music always plays here.
#pragma once

#include <cstdint>
#include <vector>

class TWaveMusicPlayer;

// At least 1084 bytes whose tag gives a channel count.
bool I_IsMod(const void* image, int32_t size);
void I_InitMod();
// Plays a copy of the module (a truncated one padded with zeros, with a
// warning); a stop of the previous module is waited for first.
void I_PlayMod(const void* image, int32_t size);
void I_PauseMod();
void I_ResumeMod();
void I_StopMod();
void I_SetModVolume(int32_t volume);
void I_ProcessMod();
void I_ShutDownMod();
TWaveMusicPlayer& I_ModPlayer();

// What the player thread does to a module, for the tests and the offline
// render: n frames from the replayer at a volume word, as one wave buffer
// is filled.
class TModMusicPlayer;
class TModBufferFiller {
 public:
  explicit TModBufferFiller(TModMusicPlayer& replay);
  void FillBuffer(int16_t* out, int32_t frames, int32_t volume);

 private:
  TModMusicPlayer& replay_;
  std::vector<int16_t> buffer_;
  int32_t position_ = 0;
  int32_t held_ = 0;
};
