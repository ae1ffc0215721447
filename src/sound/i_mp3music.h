// MP3 music: the one MP3 player of the program, reading the playing music
// entry's pack stream on a decoding thread of its own. It plays its stream
// once and then falls silent; music volume 0 mutes it, and it has no other
// volume control.
#pragma once

#include <cstdint>

class TKStream;
class TMp3Player;

void I_InitMP3();
// The stream stays owned by the music entry and valid until the stop.
void I_PlayMP3(TKStream* stream);
void I_StopMP3();
void I_PauseMP3();
void I_ResumeMP3();
// MP3 music plays at full volume; music volume 0 silences it.
void I_SetMP3Volume(int32_t volume);
void I_ShutDownMP3();
TMp3Player* I_MP3Player();
