/*
 * Sets up a network game from the command line and carries its packets over UDP. I_InitNetwork
 * turns the parsed options into the shared hektcom block, opens the socket and installs the send
 * and receive routines in netstate.slots. From then on the game fills the block and calls
 * I_NetCmd, which hands it to the matching routine. The block's transport pointer shows whether
 * this UDP transport is in use, and I_ShutDownNetwork undoes the setup.
 */
#include "game/i_net.h"

#include "game/d_loop.h"

#include <cerrno>
#include <cstring>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"

// A 32-bit angle in which the full circle is 2^32, so 0x40000000 is a quarter turn.
uint32_t netviewangleoffset = 0;

namespace {

// The UDP transport of this process: the game socket (bound to the game
// port; packets are sent from it too, so that every node sees them come
// from its game port) and the other nodes' addresses.
struct udptransport_t {
  // -1 means no socket is open.
  int socket = -1;
  // Counts this machine as node 0, so the other nodes run from 1 to numnodes - 1.
  int32_t numnodes = 1;
  udpaddress_t nodes[MAXNETNODES];
};

udptransport_t udp;

// A port: digits only, 1..65535.
bool ParsePort(const std::string& text, int32_t& port) {
  // At most five digits keep the value at or below 99999, so it cannot overflow before the range
  // test. On failure port keeps its old value.
  if (text.empty() || text.size() > 5) return false;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > 65535) return false;
  port = v;
  return true;
}

void PacketSend(hektcom_t& h) {
  auto& t = *static_cast<udptransport_t*>(h.transport);
  // Node 0 is this machine and has no address to send to, so it is refused along with numbers past
  // the last node and oversized packets.
  if (h.remotenode < 1 || h.remotenode >= t.numnodes || h.datalength > NETBUFFERSIZE)
    I_Error("PacketSend(): sendto() failed.");
  if (!UDP_Send(t.socket, t.nodes[h.remotenode], h.data, size_t(h.datalength))) I_Error("PacketSend(): sendto() failed.");
}

// Returns with one packet from a known node, or with remotenode at -1 once nothing is waiting.
// Datagrams are read straight into h.data, so a dropped one has already overwritten the buffer.
void PacketGet(hektcom_t& h) {
  auto& t = *static_cast<udptransport_t*>(h.transport);
  for (;;) {
    size_t length = 0;
    udpaddress_t from;
    const udpreceive_t r = UDP_Receive(t.socket, h.data, NETBUFFERSIZE, length, from);
    if (r == udpreceive_t::nothing) {
      h.remotenode = -1;
      return;
    }
    if (r == udpreceive_t::failed) I_Error("PacketGet(): Network error.");
    const int32_t node = I_NodeOfSender(t.nodes, t.numnodes, from);
    // A datagram of no node of the game is dropped and counted; the first
    // is reported. The next one is looked at.
    if (node < 0) {
      if (h.strangers++ == 0)
        PrintText(FormatText("PacketGet(): ignoring datagrams from %s:%d, no node of the game\r\n",
                             UDP_AddressText(from.host), int(from.port)));
      if (devparm)
        I_DebugLogText(FormatText("packet from %s:%d, no node of the game\r\n", UDP_AddressText(from.host),
                                  int(from.port)));
      continue;
    }
    h.remotenode = int16_t(node);
    h.datalength = length > 65535 ? 65535 : int32_t(length);
    return;
  }
}

}  // namespace

int32_t I_NodeOfSender(const udpaddress_t* nodes, int32_t numnodes, const udpaddress_t& from) {
  // Starts at 1 because entry 0 is this machine. Host and port must both match, so two nodes on
  // one host stay distinct.
  for (int32_t i = 1; i < numnodes; i++)
    if (nodes[i].host == from.host && nodes[i].port == from.port) return i;
  return -1;
}

