#include "game/d_net.h"

#include <algorithm>
#include <array>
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
#include "actordef/d_strings.h"
#include "game/g_demo.h"
#include "game/g_input.h"
#include "game/i_net.h"
#include "play/d_player.h"
#include "play/p_spec.h"

netstate_t netstate;
bool singletics = false;
bool drone = false;

namespace {

uint32_t GetWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

int32_t NetTime() { return netstate.slots.gettime ? netstate.slots.gettime() : I_GetTime(); }

void NetWait(int32_t ms) {
  if (netstate.slots.wait)
    netstate.slots.wait(ms);
  else
    I_WaitMS(ms);
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> crctable = MakeCrcTable();

// The peers' wait for a silent node when they wait for ever: a quit is sent
// again for about as long.
constexpr int32_t DEFAULTPEERTIMEOUT = 10;
// How often the machines still awaited are named.
constexpr int32_t WAITNOTEEVERY = 5 * TICRATE;

// How a node names another in messages: its address, or its number.
std::string NodeName(int32_t node) { return I_NodeAddressText(node); }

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

// Flags that contradict each other or the packet's length: a damaged packet
// whose checksum happened to fit, or one forged. The kill flag is never
// obeyed: nothing in the game sends it.
bool FlagsFitThePacket(uint32_t head) {
  const uint32_t flags = head & ~NCMD_CHECKSUM;
  const int32_t tics = netbuffer[7];
  if (flags & NCMD_KILL) {
    DropPacket("kill flag ignored\r\n");
    return false;
  }
  if ((flags & NCMD_SETUP) && (flags != NCMD_SETUP || tics > 1)) {
    DropPacket("bad set-up packet flags\r\n");
    return false;
  }
  if ((flags & NCMD_EXIT) && (flags & NCMD_RETRANSMIT) && tics != 0) {
    DropPacket("bad exit acknowledgement\r\n");
    return false;
  }
  return true;
}

// A received packet whose player number, tic count or sender does not fit
// the game must not reach the per-player and per-node tables. The player
// number is the whole byte: there is no player 129.
bool PacketFitsTheGame(int32_t player, int32_t node) {
  if (player >= MAXPLAYERS || player >= numnetnodes) {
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
  if (netstate.playerofnode[node] >= 0 && netstate.playerofnode[node] != player) {
    DropPacket(FormatText("node %d sent player %d, not its player %d\r\n", node, player, netstate.playerofnode[node]));
    return false;
  }
  return true;
}

// The nodes 1.. of the list that `missing` marks, by address.
std::string NodeList(const bool* missing, int32_t nodes) {
  std::string text;
  for (int32_t node = 1; node < nodes; node++) {
    if (!missing[node]) continue;
    if (!text.empty()) text += ", ";
    text += NodeName(node);
  }
  return text;
}

// Tells a node that its exit has arrived.
void AcknowledgeExit(int32_t node, int32_t end) {
  netbuffer[4] = uint8_t(end & 0xFF);
  netbuffer[5] = 0;
  netbuffer[6] = uint8_t(consoleplayer);
  netbuffer[7] = 0;
  HSendPacket(node, NCMD_EXIT | NCMD_RETRANSMIT);
}

// The exit of a node: it is no longer waited for, and its player goes on to
// the end of the commands the exit carries, so that every node drops it
// after the same tic. Every copy is acknowledged, also the late ones.
void TakeExit(int32_t node, int32_t player, int32_t first, int32_t end) {
  if (nodeingame[node]) {
    nodeingame[node] = false;
    nodeforplayer[player] = node;
    netstate.playerofnode[node] = player;
    if (first <= nettics[node] && end > nettics[node]) {
      for (int32_t t = nettics[node]; t < end; t++)
        netcmds[player][t % BACKUPTICS] = TicCmd_Read(netbuffer + NETHEADERSIZE + TICCMD_SIZE * (t - first));
      nettics[node] = end;
    } else if (first > nettics[node] && Logging()) {
      I_DebugLogText(FormatText("exit of node %d misses tics %d to %d\r\n", node, nettics[node], first - 1));
    }
    netstate.leavetic[player] = nettics[node] * ticdup;
    if (gametic >= netstate.leavetic[player]) D_CheckLeavingPlayers();
  }
  AcknowledgeExit(node, end);
}

// A pause of this node's own (a level loading, a frame that took long, the
// process stopped) is not the others' silence: the time each node was last
// heard from moves on by it. It is noticed before the datagrams that waited
// meanwhile are read: they came at some time during the pause, and count as
// heard at its start, so that a node that died while this one was held up
// is named at the time-out after the resumption, with the pause in its
// silence.
void NoticeOwnPause() {
  if (!netgame || demoplayback) return;
  const int32_t now = NetTime();
  netstate.pausewaiting = 0;
  if (netstate.lastupdate < 0) {
    netstate.waitsince = now;
    netstate.nextwaitnote = now + WAITNOTEEVERY;
  }
  if (netstate.lastupdate >= 0 && now - netstate.lastupdate > TICRATE) {
    const int32_t pause = now - netstate.lastupdate;
    netstate.waitsince += pause;
    netstate.waitpaused += pause;
    for (int32_t node = 1; node < numnetnodes; node++)
      if (netstate.lastheard[node] >= 0) {
        netstate.lastheard[node] += pause;
        netstate.pausedfor[node] += pause;
      }
    netstate.pausewaiting = pause;
  }
  netstate.lastupdate = now;
}

// The time-out of a silent node, in seconds, for the quit's wait too.
int32_t PeerTimeout() { return netpeertimeout > 0 ? netpeertimeout : DEFAULTPEERTIMEOUT; }

// Whether a node has said nothing for the whole time-out: it will not
// answer a quit.
bool SilentBeyondTheTimeOut(int32_t node, int32_t now) {
  return netstate.lastheard[node] >= 0 && now - netstate.lastheard[node] >= PeerTimeout() * TICRATE;
}

// Nodes that sent nothing for longer than the time-out: the game cannot go
// on in step without their commands, so it ends in order with the news.
// Until its first packet of the game a node may still be setting up its
// level (building its nodes on a slow machine): the start's time-out holds
// for that wait, if it is the longer.
void CheckLostPeers() {
  if (!netgame || demoplayback) return;
  const int32_t now = NetTime();
  // Until every node's first packet has come, the nodes still awaited are
  // named every few seconds.
  bool unheard[MAXNETNODES] = {};
  bool waiting = false;
  for (int32_t node = 1; node < numnetnodes; node++)
    if (nodeingame[node] && netstate.lastheard[node] < 0) waiting = unheard[node] = true;
  if (waiting && netstate.nextwaitnote >= 0 && now >= netstate.nextwaitnote) {
    PrintText("waiting for the first packet of the game from " + NodeList(unheard, numnetnodes) + "\r\n");
    netstate.nextwaitnote = now + WAITNOTEEVERY;
  }
  if (netpeertimeout <= 0) return;
  // The node silent for longest is named.
  int32_t lost = -1, lostsince = 0, lostlimit = 0;
  for (int32_t node = 1; node < numnetnodes; node++) {
    if (!nodeingame[node]) continue;
    const bool heard = netstate.lastheard[node] >= 0;
    const int32_t since = heard ? netstate.lastheard[node] : netstate.waitsince;
    int32_t limit = netpeertimeout;
    if (!heard && netstarttimeout <= 0) continue;
    if (!heard) limit = std::max(netpeertimeout, netstarttimeout);
    if (now - since < limit * TICRATE) continue;
    if (lost < 0 || since < lostsince) {
      lost = node;
      lostsince = since;
      lostlimit = heard ? -1 : limit;
    }
  }
  if (lost >= 0) {
    const int32_t node = lost;
    const int32_t player = netstate.playerofnode[node];
    // The silence counts from this node's own resumption; the message says
    // the whole of it, this node's pauses included.
    const int32_t paused = lostlimit < 0 ? netstate.pausedfor[node] : netstate.waitpaused;
    const int32_t silent = (now - lostsince + paused) / TICRATE;
    const std::string pausetext =
        paused >= TICRATE ? FormatText(", %d of them while this machine was held up", paused / TICRATE) : "";
    // The news comes at once; the exit that the shut-down sends then goes
    // neither to this node nor to others as silent (after a total outage
    // every node is), which would not answer it.
    nodeingame[node] = false;
    for (int32_t other = 1; other < numnetnodes; other++)
      if (nodeingame[other] && SilentBeyondTheTimeOut(other, now + TICRATE)) nodeingame[other] = false;
    const std::string who = player >= 0 ? FormatText("Player %d", player + 1) : FormatText("Node %d", node);
    // Without pauses the silence is the time-out itself; with them the
    // message gives both the silence and the setting's value.
    const int32_t limit = lostlimit < 0 ? netpeertimeout : lostlimit;
    const int32_t seconds = pausetext.empty() ? limit : silent;
    const std::string setting = pausetext.empty() ? "" : FormatText(" %d", limit);
    if (lostlimit < 0)
      I_Error("NetUpdate(): %s is gone: nothing came from %s for %d seconds%s (netpeertimeout%s); the network game "
              "ends.",
              who, NodeName(node), seconds, pausetext, setting);
    I_Error("NetUpdate(): %s is gone: nothing came from %s in the %d seconds since the game started%s "
            "(netstarttimeout%s); the network game ends.",
            who, NodeName(node), seconds, pausetext, setting);
  }
}

void PlayerLeaves(int32_t player) {
  playeringame[player] = false;
  std::string text = "Player 1 left the game";
  text[7] = char('1' + player);
  // The message reaches the console when the HUD shows it, as every player
  // message does: printing it here too would say it twice.
  SetPlayerMessage(players[consoleplayer], text);
  if (demorecording) G_CheckDemoStatus();
}

// The set-up option word of the first player: the four shared settings in
// bits 0-3, the compatibility mode in bit 4, -fast in bit 5, the coloured
// blood and the hidden duplicated barrels in bits 6 and 7, the shared random
// seed (the table-random step and the random monsters of every level) in
// bits 8-15, the minutes of the deathmatch level timer (-timer, -avg) in
// bits 16-23, the number of nodes in bits 24-27 (0 from older programs),
// the cheats kept through a rebirth in bit 28, look up and down
// (`zaxisshift`) in bit 29 and the adjusted missing textures in bit 30; bit
// 31 says that bits 29 and 30 are there (older programs send 0 in all three,
// and a machine that hears them keeps its own two settings).
uint32_t StartOptions(int32_t stepseed, int32_t nodes) {
  uint32_t w = 0;
  if (allowplayerjumps) w |= 1;
  if (spawnrandommonsters) w |= 2;
  if (allowterrainsplashes) w |= 4;
  if (majorbossdeathendshekt1level) w |= 8;
  if (compatibilitymode) w |= 0x10;
  if (fastparm) w |= 0x20;
  if (p_confcoloredblood) w |= 0x40;
  if (hidedoublicatedbarrels) w |= 0x80;
  if (keepcheatsinplayerreborn) w |= 0x10000000u;
  if (zaxisshift) w |= 0x20000000u;
  if (autoadjustmissingtextures) w |= 0x40000000u;
  w |= 0x80000000u;
  return w | uint32_t(stepseed & 0xFF) << 8 | uint32_t(P_LevelTimerMinutes() & 0xFF) << 16 |
         uint32_t(nodes & 15) << 24;
}

}  // namespace

int32_t NetbufferSize() { return NETHEADERSIZE + TICCMD_SIZE * netbuffer[7]; }

uint32_t NetbufferChecksum() {
  const int32_t n = std::min(NetbufferSize(), NETBUFFERSIZE);
  uint32_t c = 0xFFFFFFFFu;
  c = crctable[(c ^ (netbuffer[3] & 0xF0u)) & 0xFF] ^ (c >> 8);
  for (int32_t i = 4; i < n; i++) c = crctable[(c ^ netbuffer[i]) & 0xFF] ^ (c >> 8);
  return ~c & NCMD_CHECKSUM;
}

uint32_t NetbufferOldChecksum() {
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
  // Every packet but the set-up carries the game's token where the set-up
  // has its options. The flags go in first: the checksum covers them.
  if (!(flags & NCMD_SETUP)) PutWord(netbuffer + 8, netstate.gametoken);
  netbuffer[3] = uint8_t((netbuffer[3] & 0x0F) | (flags >> 24));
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
    const uint32_t sum = GetWord(netbuffer) & NCMD_CHECKSUM;
    if (NetbufferChecksum() != sum) {
      if (NetbufferOldChecksum() == sum) {
        netstate.oldchecksums++;
        DropPacket("packet of an older version (the old checksum)\r\n");
      } else {
        DropPacket("bad packet checksum\r\n");
      }
      continue;
    }
    if (!FlagsFitThePacket(GetWord(netbuffer))) continue;
    if (!(GetWord(netbuffer) & NCMD_SETUP) && GetWord(netbuffer + 8) != netstate.gametoken) {
      // Before its set-up a node knows no token: the packets of the others
      // that come so early are not looked at anyway.
      if (netstate.gametoken != 0 && netstate.untokened++ == 0)
        PrintText(FormatText("NetUpdate(): ignoring datagrams from %s without this game's token\r\n",
                             NodeName(h.remotenode)));
      DropPacket("packet without the game's token\r\n");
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
    const int32_t player = netbuffer[6];
    const int32_t node = netstate.hektcom.remotenode;
    if (!PacketFitsTheGame(player, node)) continue;
    const int32_t first = ExpandTics(netbuffer[5]);
    const int32_t end = first + netbuffer[7];
    netstate.lastheard[node] = NetTime();
    netstate.pausedfor[node] = netstate.pausewaiting;

    if ((head & NCMD_EXIT) && (head & NCMD_RETRANSMIT)) {
      netstate.exitacked[node] = true;
      continue;
    }
    if (head & NCMD_EXIT) {
      const uint8_t reason = netbuffer[4];
      netstate.exitheard[node] = NetTime();
      TakeExit(node, player, first, end);
      if (reason & EXIT_NOLOAD) {
        // The game the others play is not the one it could play.
        netstate.exitreason = reason;
        I_Error("NetUpdate(): Player %d could not load the saved game; the network game ends.", (reason & 3) + 1);
      }
      continue;
    }

    nodeforplayer[player] = node;
    netstate.playerofnode[node] = player;

    // Every request to resend is honoured while the tics asked for are
    // still in the local ring: at most BACKUPTICS back, and never ahead of
    // what was built.
    if (head & NCMD_RETRANSMIT) {
      const int32_t from = ExpandTics(netbuffer[4]);
      if (from >= maketic - BACKUPTICS && from <= maketic && from < resendto[node]) {
        resendto[node] = from;
        if (Logging()) I_DebugLogText(FormatText("retransmit from %d\r\n", from));
      }
    }

    if (nettics[node] == end) {
      netstate.peerlag[node] = netbuffer[7] - MAXAHEADTICS;
      continue;
    }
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
    netstate.peerlag[node] = netbuffer[7] - MAXAHEADTICS;
    for (int32_t t = nettics[node]; t < end; t++)
      netcmds[player][t % BACKUPTICS] = TicCmd_Read(netbuffer + NETHEADERSIZE + TICCMD_SIZE * (t - first));
    nettics[node] = end;
  }
}

void NetUpdate() {
  const int32_t now = NetTime() / ticdup;
  // With -singletics the tic runner builds each tic's command itself, in
  // step with the tics it runs: an update here would build commands the
  // frames' clock tics ask for and move `maketic` away from `gametic`.
  if (singletics) {
    netstate.gametime = now;
    return;
  }
  int32_t newtics = now - netstate.gametime;
  netstate.gametime = now;
  // Tics of the clock that came while the commands were as far ahead as
  // they may be are owed: their commands are built as soon as the game has
  // run far enough, not at the next tic of the clock, so that a slow
  // network costs the lead no more than its delay.
  const bool room = maketic - gametic / ticdup < MAXAHEADTICS;
  if (newtics <= 0 && (netstate.owedtics == 0 || !room)) {
    NoticeOwnPause();
    GetPackets();
    CheckLostPeers();
    return;
  }
  if (newtics < 0) newtics = 0;
  if (skiptics <= newtics) {
    newtics -= skiptics;
    skiptics = 0;
  } else {
    skiptics -= newtics;
    newtics = 0;
  }
  newtics += netstate.owedtics;
  netstate.owedtics = 0;

  netbuffer[6] = uint8_t(consoleplayer);
  for (int32_t i = 0; i < newtics; i++) {
    I_PollInput();
    D_DispatchEvents();
    if (I_GameFinished()) return;
    if (maketic - gametic / ticdup >= MAXAHEADTICS) {
      netstate.owedtics = std::min(newtics - i, MAXAHEADTICS);
      break;
    }
    BuildCommand(localcmds[maketic % BACKUPTICS]);
    maketic++;
  }

  for (int32_t node = 0; node < numnetnodes; node++) {
    if (!nodeingame[node]) continue;
    // Every packet carries every command the node may still lack, so that a
    // lost packet is made good by the next one: a node builds at most
    // MAXAHEADTICS commands beyond the tics it has run, so it has all of
    // ours up to MAXAHEADTICS before the newest of its own we hold. Only the
    // last BACKUPTICS commands are still in the ring: a resend from further
    // back starts at the oldest one kept.
    int32_t start = resendto[node];
    if (node != 0) start = std::min(start, nettics[node] - MAXAHEADTICS);
    start = std::max(start, std::max(maketic - BACKUPTICS, 0));
    start = std::min(start, maketic);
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
  NoticeOwnPause();
  GetPackets();
  CheckLostPeers();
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
  // Each node holds the other's commands late by the network's delay: when
  // the two clocks agree, the key player's newest command lags ours here as
  // far as ours lagged its own there when it sent (`peerlag`), whatever the
  // delay. On a network of no delay both lags are 0.
  const int32_t there = netstate.peerlag[keynode];
  if (nettics[0] - nettics[keynode] <= there) netstate.gametime--;
  netstate.frameon++;
  netstate.frameskip[netstate.frameon & 3] = netstate.oldnettics - nettics[keynode] > there;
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
  const int32_t start = NetTime();
  // Who is still awaited is told every few seconds; the wait ends after
  // netstarttimeout seconds.
  constexpr int32_t NOTEEVERY = 5 * TICRATE;
  int32_t nextnote = start + NOTEEVERY;
  auto timedout = [&](int32_t now) { return netstarttimeout > 0 && now - start >= netstarttimeout * TICRATE; };
  if (consoleplayer != 0) {
    I_StartUpNetMessage("listening for network start info...");
    bool others[MAXNETNODES] = {};
    for (int32_t node = 1; node < h.numnodes; node++) others[node] = true;
    for (;;) {
      D_CheckAbort();
      if (HReceivePacket() && (GetWord(netbuffer) & NCMD_SETUP)) break;
      // An older program's packets carry the old checksum.
      if (netstate.oldchecksums > 0) I_Error("D_ArbitrateNetStart(): " + S_ERR_DIF_NET);
      const int32_t now = NetTime();
      if (timedout(now))
        I_Error("D_ArbitrateNetStart(): no start info from player 1 within %d seconds (netstarttimeout); the "
                "other machines: %s",
                netstarttimeout, NodeList(others, h.numnodes));
      if (now >= nextnote) {
        PrintText("still listening for network start info from player 1 at one of: " + NodeList(others, h.numnodes) +
                  "\r\n");
        nextnote = now + NOTEEVERY;
      }
    }
    // Older programs send no token: the set-up carries no tic.
    if (netbuffer[6] != NETVERSION || netbuffer[7] != 1) I_Error("D_ArbitrateNetStart(): " + S_ERR_DIF_NET);
    netstate.gametoken = GetWord(netbuffer + NETHEADERSIZE);
    const uint32_t options = GetWord(netbuffer + 8);
    const int32_t keynodes = int32_t((options >> 24) & 15);
    if (keynodes != 0 && keynodes != h.numnodes)
      I_Error("D_ArbitrateNetStart(): player 1 plays with %d machines, this one was given %d", keynodes,
              int(h.numnodes));
    startskill = netbuffer[4] & 15;
    deathmatch = (netbuffer[4] & 0xC0) >> 6;
    nomonsters = (netbuffer[4] & 0x20) != 0;
    respawnparm = (netbuffer[4] & 0x10) != 0;
    startmap = netbuffer[5] & 63;
    startepisode = netbuffer[5] >> 6;
    // The first player's settings hold for this game only: the
    // configuration keeps this machine's own.
    for (const char* name :
         {"allowplayerjumps", "spawnrandommonsters", "allowterrainsplashes", "majorbossdeathendshekt1level",
          "compatibilitymode", "p_confcoloredblood", "hidedoublicatedbarrels", "keepcheatsinplayerreborn", "zaxisshift",
          "autoadjustmissingtextures"})
      M_KeepSavedValue(name);
    allowplayerjumps = (options & 1) != 0;
    spawnrandommonsters = (options & 2) != 0;
    allowterrainsplashes = (options & 4) != 0;
    majorbossdeathendshekt1level = (options & 8) != 0;
    compatibilitymode = (options & 0x10) != 0;
    fastparm = (options & 0x20) != 0;
    p_confcoloredblood = (options & 0x40) != 0;
    hidedoublicatedbarrels = (options & 0x80) != 0;
    keepcheatsinplayerreborn = (options & 0x10000000u) != 0;
    if (options & 0x80000000u) {
      zaxisshift = (options & 0x20000000u) != 0;
      autoadjustmissingtextures = (options & 0x40000000u) != 0;
    }
    rndstepseed = int32_t((options >> 8) & 0xFF);
    leveltimerminutes = int32_t((options >> 16) & 0xFF);
  } else {
    I_StartUpNetMessage("sending network start info...");
    // The level timer goes out in one byte.
    if (P_LevelTimerMinutes() > 255)
      I_Error("D_ArbitrateNetStart(): a level timer of %d minutes (-timer) cannot be handed to the other machines: "
              "at most 255 in a network game",
              P_LevelTimerMinutes());
    rndstepseed = M_SystemRandom();
    // The token of this game; never 0, the value of a node before its set-up.
    // D_CheckNetGame starts from none; a record that has one keeps it.
    while (netstate.gametoken == 0)
      for (int i = 0; i < 4; i++) netstate.gametoken = netstate.gametoken << 8 | uint32_t(M_SystemRandom() & 0xFF);
    bool missing[MAXNETNODES] = {};
    int32_t playerof[MAXNETNODES] = {};
    for (int32_t node = 1; node < h.numnodes; node++) missing[node] = true;
    for (;;) {
      D_CheckAbort();
      for (int32_t node = 0; node < h.numnodes; node++) {
        netbuffer[4] = uint8_t((startskill & 15) + (deathmatch << 6) + (nomonsters ? 0x20 : 0) + (respawnparm ? 0x10 : 0));
        netbuffer[5] = uint8_t(startepisode * 64 + startmap);
        netbuffer[6] = NETVERSION;
        // One tic's room, for the game's token.
        netbuffer[7] = 1;
        PutWord(netbuffer + 8, StartOptions(rndstepseed, h.numnodes));
        std::memset(netbuffer + NETHEADERSIZE, 0, TICCMD_SIZE);
        PutWord(netbuffer + NETHEADERSIZE, netstate.gametoken);
        HSendPacket(node, NCMD_SETUP);
      }
      // A node answers with its first packet of the game, which names its
      // player.
      for (int i = 0; i < 10 && HReceivePacket(); i++) {
        const int32_t node = h.remotenode;
        if (node <= 0 || node >= h.numnodes) continue;
        if (GetWord(netbuffer) & NCMD_SETUP)
          I_Error("D_ArbitrateNetStart(): the machine at %s says it is player 1 too: each machine needs a player "
                  "number of its own (-net)",
                  NodeName(node));
        const int32_t player = netbuffer[6];
        if (player < 1 || player >= h.numnodes) continue;
        for (int32_t other = 1; other < h.numnodes; other++)
          if (other != node && !missing[other] && playerof[other] == player)
            I_Error("D_ArbitrateNetStart(): the machines at %s and %s both say they are player %d", NodeName(other),
                    NodeName(node), player + 1);
        missing[node] = false;
        playerof[node] = player;
      }
      if (netstate.oldchecksums > 0) I_Error("D_ArbitrateNetStart(): " + S_ERR_DIF_NET);
      bool all = true;
      for (int32_t i = 1; i < h.numnodes; i++) all = all && !missing[i];
      if (all) break;
      const int32_t now = NetTime();
      if (timedout(now))
        I_Error("D_ArbitrateNetStart(): no answer within %d seconds (netstarttimeout) from %s", netstarttimeout,
                NodeList(missing, h.numnodes));
      if (now >= nextnote) {
        PrintText("waiting for the other players: no answer yet from " + NodeList(missing, h.numnodes) + "\r\n");
        nextnote = now + NOTEEVERY;
      }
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
  netstate.playerofnode[0] = consoleplayer;
  PrintText(FormatText(" player %d of %d (%d nodes)\r\n", consoleplayer + 1, int(h.numplayers), numnetnodes));
}

void D_NetLoadFailed(const std::string& why) {
  netstate.exitreason = uint8_t(EXIT_NOLOAD | (consoleplayer & 3));
  I_Error("%s: this machine cannot play the game the others play; the network game ends.", why);
}

void D_QuitNetGame() {
  // A node that could not load the game leaves before its game began: the
  // others must hear why.
  const bool started = usergame || netstate.exitreason != 0;
  if (!netgame || !started || consoleplayer == -1 || demoplayback || netstate.quitsent) return;
  netstate.quitsent = true;
  // The exit carries the newest commands: all that any node can still lack
  // (a node is never more than 2 x MAXAHEADTICS behind), and ends where
  // they end. It goes four times 1 ms apart, then every 20 ms to the nodes
  // that have not acknowledged it, for as long as the others wait for a
  // node that says nothing before they end the game, and a second more:
  // a quit whose first datagrams are lost still reaches them. A node
  // silent for that long will not answer and is not waited for.
  const int32_t count = std::min(maketic, int32_t(BACKUPTICS));
  const int32_t first = maketic - count;
  const int32_t seconds = PeerTimeout() + 1;
  const int rounds = 4 + seconds * 1000 / 20;
  // Nodes that leave at the same time send their exits until one is
  // acknowledged: every one that comes is, and the wait goes on while they
  // may still come (LINGERTICS after the quit began and after the last
  // one), so that a node whose acknowledgements were lost, or whose exits
  // are still on the way, is not left waiting for a node gone.
  constexpr int32_t LINGERTICS = 10;
  int32_t lastexit = NetTime();
  for (int32_t node = 1; node < numnetnodes; node++) lastexit = std::max(lastexit, netstate.exitheard[node]);
  auto exitpacket = [&] {
    netbuffer[4] = netstate.exitreason;
    netbuffer[5] = uint8_t(first & 0xFF);
    netbuffer[6] = uint8_t(consoleplayer);
    netbuffer[7] = uint8_t(count);
    for (int32_t j = 0; j < count; j++)
      TicCmd_Write(localcmds[(first + j) % BACKUPTICS], netbuffer + NETHEADERSIZE + TICCMD_SIZE * j);
  };
  for (int32_t node = 0; node < MAXNETNODES; node++) netstate.exitacked[node] = false;
  bool noted = false;
  for (int round = 0; round < rounds; round++) {
    const int32_t now = NetTime();
    const bool lingering = now - lastexit < LINGERTICS;
    bool all = true;
    bool missing[MAXNETNODES] = {};
    for (int32_t node = 1; node < numnetnodes; node++) {
      if (!nodeingame[node] || netstate.exitacked[node] || SilentBeyondTheTimeOut(node, now)) continue;
      all = false;
      missing[node] = true;
      exitpacket();
      HSendPacket(node, NCMD_EXIT);
    }
    if (all && !lingering) break;
    if (!all && !noted && round >= 4 + 2000 / 20) {
      noted = true;
      PrintText(FormatText("D_QuitNetGame(): no answer yet from %s: the exit goes again for up to %d seconds\r\n",
                           NodeList(missing, numnetnodes), seconds));
    }
    NetWait(round < 4 ? 1 : 20);
    while (HReceivePacket()) {
      const uint32_t head = GetWord(netbuffer);
      const int32_t node = netstate.hektcom.remotenode;
      if (node <= 0 || node >= numnetnodes || (head & NCMD_SETUP)) continue;
      netstate.lastheard[node] = NetTime();
      if (!(head & NCMD_EXIT)) continue;
      if (head & NCMD_RETRANSMIT) {
        netstate.exitacked[node] = true;
        continue;
      }
      // The exit of a node that leaves as well.
      AcknowledgeExit(node, ExpandTics(netbuffer[5]) + netbuffer[7]);
      lastexit = NetTime();
    }
  }
}
