// The network transport: the network switches of the command line, the
// record shared with the synchronisation, and UDP datagrams between the
// nodes of a network game.
//
//   -net <n> <node>...  this machine is player n (1..4); every node argument
//                       is another machine: ".<a.b.c.d>" a numeric address,
//                       anything else a host name; ":<port>" after one gives
//                       that node's port
//   -port <p>           the game port of this machine (5029)
//   -dup <d>            game tics per command, 1..9
//   -extratic           every packet repeats the newest command once more
//   -left, -right, -back, -drone   a watching node, its view turned
#pragma once

#include <cstdint>
#include <string>

#include "game/d_net.h"
#include "platform/i_udp.h"

constexpr int32_t DEFAULTNETPORT = 5029;

struct netoptions_t {
  int32_t ticdup = 1;
  int32_t extratics = 0;
  int32_t port = DEFAULTNETPORT;
  uint32_t angleoffset = 0;
  bool drone = false;
  bool netgame = false;
  int32_t consoleplayer = 0;
  int32_t numnodes = 1;
  // The other nodes, from entry 1 (node 0 is this machine).
  udpaddress_t nodes[MAXNETNODES];
};

// The network switches of the command line, printed as they are read; a
// switch that cannot be used is a fatal error naming it.
netoptions_t I_ReadNetOptions();

// The view angle offset of this node; the renderer takes it from here.
extern uint32_t netviewangleoffset;

// The node a datagram from `from` came from, -1 for none: a node is known by
// its address and its port together, as set up from the command line (every
// node sends from its game port), so that no other program on a node's
// machine can speak for it.
int32_t I_NodeOfSender(const udpaddress_t* nodes, int32_t numnodes, const udpaddress_t& from);

// How messages name a node of the game: "address:port" with the UDP
// transport, else "node <n>".
std::string I_NodeAddressText(int32_t node);

// Fills the record of `netstate` from the switches; with -net, opens the
// game socket and installs the UDP send and receive routines.
void I_InitNetwork();
// Waits at most `nanoseconds` for a datagram to this node of a network
// game; false at once when no game socket is open.
bool I_NetWaitForPacket(int64_t nanoseconds);
// Performs the record's command through the installed routines.
void I_NetCmd();
// Closes the socket and clears the record.
void I_ShutDownNetwork();
