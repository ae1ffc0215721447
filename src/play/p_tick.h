// The thinker ring and the play ticker. Everything in a level that acts
// once per tic (map objects, movers, light effects ...) starts with a
// thinker_t and sits in one ring in creation order; removal only marks a
// thinker, and the next walk that reaches it frees it.
#pragma once

#include <cstdint>
#include <string>

#include "play/d_think.h"

// The head of the ring: next is the oldest thinker, prev the newest.
extern thinker_t thinkercap;

// Tics since the level started.
extern int32_t leveltime;
// Set by the console command "freeze": only players and objects that ignore
// the freeze think, and no specials or timer events run.
extern bool timefrozen;
// Set when the last P_Ticker returned without running its tic.
extern bool ticskipped;

// The marker routine of removed thinkers; it does nothing.
void P_RemovedThinker(thinker_t* thinker);

// Empties the map-object key list and the ring; frees nothing.
void P_InitThinkers();
// Links the thinker at the end of the ring (its function already set); a
// map object also enters the key list.
void P_AddThinker(thinker_t* thinker);
// Marks the thinker removed; a map object leaves the key list at once.
void P_RemoveThinker(thinker_t* thinker);
bool P_ThinkerIsRemoved(const thinker_t* thinker);
// One walk of the ring.
void P_RunThinkers();
// One play tic.
void P_Ticker();

// The number of thinkers in the ring that are not removed.
int32_t P_CountThinkers();

// Console command routine of "freeze".
void Cmd_freeze(const std::string&, const std::string&);
