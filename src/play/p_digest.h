// A 16-bit digest of the play state, cheap enough to take every game tic:
// the machines of a network game send theirs with their tic commands and
// compare them with their own, so that a game that splits is told at once.
// It covers what play changes (players, map objects, movers and effects,
// the changeable map, the play random streams) and nothing that a view of
// one machine writes, such as the automap's mark of the lines seen.
#pragma once

#include <cstdint>

uint16_t P_PlayStateDigest();
