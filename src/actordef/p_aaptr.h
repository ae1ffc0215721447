// Actor pointers: selecting the map object an action works on (the actor,
// its target, master or tracer, a player, what is aimed at) and assigning
// the target, master and tracer links with a guard against cycles.
#pragma once

#include <cstdint>

struct mobj_t;

constexpr int32_t AAPTR_DEFAULT = 0;
constexpr int32_t AAPTR_NULL = 1;
constexpr int32_t AAPTR_TARGET = 2;
constexpr int32_t AAPTR_MASTER = 4;
constexpr int32_t AAPTR_TRACER = 8;
constexpr int32_t AAPTR_PLAYER_GETTARGET = 16;
constexpr int32_t AAPTR_PLAYER_GETCONVERSATION = 32;
constexpr int32_t AAPTR_PLAYER1 = 64;
constexpr int32_t AAPTR_PLAYER2 = 128;
constexpr int32_t AAPTR_PLAYER3 = 256;
constexpr int32_t AAPTR_PLAYER4 = 512;
constexpr int32_t AAPTR_PLAYER5 = 1024;
constexpr int32_t AAPTR_PLAYER6 = 2048;
constexpr int32_t AAPTR_PLAYER7 = 4096;
constexpr int32_t AAPTR_PLAYER8 = 8192;
constexpr int32_t AAPTR_FRIENDPLAYER = 16384;
constexpr int32_t AAPTR_GET_LINETARGET = 32768;
constexpr int32_t AAPTR_PLAYER_SELECTORS = 48;
constexpr int32_t AAPTR_GENERAL_SELECTORS = 49166;
constexpr int32_t AAPTR_STATIC_SELECTORS = 16321;

constexpr int32_t PTROP_UNSAFETARGET = 1;
constexpr int32_t PTROP_UNSAFEMASTER = 2;
constexpr int32_t PTROP_NOSAFEGUARDS = 3;

mobj_t* P_ResolveAAPTR(mobj_t* actor, int32_t selector);
mobj_t* P_AssignAAPTR(mobj_t* actor, int32_t link, mobj_t* newobject, int32_t ptrop);
void P_BreakTargetCycle(mobj_t* actor);
void P_BreakMasterCycle(mobj_t* actor);
