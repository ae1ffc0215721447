// S3M, XM and IT music through the module library (libmikmod with its
// no-sound driver): the library renders into the wave output on the
// module player thread, which makes every call of the library. When the
// library is missing or a load fails, S3M music falls back to the own S3M
// player and XM and IT music stays silent; after one failed load the
// library is not used again. MOD music always goes to the own MOD player;
// the routines here pass the MOD type through to it.
#pragma once

#include <cstdint>
#include <string>

class TWaveMusicPlayer;

// The library is loaded and initialised and no load has failed.
extern bool mikactive;

bool I_IsXM(const void* bytes, int32_t size);
bool I_IsIT(const void* bytes, int32_t size);
// Whether the parts an XM, IT or S3M module announces (orders, patterns,
// instruments, samples) lie inside its bytes; the library takes sizes as
// given and sets aside memory for them before it reads, and the own S3M
// player would play silence. Else `why` says what is wrong. Other data
// passes.
bool I_MikModuleFits(const void* bytes, int32_t size, std::string& why);
void I_InitMik();
void I_ShutDownMik();
void I_PlayMik(const void* bytes, int32_t size, int32_t type);
void I_PauseMik(int32_t type);
void I_ResumeMik(int32_t type);
void I_StopMik(int32_t type);
void I_SetMikVolume(int32_t volume, int32_t type);
void I_ProcessMik(int32_t type);
TWaveMusicPlayer& I_MikPlayer();
// The library volume of a music volume (the index clamped to 1..15).
int32_t I_MikVolume(int32_t volume);