std::string I_NodeAddressText(int32_t node) {
  // Falls back to the bare node number for this machine, for unknown nodes and while the UDP
  // transport is not in use.
  if (netstate.hektcom.transport == &udp && node >= 1 && node < udp.numnodes)
    return FormatText("%s:%d", UDP_AddressText(udp.nodes[node].host), int(udp.nodes[node].port));
  return FormatText("node %d", node);
}

// Only reads and checks the options; nothing is opened here. -port has to be handled before -net,
// since its value is the default port of every node listed.
netoptions_t I_ReadNetOptions() {
  netoptions_t o;
  std::string v;
  if (M_FindParam("-dup") > 0) {
    o.ticdup = 1;
    // Only the first character counts, held to 1..9: "0" gives 1 and "12" also gives 1.
    if (M_ParamValue("-dup", v) && !v.empty()) o.ticdup = v[0] < '1' ? 1 : v[0] > '9' ? 9 : v[0] - '0';
  }
  o.extratics = M_FindParam("-extratic") > 0 ? 1 : 0;
  if (M_ParamValue("-port", v)) {
    if (!ParsePort(v, o.port)) I_Error("I_InitNetwork(): -port %s is not a port number (1 to 65535)", v);
    PrintText(FormatText("Using Port %d\r\n", o.port));
  }
  // The first of these options found wins; each view angle also makes this machine a drone.
  if (M_FindParam("-left") > 0) {
    o.angleoffset = 0x40000000u;
    o.drone = true;
  } else if (M_FindParam("-right") > 0) {
    o.angleoffset = 0xC0000000u;
    o.drone = true;
  } else if (M_FindParam("-back") > 0) {
    o.angleoffset = 0x80000000u;
    o.drone = true;
  } else if (M_FindParam("-drone") > 0) {
    o.drone = true;
  }

  const int p = M_FindParam("-net");
  if (p <= 0) return o;
  o.netgame = true;
  if (p + 1 >= myargc || myargv[p + 1].empty() || myargv[p + 1][0] == '-')
    I_Error("I_InitNetwork(): -net needs the console player number (1 to 4)");
  const std::string& who = myargv[p + 1];
  if (who.size() != 1 || who[0] < '1' || who[0] > '4')
    I_Error("I_InitNetwork(): -net %s: the console player number must be 1 to 4", who);
  // Players are numbered from 1 on the command line and from 0 inside, so "2" becomes 1.
  o.consoleplayer = who[0] - '1';
  PrintText(FormatText("console player number: %d\r\n", o.consoleplayer));

  int i = p + 2;
  // Node arguments run up to the next option. "-net 2 hosta :5030 hostb" makes hosta node 1 on
  // port 5030 and hostb node 2 on the default port, three nodes in all.
  while (i < myargc && !myargv[i].empty() && myargv[i][0] != '-') {
    const std::string& arg = myargv[i];
    if (arg[0] == ':') I_Error("I_InitNetwork(): -net: the port %s follows no node", arg);
    // Tested before the count goes up, so no node beyond the player limit is stored.
    if (o.numnodes == MAXPLAYERS) I_Error("I_InitNetwork(): -net: more than %d other nodes at %s", MAXPLAYERS - 1, arg);
    const int32_t node = o.numnodes++;
    udpaddress_t& a = o.nodes[node];
    // A leading dot marks a numeric address; anything else is looked up as a host name.
    if (arg[0] == '.') {
      const std::string text = arg.substr(1);
      if (!UDP_ParseAddress(text, a.host)) I_Error("I_InitNetwork(): -net: %s is not a numeric address", arg);
      PrintText(FormatText("Node number %d address %s\r\n", node, text));
    } else {
      PrintText(FormatText("Node number %d hostname %s\r\n", node, arg));
      if (!UDP_ResolveHost(arg, a.host)) I_Error("gethostbyname(): couldn't find %s", arg);
    }
    i++;
    int32_t port = o.port;
    if (i < myargc && !myargv[i].empty() && myargv[i][0] == ':') {
      const std::string text = myargv[i].substr(1);
      if (!ParsePort(text, port))
        I_Error("I_InitNetwork(): -net: %s is not a port number (1 to 65535)", myargv[i]);
      PrintText(FormatText("Node number %d port %s\r\n", node, text));
      i++;
    }
    a.port = uint16_t(port);
  }
  // The player number must be one of the nodes: "-net 3 hosta" asks for index 2 with only two
  // nodes.
  if (o.consoleplayer >= o.numnodes)
    I_Error("I_InitNetwork(): -net %s: there are only %d nodes", who, o.numnodes);
  PrintText(FormatText("Total number of players : %d\r\n", o.numnodes));
  return o;
}

