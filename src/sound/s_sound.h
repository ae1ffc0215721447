// The sound system's entry points that the game flow calls. Stand-ins
// until the sound system is built.
#pragma once

#include <cstdint>

struct mobj_t;

void S_UpdateSounds(mobj_t* listener);
void S_StartMusic(int32_t musicnum);
void S_PauseMusic();
void S_ResumeMusic();
