#include "game/g_demo.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/m_misc.h"
#include "Base/m_rnd.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "resources/sc_preprocess.h"
#include "game/d_loop.h"
#include "game/d_main.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "game/g_save.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_setup.h"
#include "resources/w_wad.h"

bool netdemo = false;
bool timingdemo = false;
bool forcecompatibilitymode = false;

namespace {

constexpr int32_t DEMOGROWTH = 512 * 1024;
// Room a recording keeps at the end of its buffer: a tic of four players'
// records and the marker.
constexpr int32_t DEMOMARGIN = 34;
constexpr uint8_t KEY_Q = 113;
// Ends a recording too, for layouts that bind "q" to a control (the WASD
// layout crouches with it); no layout binds it.
constexpr uint8_t KEY_ENDRECORDING = 201;  // End

std::vector<uint8_t> demobuffer;
int32_t demopos = 0;
int32_t demoend = 0;    // playback: the size of the demo's data
int32_t demostart = 0;  // the first tic record
std::string demoname;
bool demoisfile = false;
bool vanillademo = false;
bool vanillasetup = false;  // a vanilla demo's game is being set up
bool vanilladeathcut = false;
bool recordingbegun = false;
demoheader_t demoheader;
// The settings playback overrides, kept to be given back.
bool savedcompatibilitymode = false;

void PutInt16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

int16_t GetInt16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

bool HasDot(const std::string& name) { return name.find('.') != std::string::npos; }

// A name that can be a lump: at most 8 characters without a dot, or a dot
// within the first 8.
bool CanBeLumpName(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name.size() <= 8 : dot < 8;
}

std::string LumpNameOf(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  if (base.size() > 8) base.resize(8);
  return UpperCaseText(base);
}

// Whether a control of the game is bound to the key.
bool KeyIsBound(int32_t key) {
  for (int32_t k : {key_right, key_left, key_up, key_down, key_strafeleft, key_straferight, key_jump, key_crouch,
                    key_fire, key_use, key_strafe, key_speed, key_lookup, key_lookdown, key_lookcenter, key_lookright,
                    key_lookleft, key_lookforward, key_weapon0, key_weapon1, key_weapon2, key_weapon3, key_weapon4,
                    key_weapon5, key_weapon6, key_weapon7, key_weapon8, key_weapon9, key_am_gobigkey,
                    key_am_followkey, key_am_gridkey, key_am_rotatekey, key_am_texturedautomap, key_am_markkey,
                    key_am_clearmarkkey})
    if (k == key) return true;
  return false;
}

void FreeDemoBuffer() {
  std::vector<uint8_t>().swap(demobuffer);
  demopos = demoend = demostart = 0;
}

// A vanilla demo whose console player has died ends at most 560 bytes of
// records later, with no input after the death.
void CutVanillaDemoAfterDeath() {
  vanilladeathcut = true;
  int32_t marker = -1;
  for (int32_t p = demopos + 4; p + 4 <= demoend; p += 4)
    if (demobuffer[size_t(p)] == DEMOMARKER) {
      marker = p;
      break;
    }
  if (marker < 0) marker = demoend;
  if (marker - demopos > 560) {
    marker = demopos + 560;
    demobuffer[size_t(marker)] = DEMOMARKER;
  }
  for (int32_t p = demopos; p < marker; p++) demobuffer[size_t(p)] = 0;
}

// The system clock when the timed demo's level had loaded.
long double timedstart = 0;

// Ends the program after a timed demo, with the time it took and the rate:
// frames a second, or game tics a second when nothing was drawn (-nodraw).
// The rate comes from the system clock, so that a run shorter than a tic
// has one too.
[[noreturn]] void EndTimedDemo() {
  const int32_t realtics = I_GetTime() - levelstarttime;
  FS_Report();
  const long double seconds = std::max<long double>(I_GetSysTime() - timedstart, 1e-6L);
  const double rate = double(gametic / seconds);
  PrintText(FormatText("G_CheckDemoStatus(): timed %d gametics in %d realtics\r\n", gametic, realtics));
  PrintText(nodrawers ? FormatText("(%3.2f tics per second)\r\n", rate) : FormatText("(%3.2ffps)\r\n", rate));
  I_Destroy(0);
}

// Refuses the demo being started; without a game to go back to (single-demo
// and timed runs) the program ends.
void RefuseDemo() {
  FreeDemoBuffer();
  if (singledemo || timingdemo) I_Destroy(1);
}

}  // namespace