void I_InitNetwork() {
  const netoptions_t o = I_ReadNetOptions();
  hektcom_t& h = netstate.hektcom;
  // Clears everything left from an earlier setup, including the transport pointer, before the new
  // values go in.
  h = hektcom_t();
  h.ticdup = int16_t(o.ticdup);
  h.extratics = int16_t(o.extratics);
  h.drone = o.drone ? 1 : 0;
  drone = o.drone;
  netviewangleoffset = o.angleoffset;
  if (D_GetViewRenderer().setviewangleoffset) D_GetViewRenderer().setviewangleoffset(o.angleoffset);
  netgame = o.netgame;
  h.id = HEKTCOM_ID;
  h.deathmatch = 0;
  // A single-player game is one node without a transport; I_NetCmd copes with empty slots.
  if (!o.netgame) {
    h.numplayers = h.numnodes = 1;
    h.consoleplayer = 0;
    return;
  }
  h.consoleplayer = int16_t(o.consoleplayer);
  h.numplayers = h.numnodes = int16_t(o.numnodes);

  udp.numnodes = o.numnodes;
  for (int i = 0; i < MAXNETNODES; i++) udp.nodes[i] = o.nodes[i];
  udp.socket = UDP_OpenSocket();
  if (udp.socket < 0) I_Error("UDPsocket(): Can't create socket: result = %d\r\n", errno);
  if (!UDP_Bind(udp.socket, uint16_t(o.port))) I_Error("BindToLocalPort(): Failed.");
  if (!UDP_SetNonBlocking(udp.socket)) I_Error("UDPsocket(): Can't create socket: result = %d\r\n", errno);
  // Set only after the socket is open, bound and non-blocking, because the other routines take
  // this pointer as the sign that the transport is usable.
  h.transport = &udp;
  netstate.slots.send = PacketSend;
  netstate.slots.receive = PacketGet;
}

// Without installed routines a send does nothing and a get reports no packet, so a game without a
// network can use the same calls. Any other command is an error.
void I_NetCmd() {
  hektcom_t& h = netstate.hektcom;
  if (h.command == CMD_SEND && netstate.slots.send)
    netstate.slots.send(h);
  else if (h.command == CMD_GET && netstate.slots.receive)
    netstate.slots.receive(h);
  else if (h.command == CMD_GET)
    h.remotenode = -1;
  else if (h.command != CMD_SEND)
    I_Error("I_NetCmd(): Bad net cmd: %d", int(h.command));
}

// True means only that a wait took place, not that a packet came: the outcome of the wait is not
// passed on. False tells the caller there is no UDP socket to wait on.
bool I_NetWaitForPacket(int64_t nanoseconds) {
  if (netstate.hektcom.transport != &udp || udp.socket < 0) return false;
  UDP_WaitReadable(udp.socket, nanoseconds);
  return true;
}

void I_ShutDownNetwork() {
  hektcom_t& h = netstate.hektcom;
  // Must be tested before the block is reset below, which clears the pointer. Resetting udp also
  // puts the socket back to -1, so a second call closes nothing.
  if (h.transport == &udp) {
    UDP_Close(udp.socket);
    udp = udptransport_t();
    netstate.slots.send = nullptr;
    netstate.slots.receive = nullptr;
  }
  h = hektcom_t();
}
