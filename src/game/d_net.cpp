#include "game/d_net.h"

#include <cstring>

#include "Base/i_system.h"
#include "Base/i_io.h"
#include "Base/d_pelkor_text.h"
#include "game/d_main.h"
#include "game/g_input.h"

int32_t gametic = 0;
int32_t maketic = 0;
int32_t ticdup = 1;
int32_t extratics = 0;
int32_t numnetnodes = 1;
bool singletics = false;

ticcmd_t localcmds[BACKUPTICS];
ticcmd_t netcmds[MAXPLAYERS][BACKUPTICS];
int32_t nettics[MAXNETNODES] = {};
bool nodeingame[MAXNETNODES] = {};
int32_t resendto[MAXNETNODES] = {};
bool remoteresend[MAXNETNODES] = {};
int32_t resendcount[MAXNETNODES] = {};
int32_t nodeforplayer[MAXPLAYERS] = {};
int32_t skiptics = 0;

uint8_t netbuffer[NETBUFFERSIZE] = {};
int32_t netlength = 0;
int32_t remotenode = -1;

namespace {

// The time of the previous update, in tic groups.
int32_t gametime = 0;

// The packet of node 0 to itself.
uint8_t loopback[NETBUFFERSIZE];
int32_t loopbacklength = 0;
bool loopbackpresent = false;

uint32_t GetWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

int32_t NetbufferSize() { return NETHEADERSIZE + TICCMD_SIZE * netbuffer[7]; }

uint32_t NetbufferChecksum() {
  uint32_t c = 0x1234567;
  const int32_t words = (NetbufferSize() - 4) / 4;
  for (int32_t i = 0; i < words; i++) c += GetWord(netbuffer + 4 + 4 * i);
  return c & NCMD_CHECKSUM;
}

int32_t ExpandTics(int32_t low) {
  const int32_t delta = low - (maketic & 0xFF);
  if (delta >= -64 && delta <= 64) return (maketic & ~0xFF) + low;
  if (delta > 64) return (maketic & ~0xFF) - 256 + low;
  return (maketic & ~0xFF) + 256 + low;
}

void HSendPacket(int32_t node, uint32_t flags) {
  PutWord(netbuffer, NetbufferChecksum() | flags);
  if (node == 0) {
    loopbacklength = NetbufferSize();
    std::memcpy(loopback, netbuffer, size_t(loopbacklength));
    loopbackpresent = true;
    return;
  }
  if (demoplayback) return;
  if (!netgame) I_Error("HSendPacket(): Tried to transmit to another node");
  // The UDP transport joins here.
}

bool HReceivePacket() {
  if (loopbackpresent) {
    std::memcpy(netbuffer, loopback, size_t(loopbacklength));
    netlength = loopbacklength;
    remotenode = 0;
    loopbackpresent = false;
    return true;
  }
  // Packets of other nodes arrive here with the UDP transport.
  remotenode = -1;
  return false;
}

void GetPackets() {
  while (HReceivePacket()) {
    const uint32_t head = GetWord(netbuffer);
    if (head & NCMD_SETUP) continue;
    const int32_t player = netbuffer[6] & 127;
    const int32_t node = remotenode;
    // Only the four players' tables exist; any other number is refused.
    if (player >= MAXPLAYERS || node < 0 || node >= MAXNETNODES) continue;
    const int32_t first = ExpandTics(netbuffer[5]);
    const int32_t end = first + netbuffer[7];
    if (head & NCMD_EXIT) {
      if (!nodeingame[node]) continue;
      nodeingame[node] = false;
      playeringame[player] = false;
      continue;
    }
    if (head & NCMD_KILL) I_Error("GetPackets(): Killed by network driver");
    nodeforplayer[player] = node;
    if (resendcount[node] <= 0 && (head & NCMD_RETRANSMIT)) {
      resendto[node] = ExpandTics(netbuffer[4]);
      resendcount[node] = 10;
    } else {
      resendcount[node]--;
    }
    if (nettics[node] == end) continue;
    if (nettics[node] > end) continue;
    if (first > nettics[node]) {
      remoteresend[node] = true;
      continue;
    }
    remoteresend[node] = false;
    for (int32_t t = nettics[node]; t < end; t++) {
      netcmds[player][t % BACKUPTICS] = TicCmd_Read(netbuffer + NETHEADERSIZE + TICCMD_SIZE * (t - first));
      nettics[node] = t + 1;
    }
  }
}

void NetUpdate() {
  const int32_t now = I_GetTime() / ticdup;
  int32_t newtics = now - gametime;
  gametime = now;
  if (newtics <= 0) {
    GetPackets();
    return;
  }
  if (skiptics <= newtics) {
    newtics -= skiptics;
    skiptics = 0;
  } else {
    skiptics -= newtics;
    newtics = 0;
  }

  netbuffer[6] = uint8_t(consoleplayer);
  for (int32_t i = 0; i < newtics; i++) {
    I_PollInput();
    D_DispatchEvents();
    if (I_GameFinished()) return;
    if (maketic - gametic / ticdup >= MAXAHEADTICS) break;
    G_BuildTicCommand(localcmds[maketic % BACKUPTICS]);
    maketic++;
  }

  if (singletics) return;

  for (int32_t node = 0; node < numnetnodes; node++) {
    if (!nodeingame[node]) continue;
    const int32_t start = resendto[node];
    const int32_t count = maketic - start;
    if (count > BACKUPTICS) I_Error("NetUpdate(): netbuffer.numtics > BACKUPTICS");
    netbuffer[5] = uint8_t(start & 0xFF);
    netbuffer[7] = uint8_t(count < 0 ? 0 : count);
    resendto[node] = maketic - extratics;
    for (int32_t j = 0; j < count; j++)
      TicCmd_Write(localcmds[(start + j) % BACKUPTICS], netbuffer + NETHEADERSIZE + TICCMD_SIZE * j);
    if (remoteresend[node]) {
      netbuffer[4] = uint8_t(nettics[node] & 0xFF);
      HSendPacket(node, NCMD_RETRANSMIT);
    } else {
      netbuffer[4] = 0;
      HSendPacket(node, 0);
    }
  }
  GetPackets();
}

void D_ResetNetState() {
  gametic = maketic = 0;
  gametime = 0;
  skiptics = 0;
  loopbackpresent = false;
  for (int i = 0; i < MAXNETNODES; i++) {
    nettics[i] = 0;
    nodeingame[i] = false;
    resendto[i] = 0;
    remoteresend[i] = false;
    resendcount[i] = 0;
  }
  for (auto& row : netcmds)
    for (ticcmd_t& c : row) c = ticcmd_t();
  for (ticcmd_t& c : localcmds) c = ticcmd_t();
}

void D_CheckNetGame() {
  D_ResetNetState();
  // The network transport and the start arbitration join here; until then
  // the game is one node with one player.
  netgame = false;
  numnetnodes = 1;
  nodeingame[0] = true;
  consoleplayer = displayplayer = 0;
  PrintText(FormatText(" startskill %d  deathmatch: %d  startmap: %d  startepisode: %d\r\n", startskill,
                       deathmatch, startmap, startepisode));
  playeringame[0] = true;
  PrintText(FormatText(" player %d of %d (%d nodes)\r\n", consoleplayer + 1, 1, numnetnodes));
}