// --- formats ----------------------------------------------------------------------

void G_WriteDemoHeader(const demoheader_t& h, std::vector<uint8_t>& out) {
  for (char c : {'D', 'E', 'M', 'O'}) out.push_back(uint8_t(c));
  for (int32_t v : {DEMOVERSION, h.skill, h.episode, h.map, h.deathmatch, int32_t(h.respawn), int32_t(h.fast),
                    int32_t(h.nomonsters), int32_t(h.compatibility), int32_t(h.randommonsters), h.randomstep, h.dogs,
                    h.dogjumping, h.consoleplayer})
    out.push_back(uint8_t(v));
  for (bool in : h.ingame) out.push_back(in ? 1 : 0);
}

int32_t G_ParseDemoHeader(const uint8_t* data, int32_t size, demoheader_t& h, std::string& error) {
  h = demoheader_t();
  int32_t pos = 0;
  auto byte = [&](int32_t& v) {
    if (pos >= size) return false;
    v = data[pos++];
    return true;
  };
  auto flag = [&](bool& v) {
    int32_t b = 0;
    if (!byte(b)) return false;
    v = b != 0;
    return true;
  };
  const auto truncated = [&] {
    error = "G_DoPlayDemo(): Demo ends inside its header.\r\n";
    return 0;
  };
  h.magic = size >= 4 && data[0] == 'D' && data[1] == 'E' && data[2] == 'M' && data[3] == 'O';
  if (h.magic) pos = 4;
  if (!byte(h.version)) return truncated();
  if (!h.magic) {
    if (h.version == 109 || h.version == 110) {
      h.vanilla = true;
    } else if (h.version != DEMOVERSION) {
      error = FormatText("G_DoPlayDemo(): Demo is from an unsupported game version = %d.%d\r\n", h.version / 100,
                         h.version % 100);
      return 0;
    }
  }
  if (!byte(h.skill) || !byte(h.episode) || !byte(h.map) || !byte(h.deathmatch) || !flag(h.respawn) ||
      !flag(h.fast) || !flag(h.nomonsters))
    return truncated();
  if (h.vanilla) {
    h.compatibility = true;
  } else {
    if (!flag(h.compatibility)) return truncated();
    if (h.version >= 114 && !flag(h.randommonsters)) return truncated();
    if (h.version >= 120 && !byte(h.randomstep)) return truncated();
    if (h.version >= 205 && (!byte(h.dogs) || !byte(h.dogjumping))) return truncated();
  }
  if (!byte(h.consoleplayer)) return truncated();
  for (bool& in : h.ingame)
    if (!flag(in)) return truncated();
  if (h.consoleplayer > 3) {
    error = FormatText("G_DoPlayDemo(): Demo names console player %d, players are 0 to 3.\r\n", h.consoleplayer);
    return 0;
  }
  if (!h.ingame[h.consoleplayer]) {
    error = FormatText("G_DoPlayDemo(): Demo names console player %d, who is not in the game.\r\n", h.consoleplayer);
    return 0;
  }
  return pos;
}

int32_t G_DemoRecordSize(const demoheader_t& h) {
  if (h.vanilla) return 4;
  if (h.version >= 206) return 12;
  if (h.version >= 203) return 10;
  return 8;
}

bool G_DemoRecordAt(const demoheader_t& header, const uint8_t* data, int32_t size, int32_t pos) {
  return pos >= 0 && pos < size && data[pos] != DEMOMARKER && pos + G_DemoRecordSize(header) <= size;
}

