// Tic command synchronisation: the local command ring, every player's
// received commands, and the per-pass update that builds the commands of
// the elapsed tics and hands them to every node in the game. A single
// player's commands reach the game through the loopback of node 0.
#pragma once

#include <cstdint>

#include "game/g_game.h"
#include "play/d_ticcmd.h"

constexpr int MAXNETNODES = 8;
// Commands are built at most this many tic groups ahead of the game.
constexpr int MAXAHEADTICS = 5;

// Packet flags, in the top bits of the first word.
constexpr uint32_t NCMD_EXIT = 0x80000000u;
constexpr uint32_t NCMD_RETRANSMIT = 0x40000000u;
constexpr uint32_t NCMD_SETUP = 0x20000000u;
constexpr uint32_t NCMD_KILL = 0x10000000u;
constexpr uint32_t NCMD_CHECKSUM = 0x0FFFFFFFu;
constexpr int NETHEADERSIZE = 12;
constexpr int NETBUFFERSIZE = NETHEADERSIZE + TICCMD_SIZE * BACKUPTICS;  // 216

extern int32_t gametic;   // game tics run
extern int32_t maketic;   // local commands built
extern int32_t ticdup;    // game tics per command
extern int32_t extratics; // 1 with -extratic
extern int32_t numnetnodes;
extern bool singletics;

extern ticcmd_t localcmds[BACKUPTICS];
extern ticcmd_t netcmds[MAXPLAYERS][BACKUPTICS];
extern int32_t nettics[MAXNETNODES];
extern bool nodeingame[MAXNETNODES];
extern int32_t resendto[MAXNETNODES];
extern bool remoteresend[MAXNETNODES];
extern int32_t resendcount[MAXNETNODES];
extern int32_t nodeforplayer[MAXPLAYERS];
// Tics the next update builds fewer (the pacing of the tic runner).
extern int32_t skiptics;

// The packet being sent or the one just received, and its sender.
extern uint8_t netbuffer[NETBUFFERSIZE];
extern int32_t netlength;
extern int32_t remotenode;

int32_t NetbufferSize();
uint32_t NetbufferChecksum();
// The full tic number nearest to maketic with that low byte.
int32_t ExpandTics(int32_t low);
void HSendPacket(int32_t node, uint32_t flags);
bool HReceivePacket();
void GetPackets();
void NetUpdate();
// Single player: one node, one player, the console player 0.
void D_CheckNetGame();
// Back to the state before the first update (tests and D_CheckNetGame).
void D_ResetNetState();
