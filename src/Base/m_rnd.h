// Random numbers for play: fixed tables walked by indexes, so that demos and
// every node of a network game draw the same values. One 256-byte table read
// by three independent streams, one 10007-byte table walked with a per-level
// step, and a stack that saves and restores the play stream around work that
// must not disturb the sequence.
#pragma once

#include <cstdint>

constexpr int RNDTABLESIZE = 256;
constexpr int RNDWALKSIZE = 10007;  // a prime

extern const uint8_t rndtable[RNDTABLESIZE];
extern const uint8_t rndwalktable[RNDWALKSIZE];

// The stream indexes (0..255): the miscellaneous stream (sound starts), the
// play stream and the second play stream (actor functions, expressions).
extern int32_t rndindex;
extern int32_t prndindex;
extern int32_t prndindex2;
// The walk index (0..10006) and the per-level walk step (0..255).
extern int32_t rndwalkindex;
extern int32_t rndwalkstep;
// The walk-step seed every node of a network game shares (0..255), -1 when
// there is none: then each level start draws its step with M_SystemRandom.
extern int32_t rndstepseed;

// Each draw moves its index first and then reads: the first draw after
// M_ClearRandom gives the byte at index 1.
int32_t M_Random();
int32_t P_Random();
int32_t P_Random2();
int32_t M_RandomWithIndex(int32_t& index);
// 0..255 from the platform's generator; only the walk step is drawn here.
int32_t M_SystemRandom();
// The walk step of a level start: from the shared seed, the episode and the
// map when a seed is set, else M_SystemRandom.
int32_t M_LevelWalkStep(int32_t episode, int32_t map);
// The random-monster seed of a level start (0..255): from the shared seed,
// the episode and the map when a seed is set (every node of a network game
// replaces the same monsters), else M_SystemRandom.
int32_t M_LevelMonsterSeed(int32_t episode, int32_t map);
// Walk index + step + 1, wrapped once at 10007; the walk byte there.
int32_t M_TableRandom();
// The three stream indexes and the walk index to 0 (the step stays), and an
// empty saved-index stack.
void M_ClearRandom();

// Push / pop the play stream's index.
void P_SaveRandom();
void P_RestoreRandom();