void G_WriteDemoRecord(const ticcmd_t& cmd, uint8_t* out) {
  out[0] = uint8_t(cmd.forwardmove);
  out[1] = uint8_t(cmd.sidemove);
  PutInt16(out + 2, cmd.angleturn);
  // Special requests (pause, save) never reach a demo.
  out[4] = (cmd.buttons & BT_SPECIAL) ? 0 : cmd.buttons;
  out[5] = cmd.lookupdown;
  PutInt16(out + 6, cmd.lookupdown16);
  out[8] = cmd.lookleftright;
  out[9] = cmd.jump;
  out[10] = cmd.crouch;
  out[11] = cmd.lookupdown16step;
}

void G_ReadDemoRecord(const demoheader_t& h, const uint8_t* in, ticcmd_t& cmd) {
  cmd = ticcmd_t();
  cmd.forwardmove = int8_t(in[0]);
  cmd.sidemove = int8_t(in[1]);
  if (h.vanilla) {
    cmd.angleturn = int16_t(int32_t(int8_t(in[2])) * 256);
    cmd.buttons = in[3];
    return;
  }
  cmd.angleturn = GetInt16(in + 2);
  cmd.buttons = in[4];
  cmd.lookupdown = in[5];
  int32_t p = 6;
  if (h.version >= 203) {
    cmd.lookupdown16 = GetInt16(in + p);
    p += 2;
  } else {
    cmd.lookupdown16 = int16_t(cmd.lookupdown * 256);
  }
  cmd.lookleftright = in[p++];
  cmd.jump = in[p++];
  if (h.version >= 206) {
    cmd.crouch = in[p++];
    cmd.lookupdown16step = in[p++];
  }
}

// --- recording ----------------------------------------------------------------------

void G_RecordDemo(const std::string& name) {
  usergame = false;
  demoname = HasDot(name) ? name : name + ".lmp";
  int32_t size = DEMOGROWTH;
  std::string kb;
  if (M_ParamValue("-maxdemo", kb)) {
    const int32_t n = TextToIntDef(kb, 0);
    if (n > 0 && n <= 1024 * 1024) size = n * 1024;
  }
  if (size < DEMOHEADERSIZE + DEMOMARGIN) size = DEMOHEADERSIZE + DEMOMARGIN;
  for (;;) {
    try {
      demobuffer.assign(size_t(size), 0);
      break;
    } catch (const std::bad_alloc&) {
      if (size <= DEMOHEADERSIZE + DEMOMARGIN) I_Error("G_RecordDemo(): Can not allocate the demo buffer");
      size = size / 4 * 3;
    }
  }
  demopos = 0;
  demorecording = true;
  recordingbegun = false;
  if (Info_ThinkersSwitchedOff()) I_InitInfo(true);
}

void G_BeginRecording() {
  demoheader = demoheader_t();
  demoheader.skill = gameskill;
  demoheader.episode = gameepisode;
  demoheader.map = gamemap;
  demoheader.deathmatch = deathmatch;
  demoheader.respawn = respawnparm;
  demoheader.fast = fastparm;
  demoheader.nomonsters = nomonsters;
  demoheader.compatibility = compatibilitymode;
  demoheader.randommonsters = spawnrandommonsters;
  demoheader.randomstep = rndwalkstep & 0xFF;
  demoheader.dogs = dogs;
  demoheader.dogjumping = dog_jumping;
  demoheader.consoleplayer = consoleplayer;
  for (int i = 0; i < MAXPLAYERS; i++) demoheader.ingame[i] = playeringame[i];
  std::vector<uint8_t> header;
  G_WriteDemoHeader(demoheader, header);
  std::copy(header.begin(), header.end(), demobuffer.begin());
  demopos = demostart = int32_t(header.size());
  recordingbegun = true;
}

namespace {

// A press of a key that ends the recording, seen among the queued events
// since the last recorded tic: a tap pressed and released within one poll is
// never held at a tic.
bool endrecordingkeypressed = false;

bool EndsRecording(int32_t key) { return (key == KEY_Q || key == KEY_ENDRECORDING) && !KeyIsBound(key); }

}  // namespace

void G_NoteRecordingKeyDown(int32_t key) {
  if (demorecording && EndsRecording(key)) endrecordingkeypressed = true;
}

