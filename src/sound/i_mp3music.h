// MP3 music: the one MP3 player of the program, reading the playing music
// entry's pack stream on a decoding thread of its own. It plays its stream
// once and then falls silent; it has no volume control.
#pragma once

class TKStream;
class TMp3Player;

void I_InitMP3();
// The stream stays owned by the music entry and valid until the stop.
void I_PlayMP3(TKStream* stream);
void I_StopMP3();
void I_PauseMP3();
void I_ResumeMP3();
void I_ShutDownMP3();
TMp3Player* I_MP3Player();
