// The game's own sound table: 65 rows addressed by a fixed index, each the
// name of one of the game's WAV files. The game-data translation records
// where it found each file; the sound layer resolves the sound numbers
// (sound/zorv_sounds.h).
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t NUMZORVSOUNDS = 65;

struct zorvsound_t {
  const char* name;      // up to 8 characters
  std::string path = {}; // the WAV file once located (up to 255 characters)
  int32_t soundnum = -1; // in the sound table, -1 until resolved
  int32_t duration = -1; // in tics, -1 until measured
};

extern zorvsound_t zorvsounds[NUMZORVSOUNDS];