bool G_EndRecordingKeyDown() {
  const bool pressed = endrecordingkeypressed;
  endrecordingkeypressed = false;
  if (pressed) return true;
  for (uint8_t key : {KEY_Q, KEY_ENDRECORDING})
    if (gamekeydown[key] && EndsRecording(key)) return true;
  return false;
}

void G_WriteDemoTicCommand(ticcmd_t& cmd) {
  if (G_EndRecordingKeyDown()) G_CheckDemoStatus();
  if (demopos + DEMOMARGIN > int32_t(demobuffer.size())) {
    try {
      demobuffer.resize(demobuffer.size() + DEMOGROWTH);
    } catch (const std::bad_alloc&) {
      G_CheckDemoStatus();
    }
  }
  G_WriteDemoRecord(cmd, &demobuffer[size_t(demopos)]);
  // The recording plays exactly what the demo holds; in a network game the
  // command stays as every machine plays it (its pause, save, warp and chat
  // never reach a demo).
  if (!netgame) G_ReadDemoRecord(demoheader, &demobuffer[size_t(demopos)], cmd);
  demopos += DEMORECORDSIZE;
}

void G_FinishRecording() {
  if (!demorecording) return;
  demorecording = false;
  if (demobuffer.empty()) return;
  // A recording ended before its first tic still gets its header.
  if (!recordingbegun) G_BeginRecording();
  demobuffer[size_t(demopos)] = DEMOMARKER;
  // However the recording ends (the key, the end of the program, a stop
  // signal), a written demo is reported.
  if (!M_WriteFile(demoname, demobuffer.data(), demopos + 1))
    I_Warning(FormatText("G_CheckDemoStatus(): Can not write demo %s.\r\n", demoname));
  else
    PrintText(FormatText("G_CheckDemoStatus(): Demo %s recorded\r\n", demoname));
  FreeDemoBuffer();
  recordingbegun = false;
}

// --- playback -----------------------------------------------------------------------

