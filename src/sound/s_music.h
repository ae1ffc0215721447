// Music selection and dispatch: the music table's entries to the back ends
// that play them.
#pragma once

#include <cstdint>

struct musicinfo_t;

// Starts the music of the table (ending the current one).
void S_ChangeMusic(int32_t musicnum, bool looping);
void S_ChangeMusicEntry(musicinfo_t* music, bool looping);
// The music number of a level.
int32_t S_LevelMusicNum(int32_t episode, int32_t map);
// The list of external tracker modules.
void S_InitExternalMusic();
void S_ShutDownExternalMusic();

// The dispatch to the back end of the current music.
void I_SetCurrentMusicVolume(int32_t volume);
void I_PauseMusic();
void I_ResumeMusic();
