// MUS music through the MIDI stream, and what the music back ends share.
#pragma once

#include <cstdint>
#include <string>

// The lump or file of the music being registered, for the back ends'
// warnings about damaged data: " (NAME)", or "" when none is known.
extern std::string I_MusicSource;
const char* I_MusicSourceText();
