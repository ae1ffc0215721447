#include "sound/s_music.h"

// Stand-ins until the music players are built: no music starts, and the
// dispatch has no back end to reach.
void S_ChangeMusic(int32_t, bool) {}
void S_ChangeMusicEntry(musicinfo_t*, bool) {}

int32_t S_LevelMusicNum(int32_t episode, int32_t map) { return episode >= 4 ? 1 : (episode - 1) * 9 + map; }

void S_InitExternalMusic() {}
void S_ShutDownExternalMusic() {}

void I_SetCurrentMusicVolume(int32_t) {}
void I_PauseMusic() {}
void I_ResumeMusic() {}
