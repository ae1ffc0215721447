// S3M music through the own replay engine, on a player thread of its own
// that feeds the wave output (used when the module library does not play
// it).
#pragma once

#include <cstdint>

class TWaveMusicPlayer;

// At least 96 bytes with "SCRM" at offset 44.
bool I_IsS3M(const void* image, int32_t size);
void I_InitS3M();
// Plays a copy of the image, looping; a stop of the previous module is
// waited for first.
void I_PlayS3M(const void* image, int32_t size);
void I_PauseS3M();
void I_ResumeS3M();
void I_StopS3M();
void I_SetS3MVolume(int32_t volume);
void I_ProcessS3M();
void I_ShutDownS3M();
// The player, for the tests and the capture.
TWaveMusicPlayer& I_S3MPlayer();
