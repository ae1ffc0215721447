#include "sound/s_sound.h"

// Stand-ins until the sound system is built.
void S_UpdateSounds(mobj_t*) {}
void S_StartMusic(int32_t) {}
void S_PauseMusic() {}
void S_ResumeMusic() {}
