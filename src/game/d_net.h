// Tic command synchronisation: the local command ring, every player's
// received commands, and the per-pass update that builds the commands of
// the elapsed tics and hands them to every node in the game. A single
// player's commands reach the game through the loopback of node 0; the
// other nodes of a network game are reached through the send and receive
// routines of the transport.
//
// All of a node's synchronisation state lives in one record, `netstate`.
// The names below refer into it, so the game reads them as plain globals;
// tests keep several records and swap them in turn to run several nodes in
// one process.
#pragma once

#include <cstdint>
#include <string>

#include "game/g_game.h"
#include "play/d_ticcmd.h"

constexpr int MAXNETNODES = 8;
// Commands are built at most this many tic groups ahead of the game.
constexpr int MAXAHEADTICS = 5;

// Packet flags, in the top bits of the first word. A node acknowledges the
// exit of another with a packet of no tics that carries both the exit and
// the retransmission flag (byte 4: the low byte of the exit's end tic).
// Nothing in the game sends the kill flag: a packet with it is dropped.
constexpr uint32_t NCMD_EXIT = 0x80000000u;
constexpr uint32_t NCMD_RETRANSMIT = 0x40000000u;
constexpr uint32_t NCMD_SETUP = 0x20000000u;
constexpr uint32_t NCMD_KILL = 0x10000000u;
constexpr uint32_t NCMD_CHECKSUM = 0x0FFFFFFFu;
// Byte 4 of an exit says why the node leaves: 0 a quit; EXIT_NOLOAD plus a
// player number, that player could not load the saved game the game plays
// (every node that hears it ends the game and hands the news on).
constexpr uint8_t EXIT_NOLOAD = 0x80;
constexpr int NETHEADERSIZE = 12;
constexpr int NETBUFFERSIZE = NETHEADERSIZE + TICCMD_SIZE * BACKUPTICS;  // 216

// The version byte of the set-up packet: only equal versions play together.
constexpr uint8_t NETVERSION = 206;
constexpr uint32_t HEKTCOM_ID = 0x12345678;
constexpr int16_t CMD_SEND = 1;
constexpr int16_t CMD_GET = 2;

// The record shared by the synchronisation and its transport: the
// transport's settings, the command to perform and the packet buffer.
struct hektcom_t {
  uint32_t id = 0;           // HEKTCOM_ID when valid
  int16_t command = 0;       // CMD_SEND or CMD_GET
  int16_t remotenode = -1;   // the node to send to, or the sender (-1 when nothing arrived)
  int32_t datalength = 0;    // bytes to send, or the true length of the datagram received
  int16_t numnodes = 0;      // this node is node 0
  int16_t ticdup = 1;        // 1..9
  int16_t extratics = 0;     // 0 or 1
  int16_t deathmatch = 0;
  int16_t consoleplayer = 0;
  int16_t numplayers = 0;
  int16_t drone = 0;
  // Datagrams the transport dropped as sent by no node of the game (another
  // address, or another port of a node's address).
  int32_t strangers = 0;
  uint8_t data[NETBUFFERSIZE] = {};  // the packet: `netbuffer`
  // The transport's own data (its sockets and node addresses).
  void* transport = nullptr;
};

// The routines a node is run with: the transport (installed when a
// network game starts), the tic clock and the command builder.
struct netslots_t {
  void (*send)(hektcom_t& h) = nullptr;     // sends h.datalength bytes of h.data to h.remotenode
  void (*receive)(hektcom_t& h) = nullptr;  // fills h.data, h.datalength and h.remotenode (-1: none)
  int32_t (*gettime)() = nullptr;           // the tic clock; I_GetTime when unset
  void (*wait)(int32_t ms) = nullptr;       // a short wait while leaving; I_WaitMS when unset
  void (*buildcmd)(ticcmd_t& cmd) = nullptr;  // G_BuildTicCommand when unset
};

struct netstate_t {
  hektcom_t hektcom;
  netslots_t slots;

  int32_t gametic = 0;    // game tics run
  int32_t maketic = 0;    // local commands built
  int32_t ticdup = 1;     // game tics per command
  int32_t extratics = 0;  // 1 with -extratic
  int32_t numnetnodes = 1;

  ticcmd_t localcmds[BACKUPTICS];
  ticcmd_t netcmds[MAXPLAYERS][BACKUPTICS];
  int32_t nettics[MAXNETNODES] = {};
  bool nodeingame[MAXNETNODES] = {};
  int32_t resendto[MAXNETNODES] = {};
  bool remoteresend[MAXNETNODES] = {};
  // The node that sends each player's commands, and the player each node
  // sends for; -1 until a packet shows it. Once known, neither changes.
  int32_t nodeforplayer[MAXPLAYERS] = {-1, -1, -1, -1};
  int32_t playerofnode[MAXNETNODES] = {-1, -1, -1, -1, -1, -1, -1, -1};
  // The tic clock when the last good packet came from each node (-1: none
  // yet), and at the previous update (-1: none yet).
  int32_t lastheard[MAXNETNODES] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t lastupdate = -1;
  // The tic clock when the game's first update ran (moved on by this
  // node's own pauses, as `lastheard`).
  int32_t waitsince = 0;
  // The tics of this node's own pauses that moved `lastheard` of each node
  // on since its last packet, and `waitsince` on: what a message adds back
  // to say the real silence.
  int32_t pausedfor[MAXNETNODES] = {};
  // The pause this update noticed (0: none): the datagrams read next waited
  // through it.
  int32_t pausewaiting = 0;
  int32_t waitpaused = 0;
  // When the next note names the nodes not heard from yet (-1: none due).
  int32_t nextwaitnote = -1;
  // The nodes that have acknowledged this node's exit, and whether the exit
  // has gone out (it goes once).
  bool exitacked[MAXNETNODES] = {};
  // The tic clock when the last copy of each node's exit came (-1: none).
  int32_t exitheard[MAXNETNODES] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool quitsent = false;
  // Tics the next update builds fewer (the pacing of the tic runner).
  int32_t skiptics = 0;
  // The time of the previous update, in tic groups.
  int32_t gametime = 0;
  // Tic groups of the clock whose commands wait for room in the lead (at
  // most MAXAHEADTICS).
  int32_t owedtics = 0;
  // How far this node's commands lagged behind each node's own newest one
  // at that node, as its newest packet shows: a packet carries the
  // commands from MAXAHEADTICS before the newest of ours the node holds up
  // to its own newest.
  int32_t peerlag[MAXNETNODES] = {};