namespace {

bool HasFolder(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

// The files a demo name stands for: the name, or with ".lmp" and then ".dem"
// when it has no dot.
std::vector<std::string> DemoFileTries(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  if (HasDot(slash == std::string::npos ? name : name.substr(slash + 1))) return {name};
  return {name + ".lmp", name + ".dem"};
}

bool PlayDemoFile(const std::string& file) {
  demoisfile = true;
  demoname = file;
  gameaction = ga_playdemo;
  PrintText(FormatText("Playing demo %s\r\n", demoname));
  return true;
}

}  // namespace

bool G_DeferedPlayDemo(const std::string& requested, bool anyfolder) {
  std::string name = requested;
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') name = std::string("demo") + name;
  // A name with a folder, given on the command line, is a file there.
  if (anyfolder && HasFolder(name)) {
    for (const std::string& t : DemoFileTries(name))
      if (FileExists(t)) return PlayDemoFile(t);
    I_Warning(FormatText("G_DeferedPlayDemo(): Can not find demo %s.\r\n", requested));
    return false;
  }
  if (CanBeLumpName(name)) {
    demoname = LumpNameOf(name);
    if (W_CheckNumForName(demoname, 0) >= 0) {
      demoisfile = false;
      gameaction = ga_playdemo;
      // Said as it was asked for, not as the lump name it became.
      PrintText(FormatText("Playing demo %s\r\n", name));
      return true;
    }
  }
  // A file: only a name of the current folder.
  if (G_IsPlainFileName(name)) {
    for (const std::string& t : DemoFileTries(name)) {
      std::string found = FileExists(t) ? t : std::string();
      if (found.empty() && M_CheckCDRom() && FileExists("c:\\zorvdata\\" + t)) found = "c:\\zorvdata\\" + t;
      if (!found.empty()) return PlayDemoFile(found);
    }
  } else {
    I_Warning(FormatText("G_DeferedPlayDemo(): Demo name %s leaves the current folder.\r\n", requested));
  }
  I_Warning(FormatText("G_DeferedPlayDemo(): Can not find demo %s.\r\n", requested));
  return false;
}

bool G_StartTimeDemo(const std::string& name) {
  demoname = LumpNameOf(name);
  demoisfile = false;
  if (HasFolder(name) || W_CheckNumForName(demoname, 0) < 0) {
    // A name with a folder, or one whose lump is missing: the file itself.
    demoname.clear();
    for (const std::string& t : DemoFileTries(name))
      if (FileExists(t)) {
        demoname = t;
        demoisfile = true;
        break;
      }
    if (!demoisfile) return false;
  }
  timingdemo = true;
  singletics = true;
  gameaction = ga_playdemo;
  return true;
}

void G_DoPlayDemo() {
  gameaction = ga_nothing;
  FreeDemoBuffer();
  if (demoisfile) {
    void* data = nullptr;
    const int32_t size = M_ReadFile(demoname, data);
    demobuffer.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    Z_Free(data);
  } else {
    const int32_t lump = W_GetNumForName(demoname, 0);
    demobuffer.resize(size_t(W_LumpLength(lump)));
    if (!demobuffer.empty()) W_ReadLump(lump, demobuffer.data());
  }
  demoend = int32_t(demobuffer.size());

  std::string error;
  const int32_t headersize = G_ParseDemoHeader(demobuffer.data(), demoend, demoheader, error);
  if (headersize == 0) {
    if (error.rfind("G_DoPlayDemo(): Demo is from", 0) == 0)
      PrintText(error);
    else
      I_Warning(FormatText("%s: %s", demoname, error));
    RefuseDemo();
    return;
  }
  if (demoheader.vanilla) {
    if (vanillademooff) {
      PrintText("  vanilla demo playback has been disabled\r\n");
      RefuseDemo();
      return;
    }
    if (!allowvanillademos) {
      I_Warning(FormatText("G_DoPlayDemo(): %s: Demo is a classic demo of version %d.%d; set allowvanillademos 1 to play it.\r\n",
                           demoname, demoheader.version / 100, demoheader.version % 100));
      RefuseDemo();
      return;
    }
    PrintText(FormatText("G_DoPlayDemo(): Playing demo from partial compatible version = %d.%d\r\n",
                         demoheader.version / 100, demoheader.version % 100));
  }
  const std::string mapname = P_GetMapName(demoheader.episode, demoheader.map);
  if (W_CheckNumForName(mapname, 0) < 0) {
    I_Warning(FormatText("G_DoPlayDemo(): %s: Demo plays map %s, which is not in the loaded files.\r\n", demoname, mapname));
    RefuseDemo();
    return;
  }
  vanillademo = demoheader.vanilla;
  vanilladeathcut = false;

  deathmatch = demoheader.deathmatch;
  respawnparm = demoheader.respawn;
  fastparm = demoheader.fast;
  nomonsters = demoheader.nomonsters;
  savedcompatibilitymode = compatibilitymode;
  compatibilitymode = demoheader.compatibility;
  const bool savedrandommonsters = spawnrandommonsters;
  const int32_t saveddogs = dogs, saveddogjumping = dog_jumping;
  spawnrandommonsters = demoheader.randommonsters;
  dogs = demoheader.dogs;
  dog_jumping = demoheader.dogjumping;
  rndwalkstep = demoheader.randomstep;
  consoleplayer = demoheader.consoleplayer;
  int32_t count = 0;
  for (int i = 0; i < MAXPLAYERS; i++) {
    playeringame[i] = demoheader.ingame[i];
    if (playeringame[i]) count++;
  }
  netdemo = count > 1;
  netgame = netdemo;

  demostarting = true;
  vanillasetup = vanillademo;
  precache = singledemo;
  G_StartNewGame(demoheader.skill, demoheader.episode, demoheader.map);
  timedstart = I_GetSysTime();
  demostarting = false;
  vanillasetup = false;
  precache = true;
  spawnrandommonsters = savedrandommonsters;
  dogs = saveddogs;
  dog_jumping = saveddogjumping;
  basetic = gametic;
  usergame = false;
  demoplayback = true;
  demopos = demostart = headersize;
  if (Info_ThinkersSwitchedOff()) I_InitInfo(true);
  if (timingdemo) FS_Restart();
}

void G_ReadDemoTicCommand(ticcmd_t& cmd) {
  const int32_t size = G_DemoRecordSize(demoheader);
  // The end of the data, also inside a record, counts as the marker.
  if (!G_DemoRecordAt(demoheader, demobuffer.data(), demoend, demopos)) {
    G_CheckDemoStatus();
    return;
  }
  if (vanillademo && !vanilladeathcut && players[consoleplayer].playerstate == PST_DEAD) {
    CutVanillaDemoAfterDeath();
    if (demobuffer[size_t(demopos)] == DEMOMARKER) {
      G_CheckDemoStatus();
      return;
    }
  }
  G_ReadDemoRecord(demoheader, &demobuffer[size_t(demopos)], cmd);
  demopos += size;
}

bool G_CheckDemoStatus() {
  if (timingdemo) EndTimedDemo();
  if (demoplayback) {
    if (singledemo) I_Destroy(0);
    FreeDemoBuffer();
    demoplayback = false;
    vanillademo = false;
    compatibilitymode = savedcompatibilitymode;
    netdemo = false;
    netgame = false;
    deathmatch = 0;
    for (int i = 1; i < MAXPLAYERS; i++) playeringame[i] = false;
    respawnparm = fastparm = nomonsters = false;
    consoleplayer = 0;
    D_AdvanceTitleLoop();
    return true;
  }
  if (demorecording) {
    G_FinishRecording();
    I_Destroy(0);
  }
  return false;
}

bool G_DemoEndsWithin(int32_t tics) {
  if (!demoplayback) return false;
  // A tic reads a record of each player in the game.
  int32_t records = 0;
  for (bool in : playeringame) records += in ? tics : 0;
  const int32_t size = G_DemoRecordSize(demoheader);
  for (int32_t r = 0; r < records; r++)
    if (!G_DemoRecordAt(demoheader, demobuffer.data(), demoend, demopos + r * size)) return true;
  return false;
}

int32_t G_DemoProgress() {
  if (!demoplayback || demoend <= demostart) return 0;
  const double part = double(demopos - demostart) / double(demoend - demostart) * 65536.0;
  const int32_t v = int32_t(std::nearbyint(part));
  return v < 0 ? 0 : (v > 65536 ? 65536 : v);
}

bool G_IsVanillaDemo() { return (demoplayback && vanillademo) || vanillasetup; }

bool G_IsCompatibilityMode() { return compatibilitymode || G_IsVanillaDemo() || forcecompatibilitymode; }

int32_t G_GetGameVersion() { return demoplayback || demostarting ? demoheader.version : DEMOVERSION; }

const std::string& G_DemoName() { return demoname; }

void Cmd_PlayDemo(const std::string& name, const std::string&) {
  if (D_RefusedInNetGame("play a demo")) return;
  if (G_DeferedPlayDemo(name)) C_ExecuteCmdArgs("closeconsole", "1", "");
}

void G_InitDemos() {
  C_AddCmd("playdemo", Cmd_PlayDemo);
  playhooks.compatibilitymode = G_IsCompatibilityMode;
  // While a demo records or plays, a level start draws no random-monster
  // seed, and keeps the walk step the demo's header gave.
  levelsetuphooks.demoactive = [] { return demoplayback || demorecording || demostarting; };
  levelsetuphooks.keepwalkstep = [] { return demoplayback || demostarting || (demorecording && recordingbegun); };
  levelsetuphooks.classicdemoplayback = [] { return demoplayback && vanillademo; };
  I_SetDemoFinishHook(G_FinishRecording);
}

void G_ResetDemoState() {
  FreeDemoBuffer();
  demorecording = demoplayback = false;
  netdemo = timingdemo = false;
  vanillademo = vanillasetup = vanilladeathcut = recordingbegun = false;
  demoname.clear();
  demoisfile = false;
  demoheader = demoheader_t();
}
