// The game's own sounds: the rows of its sound table (resources/
// zorv_soundtable.h) resolved to sound numbers, started, measured, and the
// ambient-sound things that play them.
#pragma once

#include <cstdint>
#include <string>

#include "Base/m_fixed.h"
#include "resources/zorv_soundtable.h"

class TKStream;
struct mobj_t;
struct sfxorigin_t;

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
