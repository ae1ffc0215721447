#include "game/d_net.h"

#include <cstring>

#include "Base/d_event.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_startup.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "game/d_main.h"
#include "game/d_strings.h"
#include "game/g_demo.h"
#include "game/g_input.h"
#include "game/i_net.h"
#include "play/d_player.h"

netstate_t netstate;
bool singletics = false;
bool drone = false;

namespace {

uint32_t GetWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

int32_t NetTime() { return netstate.slots.gettime ? netstate.slots.gettime() : I_GetTime(); }

void BuildCommand(ticcmd_t& cmd) {
  if (netstate.slots.buildcmd)
    netstate.slots.buildcmd(cmd);
  else
    G_BuildTicCommand(cmd);
}

// The packet log of -devparm, to the debug file.
bool Logging() { return devparm; }

void LogBytes() {
  std::string line;
  const int32_t n = NetbufferSize();
  for (int32_t i = 0; i < n && i < NETBUFFERSIZE; i++) line += FormatText("%d ", int(netbuffer[i]));
  I_DebugLogText(line + "\r\n");
}

int32_t RetransmitTic(uint32_t head) { return (head & NCMD_RETRANSMIT) ? ExpandTics(netbuffer[4]) : -1; }

// Drops a received packet: counted, and logged with -devparm.
void DropPacket(const std::string& why) {
  netstate.badpackets++;
  if (Logging()) I_DebugLogText(why);
}

// A received packet whose player number, tic count or sender does not fit
// the game must not reach the per-player and per-node tables.
bool PacketFitsTheGame(int32_t player, int32_t node) {
  if (player >= MAXPLAYERS) {
    DropPacket(FormatText("bad player number %d\r\n", player));
    return false;
  }
  if (netbuffer[7] > BACKUPTICS) {
    DropPacket(FormatText("bad tic count %d\r\n", int(netbuffer[7])));
    return false;
  }
  if (node < 0 || node >= numnetnodes) {
    DropPacket(FormatText("packet from unknown node %d\r\n", node));
    return false;
  }
  if (nodeforplayer[player] >= 0 && nodeforplayer[player] != node) {
    DropPacket(FormatText("player %d sent from node %d, not its node %d\r\n", player, node, nodeforplayer[player]));
    return false;
  }
  return true;
}

void PlayerLeaves(int32_t player) {
  playeringame[player] = false;
  std::string text = "Player 1 left the game";
  text[7] = char('1' + player);
  SetPlayerMessage(players[consoleplayer], text);
  PrintText(text + "\r\n");
  if (demorecording) G_CheckDemoStatus();
}

// The set-up option word of the first player: the four shared settings in
// bits 0-3, the table-random step seed in bits 8-15.
uint32_t StartOptions(int32_t stepseed) {
  uint32_t w = 0;
  if (allowplayerjumps) w |= 1;
  if (spawnrandommonsters) w |= 2;
  if (allowterrainsplashes) w |= 4;
  if (majorbossdeathendshekt1level) w |= 8;
  return w | uint32_t(stepseed & 0xFF) << 8;
}

}  // namespace

int32_t NetbufferSize() { return NETHEADERSIZE + TICCMD_SIZE * netbuffer[7]; }

uint32_t NetbufferChecksum() {
  uint32_t c = 0x1234567;
  const int32_t words = (NetbufferSize() - 4) / 4;
  for (int32_t i = 0; i < words && 8 + 4 * i <= NETBUFFERSIZE; i++) c += GetWord(netbuffer + 4 + 4 * i);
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
    netstate.loopbacklength = NetbufferSize();
    std::memcpy(netstate.loopback, netbuffer, size_t(netstate.loopbacklength));
    netstate.loopbackpresent = true;
    return;
  }
  if (demoplayback) return;
  if (!netgame) I_Error("HSendPacket(): Tried to transmit to another node");
  hektcom_t& h = netstate.hektcom;
  h.command = CMD_SEND;
  h.remotenode = int16_t(node);
  h.datalength = NetbufferSize();
  if (Logging()) {
    I_DebugLogText(FormatText("send (%d + %d, R %d) [%d] ", ExpandTics(netbuffer[5]), int(netbuffer[7]),
                              RetransmitTic(flags), h.datalength));
    LogBytes();
  }
  I_NetCmd();
}

