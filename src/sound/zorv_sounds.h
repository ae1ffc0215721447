// The game's own sound table: 65 rows addressed by a fixed index, each the
// name of one of the game's WAV files. The game-data translation records
// where it found each file; the start-up resolves the sound numbers.
#pragma once

#include <cstdint>
#include <string>

#include "Base/m_fixed.h"

class TKStream;
struct mobj_t;
struct sfxorigin_t;

constexpr int32_t NUMZORVSOUNDS = 65;

struct zorvsound_t {
  const char* name;      // up to 8 characters
  std::string path = {}; // the WAV file once located (up to 255 characters)
  int32_t soundnum = -1; // in the sound table, -1 until resolved
  int32_t duration = -1; // in tics, -1 until measured
};

extern zorvsound_t zorvsounds[NUMZORVSOUNDS];

// Every row's sound number from its name (names the sound table does not
// hold yet are added to it).
void ZORV_InitSounds();

// Starts game sound `index` (taken and 127) from the origin; false for an
// index outside the table or a sound that has no number.
bool ZORV_StartSound(sfxorigin_t origin, int32_t index);
// An invisible ambient-sound thing at x, y playing game sound `index`; nil
// when the game has no such thing type.
mobj_t* ZORV_SpawnAmbientSound(fixed_t x, fixed_t y, int32_t index);
// The length of game sound `index` in tics, measured on first use; -1 when
// it cannot be measured.
int32_t ZORV_SoundDuration(int32_t index);
// The length in tics of the WAV lump of that name (or with the DS prefix).
int32_t ZORV_WavDurationTics(const std::string& name);
// The length of the first chunk of that name after the RIFF header, the
// stream left behind its header; -1 when there is none.
int32_t ZORV_FindWavChunk(TKStream& stream, const std::string& chunk);
// A four-character code as text: its bytes up to the first zero or blank.
std::string ZORV_FourCCText(uint32_t code);