  // The packet of node 0 to itself.
  uint8_t loopback[NETBUFFERSIZE] = {};
  int32_t loopbacklength = 0;
  bool loopbackpresent = false;

  // The pacing history: whether the key player's node fell behind in each
  // of the last four passes.
  int32_t frameon = 0;
  bool frameskip[4] = {};
  int32_t oldnettics = 0;

  // The game tic at which a player whose node left the game leaves it: the
  // end of the commands its node sent (-1 when not leaving).
  int32_t leavetic[MAXPLAYERS] = {-1, -1, -1, -1};

  // The game's token: drawn by the first player, handed out with the start
  // settings, and carried in bytes 8-11 of every other packet; a datagram
  // without it is not of this game (a forged one, or one of an earlier game
  // on the same ports) and is dropped. Node 0 has 0 until the set-up.
  uint32_t gametoken = 0;
  // Byte 4 of this node's exit: 0, or EXIT_NOLOAD plus the player who
  // could not load the saved game of the game.
  uint8_t exitreason = 0;
  // Packets dropped for a wrong token.
  int32_t untokened = 0;

  // Packets dropped as damaged or sent by no node of the game.
  int32_t badpackets = 0;
  // Of them, packets that carry the checksum of older programs.
  int32_t oldchecksums = 0;
};

extern netstate_t netstate;

inline int32_t& gametic = netstate.gametic;
inline int32_t& maketic = netstate.maketic;
inline int32_t& ticdup = netstate.ticdup;
inline int32_t& extratics = netstate.extratics;
inline int32_t& numnetnodes = netstate.numnetnodes;
inline ticcmd_t (&localcmds)[BACKUPTICS] = netstate.localcmds;
inline ticcmd_t (&netcmds)[MAXPLAYERS][BACKUPTICS] = netstate.netcmds;
inline int32_t (&nettics)[MAXNETNODES] = netstate.nettics;
inline bool (&nodeingame)[MAXNETNODES] = netstate.nodeingame;
inline int32_t (&resendto)[MAXNETNODES] = netstate.resendto;
inline bool (&remoteresend)[MAXNETNODES] = netstate.remoteresend;
inline int32_t (&nodeforplayer)[MAXPLAYERS] = netstate.nodeforplayer;
inline int32_t& skiptics = netstate.skiptics;
// The packet being sent or the one just received.
inline uint8_t (&netbuffer)[NETBUFFERSIZE] = netstate.hektcom.data;

extern bool singletics;
// The view of this node is turned (-left, -right, -back): it watches and
// does not play.
extern bool drone;

int32_t NetbufferSize();
// The low 28 bits of the CRC-32 of the packet's flags (the top 4 bits of
// byte 3) and of every byte from byte 4 to its end.
uint32_t NetbufferChecksum();
// The sum older programs send: 0x1234567 plus the whole words from byte 4,
// low 28 bits. Packets with it are dropped, but recognised.
uint32_t NetbufferOldChecksum();
// The full tic number nearest to maketic with that low byte.
int32_t ExpandTics(int32_t low);
void HSendPacket(int32_t node, uint32_t flags);
bool HReceivePacket();
void GetPackets();
void NetUpdate();
// The tic runner's pacing against the key player (the first in the game),
// once a pass; nothing on the key player's own node or during playback.
void D_NetPacing();
// Before each game tic: a player whose node has left leaves the game once
// the tics its node sent commands for have run, at the same tic on every
// node.
void D_CheckLeavingPlayers();
// Start-up: the transport, the arbitration of the start settings, the
// players and nodes in the game.
void D_CheckNetGame();
void D_ArbitrateNetStart();
// Waits 2 tics, then looks at the events since the last look: Escape (or
// an interrupt signal) ends the program.
void D_CheckAbort();
// Tells every other node that this one leaves the game: the exit carries
// this node's newest commands, and is sent again until every node has
// acknowledged it, for as long as the others wait for a silent node
// (netpeertimeout, 10 seconds when they wait for ever) and a second more.
void D_QuitNetGame();
// A saved game that this node of a network game cannot load (`why` names
// the file and the fault): it cannot play the game the others play. Ends
// the program with `why`; its exit tells the others which player could not
// load the game, and they end too, saying so.
[[noreturn]] void D_NetLoadFailed(const std::string& why);
// Back to the state before the first update, keeping the record's slots
// (tests and D_CheckNetGame).
void D_ResetNetState();