bool HReceivePacket() {
  hektcom_t& h = netstate.hektcom;
  if (netstate.loopbackpresent) {
    std::memcpy(netbuffer, netstate.loopback, size_t(netstate.loopbacklength));
    h.datalength = netstate.loopbacklength;
    h.remotenode = 0;
    netstate.loopbackpresent = false;
    return true;
  }
  for (;;) {
    h.remotenode = -1;
    if (!netgame || demoplayback) return false;
    h.command = CMD_GET;
    I_NetCmd();
    if (h.remotenode == -1) return false;
    // The true length of the datagram may exceed the buffer: it is checked
    // before the header inside is trusted.
    if (h.datalength > NETBUFFERSIZE || h.datalength != NetbufferSize()) {
      DropPacket(FormatText("bad packet length %d\r\n", h.datalength));
      continue;
    }
    if (NetbufferChecksum() != (GetWord(netbuffer) & NCMD_CHECKSUM)) {
      DropPacket("bad packet checksum\r\n");
      continue;
    }
    if (Logging()) {
      const uint32_t head = GetWord(netbuffer);
      if (head & NCMD_SETUP) {
        I_DebugLogText("setup packet\r\n");
      } else {
        I_DebugLogText(FormatText("get %d = (%d + %d, R %d)[%d] ", int(h.remotenode), ExpandTics(netbuffer[5]),
                                  int(netbuffer[7]), RetransmitTic(head), h.datalength));
        LogBytes();
      }
    }
    return true;
  }
}

void GetPackets() {
  while (HReceivePacket()) {
    const uint32_t head = GetWord(netbuffer);
    if (head & NCMD_SETUP) continue;
    const int32_t player = netbuffer[6] & 127;
    const int32_t node = netstate.hektcom.remotenode;
    if (!PacketFitsTheGame(player, node)) continue;
    const int32_t first = ExpandTics(netbuffer[5]);
    const int32_t end = first + netbuffer[7];

    if (head & NCMD_EXIT) {
      if (!nodeingame[node]) continue;
      // The node is no longer waited for; its player goes on to the end of
      // the commands its node sent, so that every node drops it at the same
      // tic.
      nodeingame[node] = false;
      netstate.leavetic[player] = nettics[node] * ticdup;
      if (gametic >= netstate.leavetic[player]) D_CheckLeavingPlayers();
      continue;
    }
    if (head & NCMD_KILL) I_Error("GetPackets(): Killed by network driver");

    nodeforplayer[player] = node;

    // A request to resend is honoured only for tics still in the local
    // ring: at most BACKUPTICS back, and never ahead of what was built.
    const int32_t from = (head & NCMD_RETRANSMIT) ? ExpandTics(netbuffer[4]) : 0;
    if (resendcount[node] <= 0 && (head & NCMD_RETRANSMIT) && from >= maketic - BACKUPTICS && from <= maketic) {
      resendto[node] = from;
      if (Logging()) I_DebugLogText(FormatText("retransmit from %d\r\n", from));
      resendcount[node] = 10;
    } else {
      resendcount[node]--;
    }

    if (nettics[node] == end) continue;
    if (nettics[node] > end) {
      if (Logging()) I_DebugLogText(FormatText("out of order packet (%d + %d)\r\n", first, int(netbuffer[7])));
      continue;
    }
    if (first > nettics[node]) {
      if (Logging()) I_DebugLogText(FormatText("missed tics from %d (%d - %d)\r\n", node, first, nettics[node]));
      remoteresend[node] = true;
      continue;
    }
    remoteresend[node] = false;
    for (int32_t t = nettics[node]; t < end; t++)
      netcmds[player][t % BACKUPTICS] = TicCmd_Read(netbuffer + NETHEADERSIZE + TICCMD_SIZE * (t - first));
    nettics[node] = end;
  }
}

void NetUpdate() {
  const int32_t now = NetTime() / ticdup;
  int32_t newtics = now - netstate.gametime;
  netstate.gametime = now;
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
    BuildCommand(localcmds[maketic % BACKUPTICS]);
    maketic++;
  }

  if (singletics) return;

  for (int32_t node = 0; node < numnetnodes; node++) {
    if (!nodeingame[node]) continue;
    // Only the last BACKUPTICS commands are still in the ring: a resend
    // from further back (asked for just before new commands were built)
    // starts at the oldest one kept.
    int32_t start = resendto[node];
    if (start < maketic - BACKUPTICS) start = maketic - BACKUPTICS;
    const int32_t count = maketic - start;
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

void D_CheckLeavingPlayers() {
  for (int32_t p = 0; p < MAXPLAYERS; p++) {
    if (netstate.leavetic[p] < 0 || gametic < netstate.leavetic[p]) continue;
    netstate.leavetic[p] = -1;
    if (playeringame[p]) PlayerLeaves(p);
  }
}

void D_NetPacing() {
  if (demoplayback) return;
  int32_t key = 0;
  while (key < MAXPLAYERS && !playeringame[key]) key++;
  if (key == MAXPLAYERS || key == consoleplayer) return;
  const int32_t keynode = nodeforplayer[key];
  // The key player's node is not known before its first packet.
  if (keynode < 0) return;
  if (nettics[0] <= nettics[keynode]) netstate.gametime--;
  netstate.frameon++;
  netstate.frameskip[netstate.frameon & 3] = netstate.oldnettics > nettics[keynode];
  netstate.oldnettics = nettics[0];
  const bool* s = netstate.frameskip;
  if (s[0] && s[1] && s[2] && s[3]) skiptics = 1;
}

void D_ResetNetState() {
  const netslots_t slots = netstate.slots;
  hektcom_t h = netstate.hektcom;
  netstate = netstate_t();
  netstate.slots = slots;
  netstate.hektcom = h;
  netstate.hektcom.remotenode = -1;
}

void D_CheckAbort() {
  const int32_t start = NetTime();
  while (NetTime() - start < 2) {
    I_Sleep(1);
    I_PollInput();
    I_PumpMessages();
  }
  I_PollInput();
  // Ctrl+C while the network panel is shown, and Escape, abort the wait;
  // a termination signal takes the orderly shut-down.
  I_StartUpCheckAbort();
  I_CheckStopSignal();
  bool escape = false;
  for (; eventtail != eventhead; eventtail = (eventtail + 1) & (MAXEVENTS - 1)) {
    const event_t& ev = events[eventtail];
    if (ev.type == ev_keydown && ev.data1 == 27) escape = true;
  }
  if (escape) I_Error("D_CheckAbort(): Network game synchronization aborted.");
}

void D_ArbitrateNetStart() {
  autostart = true;
  hektcom_t& h = netstate.hektcom;
  if (consoleplayer != 0) {
    I_StartUpNetMessage("listening for network start info...");
    for (;;) {
      D_CheckAbort();
      if (!HReceivePacket()) continue;
      if (!(GetWord(netbuffer) & NCMD_SETUP)) continue;
      if (netbuffer[6] != NETVERSION) I_Error("D_ArbitrateNetStart(): " + S_ERR_DIF_NET);
      startskill = netbuffer[4] & 15;
      deathmatch = (netbuffer[4] & 0xC0) >> 6;
      nomonsters = (netbuffer[4] & 0x20) != 0;
      respawnparm = (netbuffer[4] & 0x10) != 0;
      startmap = netbuffer[5] & 63;
      startepisode = netbuffer[5] >> 6;
      const uint32_t options = GetWord(netbuffer + 8);
      allowplayerjumps = (options & 1) != 0;
      spawnrandommonsters = (options & 2) != 0;
      allowterrainsplashes = (options & 4) != 0;
      majorbossdeathendshekt1level = (options & 8) != 0;
      rndstepseed = int32_t((options >> 8) & 0xFF);
      break;
    }
  } else {
    I_StartUpNetMessage("sending network start info...");
    rndstepseed = M_SystemRandom();
    bool answered[MAXNETNODES] = {};
    for (;;) {
      D_CheckAbort();
      for (int32_t node = 0; node < h.numnodes; node++) {
        netbuffer[4] = uint8_t((startskill & 15) + (deathmatch << 6) + (nomonsters ? 0x20 : 0) + (respawnparm ? 0x10 : 0));
        netbuffer[5] = uint8_t(startepisode * 64 + startmap);
        netbuffer[6] = NETVERSION;
        netbuffer[7] = 0;
        PutWord(netbuffer + 8, StartOptions(rndstepseed));
        HSendPacket(node, NCMD_SETUP);
      }
      for (int i = 0; i < 10 && HReceivePacket(); i++)
        if ((netbuffer[6] & 127) < MAXNETNODES) answered[netbuffer[6] & 127] = true;
      bool all = true;
      for (int32_t i = 1; i < h.numnodes; i++) all = all && answered[i];
      if (all) break;
    }
  }
  I_StartUpHideNetPanel();
}

void D_CheckNetGame() {
  D_ResetNetState();
  rndstepseed = -1;
  I_SetNetworkShutDown(D_QuitNetGame, I_ShutDownNetwork);
  I_InitNetwork();
  hektcom_t& h = netstate.hektcom;
  if (h.id != HEKTCOM_ID) I_Error("D_CheckNetGame(): Hektcom buffer invalid!");
  consoleplayer = displayplayer = h.consoleplayer;
  if (netgame) D_ArbitrateNetStart();
  PrintText(FormatText(" startskill %d  deathmatch: %d  startmap: %d  startepisode: %d\r\n", startskill,
                       deathmatch, startmap, startepisode));
  ticdup = h.ticdup;
  extratics = h.extratics;
  numnetnodes = h.numnodes;
  for (int i = 0; i < MAXPLAYERS; i++) playeringame[i] = i < h.numplayers;
  for (int i = 0; i < MAXNETNODES; i++) nodeingame[i] = i < h.numnodes;
  nodeforplayer[consoleplayer] = 0;
  PrintText(FormatText(" player %d of %d (%d nodes)\r\n", consoleplayer + 1, int(h.numplayers), numnetnodes));
}

void D_QuitNetGame() {
  if (!netgame || !usergame || consoleplayer == -1 || demoplayback) return;
  netbuffer[6] = uint8_t(consoleplayer);
  netbuffer[7] = 0;
  for (int i = 0; i < 4; i++) {
    for (int32_t node = 1; node < numnetnodes; node++)
      if (nodeingame[node]) HSendPacket(node, NCMD_EXIT);
    I_WaitMS(1);
  }
}
