#include "game/d_main.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fstream>
#include <stdexcept>
#include <sstream>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/i_startup.h"
#include "Base/i_system.h"
#include "Base/i_tmp.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "actordef/deh_main.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_states.h"
#include "actordef/sc_actordef.h"
#include "actordef/sc_actordef_lang.h"
#include "actordef/sc_sndinfo.h"
#include "game/d_loop.h"
#include "game/d_wadfallback.h"
#include "game/d_net.h"
#include "actordef/d_strings.h"
#include "game/g_demo.h"
#include "game/g_save.h"
#include "game/g_game.h"
#include "game/g_input.h"
#include "game/zorv_gamever.h"
#include "game/anm_info.h"
#include "game/e_enhekt.h"
#include "game/zorv_briefing.h"
#include "game/zorv_finale.h"
#include "game/zorv_intermission.h"
#include "game/zorv_intro.h"
#include "game/am_map.h"
#include "game/hu_stuff.h"
#include "game/st_stuff.h"
#include "game/psi_overlay.h"
#include "game/zorv_hud.h"
#include "game/m_keys.h"
#include "game/m_menu.h"
#include "platform/i_path.h"
#include "platform/i_sysinfo.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "resources/w_autoload.h"
#include "resources/i_resolution.h"
#include "resources/i_video.h"
#include "resources/t_main.h"
#include "resources/v_video.h"
#include "resources/w_pak.h"
#include "game/g_scripthooks.h"
#include "resources/w_wad.h"
#include "resources/w_wadreader.h"
#include "resources/zorv_files.h"
#include "resources/zorv_xlat_wad.h"
#include "sound/i_sound.h"
#include "sound/s_audiolib.h"
#include "sound/s_music.h"
#include "sound/s_sound.h"
#include "resources/sounds.h"
#include "sound/zorv_sounds.h"

// Every switch the sources name (written at build time from the sources).
extern const std::vector<std::string_view> d_knownswitches;

videooutput_t videooutput = {I_InitGraphics, I_GraphicsActive, I_FinishUpdate, I_ApplyPendingResolution,
                             I_ShutDownGraphics};
int32_t startskill = sk_medium, startepisode = 1, startmap = 1;
bool autostart = false;
int32_t turboscale = 100;
TKStringList* gamedirectories = nullptr;
bool modifiedgame = false, modifiedpaks = false, modifiedpatches = false;
TKStringList* wadfiles = nullptr;

namespace {

startupvariant_t variant;


uint32_t starttime = 0;

// The files asked for that were not found, for the message of a start-up
// that finds none: the data file first (its count), then the WAD files.
std::vector<std::string> missingfiles;
size_t missingdatafiles = 0;
// The WAD of the program's folder the start-up plays without a data file,
// empty when it plays none.
std::string fallbackwad;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The value after a switch, when one follows it.
bool SwitchValue(const char* name, std::string& value) { return M_ParamValue(name, value); }

// One warning for a switch whose value can not be used as given: the
// switch, the value and what is used instead.
void WarnSwitchValue(const char* name, const std::string& value, const std::string& instead) {
  if (value.empty())
    I_Warning(FormatText("D_HektMain(): Switch %s without a value %s.\r\n", name, instead));
  else
    I_Warning(FormatText("D_HektMain(): Switch %s: \"%s\" %s.\r\n", name, value, instead));
}

// Two switches that turn a boolean setting on and off.
void OnOffSwitch(const char* on, const char* off, bool& setting) {
  if (M_FindParam(on) > 0) setting = true;
  if (M_FindParam(off) > 0) setting = false;
}

// --- console commands of the start-up --------------------------------------

void Cmd_ver(const std::string&, const std::string&) {
  PrintText(FormatText("%s,%s\r\n", D_GetVersionText(), D_GetBuildText()));
}

void Cmd_addpakfile(const std::string& parm, const std::string&) {
  if (D_RefusedInNetGame("add a pak file")) return;
  if (TrimText(parm).empty()) {
    PrintText("Please specify the pak file or directory to load\r\n");
    return;
  }
  std::vector<std::string> names;
  if (parm.find_first_of("*?") != std::string::npos) {
    TKStringList* found = FindAllMatches(parm);
    const std::string folder = GetFilePath(parm);
    for (int32_t i = 0; found && i < found->Count(); i++) {
      const std::string n = found->Strings(i);
      if (n != "." && n != "..") names.push_back(folder + n);
    }
    delete found;
  } else {
    names.push_back(parm);
  }
  for (const std::string& n : names)
    if (!PAK_AddFile(n)) I_Warning("PAK_AddFile(): %s could not be added to PAK file system.\r\n", n);
}

void D_RegisterCommands() {
  if (variant.hallofmirrors) C_AddCmd("tnthom, hom", Cmd_hom);
  C_AddCmd("addpakfile, loadpakfile, addpak, loadpak", Cmd_addpakfile);
  G_RegisterCommands();
  G_InitDemos();
  G_RegisterSaveCommands();
  C_AddCmd("ver, version", Cmd_ver);
  C_AddCmd("startthinkers", Cmd_startthinkers);
  C_AddCmd("stopthinkers", Cmd_stopthinkers);
}

// Test seam of the end-to-end tests, not a feature of the game: with
// ZORV_TEST_FAULT set to "error:<message>" the start-up raises a fatal error
// with that message (taken as it is, never as a format) once the logs are
// open; "exception:<message>" throws an exception out of the start-up
// instead. Unset, nothing happens.
void TestFault() {
  const char* fault = std::getenv("ZORV_TEST_FAULT");
  if (!fault) return;
  std::string f = fault;
  if (f.rfind("error:", 0) == 0) I_Error(f.substr(6));
  if (f.rfind("exception:", 0) == 0) throw std::runtime_error(f.substr(10));
}

// Test seam of the end-to-end tests, not a feature of the game: with
// ZORV_TEST_TEMPFILE set to a name, a temporary file of that name is made
// (and recorded) right after the temporary-file list exists. Unset, nothing
// happens.
void TestTempFile() {
  const char* name = std::getenv("ZORV_TEST_TEMPFILE");
  if (!name || !*name) return;
  M_WriteFile(I_NewTempFile(name), "temporary", 9);
}

// The comma-separated numbers of a seam's text into values (those left out
// or not numbers keep their defaults).
template <size_t N>
void SeamNumbers(const char* text, int32_t (&values)[N]) {
  std::string rest = text, first;
  for (int32_t& v : values) {
    if (rest.empty()) break;
    const std::string all = rest;
    SplitTextAtChar(all, first, rest, ',');
    v = TextToIntDef(first, v);
  }
}

// The tic commands of ZORV_TEST_PLAYERINPUT: segments separated by ';',
// each "<forward>[,<side>[,<turn>[,<buttons>[,<crouch>]]]][*<tics>]"; a segment without
// a count, and the last one, hold for the tics that remain.
struct seaminput_t {
  int32_t values[5] = {0, 0, 0, 0, 0};
  int32_t tics = -1;
};
std::vector<seaminput_t> SeamInputs(const std::string& text) {
  std::vector<seaminput_t> out;
  std::string rest = text, segment;
  while (!rest.empty()) {
    const std::string all = rest;
    SplitTextAtChar(all, segment, rest, ';');
    seaminput_t in;
    std::string numbers = segment, count;
    if (segment.find('*') != std::string::npos) {
      SplitTextAtChar(segment, numbers, count, '*');
      in.tics = TextToIntDef(count, -1);
    }
    SeamNumbers(numbers.c_str(), in.values);
    out.push_back(in);
  }
  return out;
}

// Test seam of the end-to-end tests, not a feature of the game: with
// ZORV_TEST_PLAYLEVEL set to "<episode>,<map>[,<tics>]" the level is set up
// once the start-up is done and the play ticker runs that many tics (none
// when left out). With ZORV_TEST_PLAYERINPUT set as well (see SeamInputs),
// the console player's tic command holds those values in these tics, and
// after them the body's position and view height are printed. With
// ZORV_TEST_SECTORWATCH set to sector numbers "<s>[,<s>...]", every 35th tic
// prints those sectors' floor and ceiling heights (whole units) and light, and each
// new message of the console player is printed with its tic. Unset,
// nothing happens.
void TestPlayLevel() {
  const char* seam = std::getenv("ZORV_TEST_PLAYLEVEL");
  if (!seam || !*seam) return;
  int32_t values[3] = {1, 1, 0};
  SeamNumbers(seam, values);
  const char* input = std::getenv("ZORV_TEST_PLAYERINPUT");
  const std::vector<seaminput_t> inputs = input && *input ? SeamInputs(input) : std::vector<seaminput_t>{};
  const char* watch = std::getenv("ZORV_TEST_SECTORWATCH");
  std::vector<int32_t> watched;
  if (watch && *watch) {
    std::string rest = watch, first;
    while (!rest.empty()) {
      const std::string all = rest;
      SplitTextAtChar(all, first, rest, ',');
      watched.push_back(TextToIntDef(first, -1));
    }
  }
  // The players start as a new game starts them, with their health, the
  // pistol and its bullets.
  for (player_t& pl : players) pl.playerstate = PST_REBORN;
  P_SetupLevel(values[0], values[1]);
  player_t& p = players[consoleplayer];
  size_t segment = 0;
  int32_t segmenttics = 0;
  std::string lastmessage;
  for (int32_t i = 0; i < values[2]; i++) {
    if (!inputs.empty()) {
      while (segment + 1 < inputs.size() && inputs[segment].tics >= 0 && segmenttics >= inputs[segment].tics) {
        segment++;
        segmenttics = 0;
      }
      const seaminput_t& in = inputs[segment];
      segmenttics++;
      p.cmd = ticcmd_t{};
      p.cmd.forwardmove = int8_t(in.values[0]);
      p.cmd.sidemove = int8_t(in.values[1]);
      p.cmd.angleturn = int16_t(in.values[2]);
      p.cmd.buttons = uint8_t(in.values[3]);
      p.cmd.crouch = uint8_t(in.values[4]);
    }
    P_Ticker();
    if (watched.empty()) continue;
    const std::string message = P_PlayerMessage(&p);
    if (message != lastmessage && !message.empty())
      PrintText(FormatText("tic %d: message %s\r\n", leveltime, message.c_str()));
    lastmessage = message;
    if (leveltime % TICRATE) continue;
    for (int32_t s : watched)
      if (s >= 0 && s < numsectors)
        PrintText(FormatText("tic %d: sector %d floor %d ceiling %d light %d\r\n", leveltime, s,
                             sectors[s].floorheight >> FRACBITS, sectors[s].ceilingheight >> FRACBITS,
                             sectors[s].lightlevel));
  }
  if (values[2] > 0) {
    int32_t killed = 0;
    for (const player_t& pl : players) killed += pl.killcount;
    PrintText(FormatText("ZORV_TEST_PLAYLEVEL: %d tics, %d thinkers, %d kills, %d items, player health %d, %d killed, "
                         "checksum %.8x\r\n",
                         leveltime, P_CountThinkers(), totalkills, totalitems, players[consoleplayer].health, killed,
                         D_PlayStateChecksum()));
  }
  if (!inputs.empty() && p.mo)
    PrintText(FormatText("Player %d: x=%d y=%d z=%d viewz=%d\r\n", consoleplayer + 1, p.mo->x, p.mo->y, p.mo->z,
                         p.viewz));
}

// Play, and the calls play makes into the game flow.
void Row_PInit() {
  P_Init();
  playhooks.exitlevel = [] { G_ExitLevel(); };
  playhooks.secretexitlevel = [] { G_SecretExitLevel(); };
  playhooks.episodemapcount = [](int32_t episode) { return episode >= 1 && episode <= 3 ? episodemaps[episode - 1] : 0; };
}

void Row_Console() {
  C_Init();
  std::string v;
  if (SwitchValue("-keyboardmode", v)) M_SetKeyboardLayout(M_KeyboardLayoutFromText(v));
}

// The sound front end; the output starts later with the machine state.
void Row_SInit() {
  S_Init(sfx_volume, music_volume);
  I_SetSoundOutput(I_InitSound, I_ShutDownSound);
  I_SetMusicPlayers(I_InitMusicPlayers, I_ShutDownMusicPlayers, I_UpdateMusic);
  levelsetuphooks.startlevelsound = S_StartLevel;
  levelsetuphooks.precachesounds = S_PrecacheSounds;
  // Play sits below the sound system and reaches it through its hooks.
  playhooks.startsound = [](mobj_t* origin, int32_t sfx) { S_StartSound(origin, sfx); };
  playhooks.stopsound = [](mobj_t* origin) { S_StopSound(origin); };
  playhooks.detachsoundorigin = [](mobj_t* origin) { S_DetachSoundOrigin(origin); };
  playhooks.startsoundfrom = [](const soundorigin_t* origin, int32_t sfx) { S_StartSound(origin, sfx); };
  // A name whose sound has no lump (under its alias, with or without the DS
  // prefix) has no number here, so play can skip it.
  playhooks.soundnumforname = [](const char* name) -> int32_t {
    const std::string resolved = S_SoundAliasResolver(name);
    if (S_SoundLumpLookup(resolved) < 0 && S_SoundLumpLookup("DS" + resolved) < 0) return 0;
    return S_GetSoundNumForName(name);
  };
  playhooks.randomsoundlist = [](int32_t sfx) { return S_GetRandomSoundList(sfx); };
  playhooks.startgamesound = [](mobj_t* origin, int32_t n) { ZORV_StartSound(origin, n); };
  playhooks.spawnambientsound = [](fixed_t x, fixed_t y, int32_t n) { ZORV_SpawnAmbientSound(x, y, n); };
  playhooks.startgamesoundfrom = [](const soundorigin_t* origin, int32_t n) { ZORV_StartSound(origin, n); };
  playhooks.stopsoundfrom = [](const soundorigin_t* origin) { S_StopSound(origin); };
  playhooks.gamesoundduration = [](int32_t n) { return std::max(ZORV_SoundDuration(n), 0); };
  playhooks.changemusic = [](int32_t musicnum, bool looping) { S_ChangeMusic(musicnum, looping); };
}
// --- data and add-on files ---------------------------------------------------

// Appends a name to the WAD file list; false when it is there already.
bool ListWadFile(const std::string& name) {
  if (wadfiles == nullptr) wadfiles = new TKStringList;
  for (int32_t i = 0; i < wadfiles->Count(); i++)
    if (wadfiles->Strings(i) == name) return false;
  wadfiles->Add(name);
  return true;
}

// The arguments after a list switch, up to the next one that begins with
// "-".
std::vector<std::string> SwitchList(const std::string& name) {
  std::vector<std::string> out;
  const int p = M_FindParam(name);
  if (p <= 0) return out;
  for (int i = p + 1; i < myargc && !myargv[i].empty() && myargv[i][0] != '-'; i++) out.push_back(myargv[i]);
  return out;
}

// The values of a file-list switch, of its numbered forms 1..9 and of its
// "l" form, in that order (-file, -file1..-file9, -lfile; -pakfile, ...).
std::vector<std::string> FileSwitchValues(const std::string& name) {
  std::vector<std::string> out = SwitchList(name);
  for (int d = 1; d <= 9; d++)
    for (const std::string& f : SwitchList(name + std::to_string(d))) out.push_back(f);
  for (const std::string& f : SwitchList("-l" + name.substr(1))) out.push_back(f);
  return out;
}

bool EndsWithAny(const std::string& name, std::initializer_list<const char*> exts) {
  std::string up = name;
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  for (const char* e : exts) {
    const size_t n = std::strlen(e);
    if (up.size() >= n && up.compare(up.size() - n, n, e) == 0) return true;
  }
  return false;
}

}  // namespace

// The WADs the command line names: the file lists, and WADs given by
// themselves.
std::vector<std::string> D_CommandLineWads() {
  std::vector<std::string> files;
  for (const std::string& f : FileSwitchValues("-file")) files.push_back(D_SearchDataFile(f));
  for (int i = 1; i < myargc; i++)
    if (EndsWithAny(myargv[i], {".WAD", ".OUT"})) files.push_back(myargv[i]);
  std::vector<std::string> found;
  for (const std::string& f : files)
    if (FileExists(f)) found.push_back(f);
  return found;
}

namespace {

void Row_AddFiles() {
  ZORV_DataFileSearch = [](const std::string& n) { return D_SearchDataFile(n); };
  D_AddFilesFromArgs("-file");
  for (int d = 1; d <= 9; d++) D_AddFilesFromArgs("-file" + std::to_string(d));
  D_AddFilesFromArgs("-lfile");
}

void Row_AddZorvZvd() {
  D_AddSystemWAD();
  D_AddZorvZvd();
}

void Row_PakInit() { PAK_InitFileSystem(); }

void Row_PakPending() { PAK_AddPendingFiles(); }

void Row_PakFiles() {
  D_AddPakFilesFromArgs("-pakfile");
  for (int d = 1; d <= 9; d++) D_AddPakFilesFromArgs("-pakfile" + std::to_string(d));
}

void Row_LPakFiles() { D_AddPakFilesFromArgs("-lpakfile"); }

void Row_WInit() {
  // The values of the file switches were looked for in the search folders
  // too and added or reported by their rows, and so was the data file's
  // when its row found it: here they would be asked for in the current
  // folder only.
  std::vector<std::string> resolved = FileSwitchValues("-file");
  std::string datafile;
  for (const char* sw : {"-izvd", "-iwad"})
    if (M_ParamValue(sw, datafile)) {
      if (!TrimText(datafile).empty() && FileExists(D_SearchDataFile(datafile))) resolved.push_back(datafile);
      break;
    }
  for (int i = 1; i < myargc; i++) {
    const std::string& a = myargv[i];
    // A name the file switches reported missing is not asked for again.
    if (!EndsWithAny(a, {".WAD", ".OUT", ".ZVD"}) ||
        std::find(missingfiles.begin(), missingfiles.end(), a) != missingfiles.end() ||
        std::find(resolved.begin(), resolved.end(), a) != resolved.end())
      continue;
    if (!FileExists(a)) {
      // Said once here, not again by the pack file system and the lump
      // directory.
      I_Warning("W_Init: File %s named on the command line not found\r\n", I_ResolvePath(a));
      missingfiles.push_back(a);
      continue;
    }
    D_AddFile(a);
  }
  // The packs of the pack switches were added by their rows: adding them
  // again would only warn that they are there.
  const std::vector<std::string> listed = FileSwitchValues("-pakfile");
  for (int i = 1; i < myargc; i++) {
    const std::string& a = myargv[i];
    if (EndsWithAny(a, {".PK3", ".PK4", ".ZIP", ".PAK"})) {
      if (std::find(listed.begin(), listed.end(), a) != listed.end()) continue;
      modifiedgame = modifiedpaks = true;
      PAK_AddFile(a);
    }
  }
  PrintText("W_Init: Init WADfiles.\r\n");
  if (wadfiles == nullptr) wadfiles = new TKStringList;
  if (W_InitMultipleFiles(wadfiles) == 0 || W_CheckNumForName("playpal", 0) < 0) {
    // The streams of the first pass go; the second pass opens its own. A
    // file that is not there has been reported once and is not asked for
    // again.
    for (int32_t i = wadfiles->Count() - 1; i >= 0; i--) {
      delete static_cast<TKStream*>(wadfiles->GetObject(i));
      wadfiles->PutObject(i, nullptr);
      if (wadfiles->Strings(i) == ZORV_DATA_WAD || FileExists(wadfiles->Strings(i))) continue;
      missingfiles.insert(missingfiles.begin() + missingdatafiles, wadfiles->Strings(i));
      wadfiles->Delete(i);
    }
    // A folder's WAD that the data file's search already added is not
    // looked for again; one found now goes first, as it would have then.
    const std::string found = fallbackwad.empty() ? D_FallbackWadFile(D_CommandLineWads()) : std::string();
    if (!found.empty()) {
      I_Warning("Loading unspecified wad file: %s\r\n", found);
      D_AddFile(found);
      const int32_t at = wadfiles->IndexOf(found);
      if (at > 0) {
        wadfiles->Delete(at);
        wadfiles->Insert(0, found);
      }
    }
    if (W_InitMultipleFiles(wadfiles) == 0) {
      std::string names;
      for (const std::string& n : missingfiles) names += (names.empty() ? "" : ", ") + n;
      I_Error(names.empty() ? std::string("W_InitMultipleFiles(): no files found")
                            : "W_InitMultipleFiles(): no files found (not found: " + names + ")");
    }
  }
}

void FreeWadFiles() {
  if (wadfiles == nullptr) return;
  for (int32_t i = 0; i < wadfiles->Count(); i++) delete static_cast<TKStream*>(wadfiles->GetObject(i));
  delete wadfiles;
  wadfiles = nullptr;
}

// --- the rows of the start-up sequence --------------------------------------

void Row_InitArgv() { M_InitArgv(); }

void Row_Defaults() {
  D_FindResponseFile();
  if (M_CheckCDRom()) {
    basedefault = M_WritableFileName("Zorv3D.ini");
    // Said when it is the folder, not -cdrom, that makes it so.
    if (I_IsCDRomDrive(0))
      PrintText(FormatText("The program's folder %s can not be written: its files go below %s\r\n", I_ProgramFolder(),
                           M_LocalDataFolder()));
    PrintText(FormatText("CD-ROM Version: Zorv3D.ini from %s\r\n", M_LocalDataFolder()));
  } else {
    basedefault = "Zorv3D.ini";
  }
  PrintText("M_LoadDefaults: Load system defaults.\r\n");
  M_LoadDefaults();
  PrintText("I_InitializeIO: Initializing input/output streams.\r\n");
  I_InitializeIO();
  TestFault();
  PrintText("I_InitTempFiles: Initializing temporary file managment.\r\n");
  I_InitTempFiles();
  TestTempFile();
}

void Row_GameSwitches() {
  D_IdentifyGameEdition();
  nomonsters = M_FindParam("-nomonsters") > 0;
  respawnparm = M_FindParam("-respawn") > 0;
  fastparm = M_FindParam("-fast") > 0;
  devparm = M_FindParam("-devparm") > 0;
  debugmode = M_FindParam("-debugmode") > 0;
}

void Row_Deathmatch() {
  if (M_FindParam("-altdeath") > 0)
    deathmatch = 2;
  else if (M_FindParam("-deathmatch") > 0)
    deathmatch = 1;
  if (devparm) PrintText(D_DEVSTR);
  const int p = M_FindParam("-turbo");
  if (p > 0) {
    int32_t scale = 200;
    // Without a number after it (the last word, or another switch follows)
    // the scale is 200.
    const std::string v = p < myargc - 1 ? myargv[p + 1] : std::string();
    const bool isswitch = v.size() > 1 && v[0] == '-' && !(v[1] >= '0' && v[1] <= '9');
    if (!v.empty() && !isswitch) {
      constexpr int32_t NONUMBER = -0x7FFFFFFF;
      scale = D_TextToNumber(v, NONUMBER);
      if (scale == NONUMBER)
        WarnSwitchValue("-turbo", v, "is no number 10..200, 200 is used instead"), scale = 200;
      else if (scale < 10 || scale > 200)
        WarnSwitchValue("-turbo", v, FormatText("is outside 10..200, %d is used instead", Clamp(scale, 10, 200)));
    }
    scale = Clamp(scale, 10, 200);
    turboscale = scale;
    PrintText(FormatText(" turbo scale: %d\r\n", scale));
    G_SetTurboScale(scale);
  }
}

void Row_Wart() {
  const int p = M_FindParam("-wart");
  if (p <= 0) return;
  myargv[p] = "-WARP";
  if (p + 2 < myargc) {
    const std::string e = myargv[p + 1], m = myargv[p + 2];
    PrintText(FormatText("Warping to Episode %s, Map %s.\r\n", e, m));
    D_AddFile(FormatText("~devmaps\\E%sM%s.wad", e.substr(0, 1), m.substr(0, 1)));
  }
}

void Row_GameStart() {
  std::string v;
  for (const char* sw : {"-playdemo", "-timedemo"}) {
    if (SwitchValue(sw, v)) {
      const std::string file = v.find('.') == std::string::npos ? v + ".lmp" : v;
      // The demo file becomes a lump of its own; it is no pack, so the pack
      // file system is not asked to take it. A demo that is no file (a lump
      // of the loaded data) adds nothing.
      if (FileExists(file)) ListWadFile(file);
      PrintText(FormatText("Playing demo %s.\r\n", file));
      break;
    }
  }
  if (SwitchValue("-skill", v)) {
    // The first character is the skill: 1..5.
    if (v.empty() || v[0] < '0' || v[0] > '9') {
      WarnSwitchValue("-skill", v, "is no skill 1..5, the switch is ignored");
    } else {
      const int32_t skill = v[0] - '0';
      if (skill < 1 || skill > 5)
        WarnSwitchValue("-skill", v, FormatText("is outside 1..5, skill %d is used instead", Clamp(skill, 1, 5)));
      startskill = Clamp(skill - 1, sk_baby, sk_nightmare);
      autostart = true;
    }
  }
  if (SwitchValue("-episode", v)) {
    const int32_t e = D_TextToNumber(v, -1);
    if (e >= 0) {
      startepisode = e;
      startmap = 1;
      autostart = true;
    } else {
      WarnSwitchValue("-episode", v, "is no episode number, the switch is ignored");
    }
  }
  if (deathmatch != 0) {
    if (SwitchValue("-timer", v)) {
      const int32_t t = D_TextToNumber(v, 0);
      PrintText(FormatText("Levels will end after %d minute%s\r\n", t, t > 1 ? "s" : ""));
    }
    if (M_FindParam("-avg") > 0) PrintText("Austin Virtual Gaming: Levels will end after 20 minutes\r\n");
  }
  D_AddFileList(wads_autoload);
  D_AddPakFileList(paks_autoload);
}

void Row_Warp() {
  const int p = M_FindParam("-warp");
  if (p <= 0) return;
  // The two words after the switch, as far as the line goes.
  std::string given;
  for (int i = p + 1; i <= p + 2 && i < myargc; i++) given += (given.empty() ? "" : " ") + myargv[i];
  if (p + 2 >= myargc) {
    WarnSwitchValue("-warp", given,
                    given.empty() ? "is ignored: it needs an episode and a map number"
                                  : "needs an episode and a map number, the switch is ignored");
    return;
  }
  const int32_t e = D_TextToNumber(myargv[p + 1], -1), m = D_TextToNumber(myargv[p + 2], -1);
  if (e < 0 || m < 0) {
    WarnSwitchValue("-warp", given, "is no episode and map number, the switch is ignored");
    return;
  }
  startepisode = e;
  startmap = m;
  autostart = true;
}

void Row_EpisodeMaps() { ZORV_CheckEpisodeMaps(); }

void Row_StartupTexts() {
  for (const std::string& t : startup_texts)
    if (!t.empty()) PrintText(t + "\r\n");
}

void Row_GameMode() {
  if (zorvgameversion >= NUMGAMEEDITIONS) {
    if (W_CheckNumForName("e3m1", 0) < 0 && W_CheckNumForName("e1m1", 0) < 0) I_Error("Game mode indetermined\r\n");
  } else {
    I_StartUpSetGameTitle(gameeditions[zorvgameversion].description);
  }
}

void Row_ModifiedNotice() {
  if (!modifiedgame || devparm) return;
  PrintText(MSG_MODIFIEDGAME);
  if (showmessageboxonmodified) {
    const outputhook_t saved = OutputHook;
    OutputHook = I_MessageBoxText;
    PrintText(MSG_MODIFIEDGAME);
    OutputHook = saved;
  }
}

void Row_NetGame() { D_CheckNetGame(); }

void Row_Record() {
  std::string v;
  forcecompatibilitymode = M_FindParam("-forcecompatibilitymode") > 0;
  if (SwitchValue("-record", v)) {
    G_RecordDemo(v);
    autostart = true;
  }
}

void Row_DisplaySwitches() {
  if (variant.fullscreen) {
    if (M_FindParam("-fullscreen") > 0) *variant.fullscreen = true;
    if (M_FindParam("-nofullscreen") > 0 || M_FindParam("-windowed") > 0) *variant.fullscreen = false;
  } else {
    if (M_FindParam("-fullscreen") > 0) soft_fullscreen = 0;
    if (M_FindParam("-nofullscreen") > 0 || M_FindParam("-windowed") > 0) soft_fullscreen = 2;
  }
  OnOffSwitch("-zaxisshift", "-nozaxisshift", zaxisshift);
  if (variant.softwareswitches) OnOffSwitch("-fake3d", "-nofake3d", usefake3d);
  static const char* const details[] = {"-ultrares", "-hires", "-normalres", "-mediumres", "-lowres", "-lowestres"};
  for (int i = 0; i < 6; i++)
    if (M_FindParam(details[i]) > 0) detaillevel = 5 - i;
  OnOffSwitch("-interpolate", "-nointerpolate", interpolate);
  OnOffSwitch("-compatibilitymode", "-nocompatibilitymode", compatibilitymode);
  // In a network game the switch is for this game: the configuration keeps
  // its own value.
  if (M_FindParam("-net") > 0) M_KeepSavedValue("spawnrandommonsters");
  OnOffSwitch("-spawnrandommonsters", "-nospawnrandommonsters", spawnrandommonsters);
  OnOffSwitch("-mouse", "-nomouse", use_mouse);
  OnOffSwitch("-joystick", "-nojoystick", use_joystick);
  OnOffSwitch("-invertmouselook", "-noinvertmouselook", invertmouselook);
  OnOffSwitch("-invertmouseturn", "-noinvertmouseturn", invertmouseturn);

  std::string v;
  int32_t& width = variant.screenwidth ? *variant.screenwidth : soft_screenwidth;
  int32_t& height = variant.screenheight ? *variant.screenheight : soft_screenheight;
  if (SwitchValue("-screenwidth", v)) width = D_TextToNumber(v, width);
  if (SwitchValue("-screenheight", v)) height = D_TextToNumber(v, height);
  if (SwitchValue("-geom", v)) {
    const size_t x = v.find_first_of("xX");
    const int w = x == std::string::npos ? -1 : D_TextToNumber(v.substr(0, x), -1);
    const int h = x == std::string::npos ? -1 : D_TextToNumber(v.substr(x + 1), -1);
    if (w < 0 || h < 0) {
      WarnSwitchValue("-geom", v, "is no size <width>x<height>, the switch is ignored");
    } else {
      width = Clamp(w, 320, 4096);
      height = Clamp(h, 200, 3072);
      if (width != w || height != h)
        WarnSwitchValue("-geom", v, FormatText("is outside 320x200..4096x3072, %dx%d is used instead", width, height));
    }
  }
  static const struct { const char* name; int w, h; } modes[] = {
      {"-fullhd", 1920, 1080}, {"-vga", 640, 480}, {"-svga", 800, 600},
      {"-cga", 320, 200},      {"-cgaX2", 640, 400}, {"-cgaX3", 960, 600},
  };
  for (const auto& m : modes)
    if (M_FindParam(m.name) > 0) {
      width = m.w;
      height = m.h;
    }

  int w = width == -1 ? desktopwidth : width;
  int h = height == -1 ? desktopheight : height;
  requestedscreenheight = Clamp(h, 200, 3072);
  requestedscreenwidth = Clamp(w, 320, 4096);
  if (variant.screenwidth) *variant.screenwidth = requestedscreenwidth;
  if (variant.screenheight) *variant.screenheight = requestedscreenheight;
}

void Row_DrawingSwitches() {
  singletics = M_FindParam("-singletics") > 0;
  autoscreenshot = M_FindParam("-autoscreenshot") > 0;
  nodrawers = M_FindParam("-nodraw") > 0;
  noblit = M_FindParam("-noblit") > 0;
  norender = M_FindParam("-norender") > 0;
  if (variant.softwareswitches) blancbeforerender = M_FindParam("-blancbeforerender") > 0;
  OnOffSwitch("-usetransparentsprites", "-dontusetransparentsprites", usetransparentsprites);
  OnOffSwitch("-uselightboost", "-dontuselightboost", uselightboost);
  OnOffSwitch("-chasecamera", "-nochasecamera", chasecamera);
  std::string v;
  if (SwitchValue("-lightboostfactor", v)) {
    int f = D_TextToNumber(v, 0);
    if (f >= 16 && f <= 1024)
      lightboostfactor = f;
    else
      I_Warning("Invalid lightboostfactor specified from command line %d. Specify a value in range (%d..%d)\r\n",
                f, 16, 1024);
  }
  const int32_t minimum = V_GetScreensSize(-1) / (1024 * 1024) + 6;
  if (zonesize < minimum) zonesize = minimum;
  if (SwitchValue("-zone", v)) {
    const int32_t n = D_TextToNumber(v, -1);
    if (n >= 0) {
      if (n < minimum) PrintText(FormatText("Zone memory allocation needs at least %d MB (%d).\r\n", minimum, n));
      zonesize = n < minimum ? minimum : n;
    }
  }
  PrintText(FormatText("Z_Init: Init zone memory allocation daemon, allocation %d MB.\r\n", zonesize));
  Z_Init();
}

// The screens take the screen size resolved from the settings and the
// display switches. Without any lump (no WAD file loaded) there is no
// palette to read, and the screens are left for a run that has data.
void Row_Screens() {
  if (W_NumLumps() <= 0) return;
  soft_screenwidth = requestedscreenwidth;
  soft_screenheight = requestedscreenheight;
  V_Init();
}

// The program's video output: the software program's needs its screens.
void Row_Graphics() {
  Row_Record();
  if (!videooutput.initgraphics) return;
  if (videooutput.initgraphics == I_InitGraphics && !screens[0].data) return;
  videooutput.initgraphics();
}

// The game's own screens, then -record and the graphics.
void Row_ScreensAndGraphics() {
  PrintText("ZORV_InitBriefing: Init ZORV briefing screens.\r\n");
  ZORV_InitBriefing();
  PrintText("ZORV_InitIntermission: Init ZORV intermission screens.\r\n");
  ZORV_InitIntermission();
  PrintText("ZORV_InitFinale: Init ZORV finale structs.\r\n");
  ZORV_InitFinale();
  Row_Graphics();
}

void Row_Menus() {
  std::string v;
  autoexecfile = SwitchValue("-autoexec", v) ? v : "Zorv3D.con";
  PrintText("M_InitMenus: Initializing menus.\r\n");
  M_InitMenus();
}

void Row_AMInit() {
  PrintText("AM_Init: initializing automap.\r\n");
  AM_Init();
  PrintText("MObj_Init: initializing mobj commands.\r\n");
  MObj_Init();
}

void Row_MInit() {
  PrintText("M_Init: Init miscellaneous info.\r\n");
  M_Init();
}

void Row_CPU() {
  if (M_FindParam("-mmx") > 0) usemmx = true;
  if (M_FindParam("-nommx") > 0) usemmx = false;
  if (usemmx) {
    PrintText("I_DetectCPU: Detecting CPU extensions.\r\n");
    I_DetectCPU();
  }
  PrintText("MT_Init: Initializing multithreading utilities.\r\n");
  MT_Init();
}

void Row_InitInfo() {
  if (M_FindParam("-nothinkers") > 0) {
    I_Warning(std::string("Thinkers not initialized.\r\n"));
    I_InitInfo(false);
  } else {
    PrintText("I_InitInfo: Initialize information tables.\r\n");
    I_InitInfo(true);
  }
}

void Row_Actordef() {
  if (M_FindParam("-noactordef") > 0) return;
  PrintText("SC_ParseActordefLumps: Parsing ACTORDEF lumps.\r\n");
  SC_ParseActordefLumps();
}

void Row_DehInit() {
  SC_InitStateNames();
  DEH_Init();
  if (M_FindParam("-internalgamedef") <= 0 && !DEH_ParseLump("GAMEDEF"))
    I_Warning("DEH_ParseLumpName(): GAMEDEF lump not found, using defaults.\r\n");
}

void Row_Patches() {
  if (M_FindParam("-nowaddehacked") <= 0 && !DEH_ParseLumpName("DEHACKED"))
    PrintText("DEH_ParseLumpName: DEHACKED lump(s) not found.\r\n");
  D_AddPatchFilesFromArgs("-deh");
  D_AddPatchFilesFromArgs("-bex");
  DEH_CheckTables();
  Info_ResolveSpecialMobjTypes();
  PrintText("Info_CheckStates: Check states tables\r\n");
  Info_CheckStates();
  PrintText("Info_SaveActions: Saving state actions\r\n");
  Info_SaveActions();
}

void Row_IInit() {
  PrintText("I_Init: Setting up machine state.\r\n");
  I_Init();
}

void (*rendererinit)() = nullptr;
void (*renderershutdown)() = nullptr;

void Row_RInit() {
  if (!rendererinit) return;
  I_StartUpProgress(70);
  PrintText("R_Init: Init Rendering Engine.\r\n");
  rendererinit();
}

void Step_RShutDown() {
  if (!renderershutdown) return;
  PrintText("R_ShutDown: Shut down Rendering Engine.");
  renderershutdown();
}

// One row of the start-up sequence: the start-up form's progress position
// (-1: none), the line printed before the work (null: the work prints its
// own lines) and the work. Rows whose modules are not part of the program
// yet have no work and are passed over; each module's issue fills its row.
struct startuprow_t {
  int progress;
  const char* line;
  void (*work)();
};

const startuprow_t startuprows[] = {
    {1, "M_InitArgv: Initializing command line parameters.\r\n", Row_InitArgv},
    {2, nullptr, Row_Defaults},  // response files, configuration, logs (temporary files join here)
    {3, nullptr, Row_AddZorvZvd},
    {5, nullptr, Row_GameSwitches},
    {6, nullptr, Row_Deathmatch},
    {7, nullptr, Row_Wart},
    {8, nullptr, Row_AddFiles},
    {9, "PAK_InitFileSystem: Init PAK/ZIP/PK3/PK4 files.\r\n", Row_PakInit},
    {10, nullptr, Row_PakPending},
    {11, nullptr, Row_PakFiles},
    {15, nullptr, Row_LPakFiles},
    {16, nullptr, Row_GameStart},
    {20, nullptr, Row_DisplaySwitches},
    {25, nullptr, Row_DrawingSwitches},
    {30, nullptr, Row_InitInfo},
    {31, "Info_InitStateOwners(): Initialize State Owners.\r\n", Info_InitStateOwners},
    {32, nullptr, Row_WInit},  // prints "W_Init: Init WADfiles." after its scans
    {38, "ZORV_CheckEpisodeMaps: Identify maps.\r\n", Row_EpisodeMaps},
    {39, "W_AutoLoadPakFiles: Autoload required pak files.\r\n", W_AutoLoadPakFiles},
    {40, "SC_Init: Initializing script engine.\r\n", SC_Init},
    {41, "DEH_Init: Initializing dehacked subsystem.\r\n", Row_DehInit},
    {42, "PS_Init: Initializing pascal script compiler.\r\n", [] {
       if (gamescripthooks.init) gamescripthooks.init();
     }},
    {43, "SC_ParseSndInfoLumps: Parsing SNDINFO lumps.\r\n", SC_ParseSndInfoLumps},
    {44, nullptr, Row_Actordef},  // prints its own line unless -noactordef
    {45, nullptr, Row_Patches},  // DEHACKED lumps, -deh/-bex, state checks
    {50, nullptr, Row_StartupTexts},
    {51, "T_Init: Initializing texture manager.\r\n", T_Init},
    {55, "V_Init: allocate screens.\r\n", Row_Screens},
    {56, nullptr, Row_AMInit},
    {57, nullptr, Row_Menus},
    {58, nullptr, Row_GameMode},
    {59, "D_IdentifyGameDirectories: Identify game directories.\r\n", D_IdentifyGameDirectories},
    {60, nullptr, Row_Warp},
    {61, nullptr, Row_ModifiedNotice},
    {65, "Info_InitRandom: Initializing randomizers.\r\n", Info_InitRandom},
    {67, nullptr, Row_MInit},
    {68, nullptr, Row_CPU},
    {69, "W_InitPK3Sounds: Initializing sound files in pk3 filesystem\r\n", W_InitPK3Sounds},
    {-1, nullptr, Row_RInit},  // progress 70; prints its own line when the program has a renderer
    {80, "P_Init: Init Playloop state.\r\n", Row_PInit},
    {81, "D_CheckNetGame: Checking network game status.\r\n", Row_NetGame},
    {86, "ANM_InfoInit: Parsing ANMINFO lumps.\r\n", ANM_InfoInit},
    {87, "S_Init: Setting up sound.\r\n", Row_SInit},
    {89, "ZORV_InitSounds: Identify ZORV sounds.\r\n", ZORV_InitSounds},
    {90, "HU_Init: Setting up heads up display.\r\n", HU_Init},
    {91, "ST_Init: Init status bar.\r\n", ST_Init},
    {92, "ZORV_InitHud: Init ZORV hud.\r\n", ZORV_InitHud},
    {93, nullptr, Row_ScreensAndGraphics},
    {95, nullptr, Row_IInit},
    {96, "C_Init: Initializing console.\r\n", Row_Console},
    {97, "PS_CompileAllScripts: Compiling all scripts.\r\n", [] {
       if (gamescripthooks.compileall) gamescripthooks.compileall();
     }},  // sets up the overlay first
};

// The steps of D_ShutDown, in order; as with the start-up rows, a step
// whose module is not part of the program yet is passed over.
struct shutdownstep_t {
  const char* line;
  void (*proc)();
};

const shutdownstep_t shutdownsteps[] = {
    {nullptr, G_FinishRecording},  // a recording under way is written first
    {"C_ShutDown: Shut down console.\r\n", C_ShutDown},
    {"ZORV_ShutDownHud: Shut down hud.\r\n", ZORV_ShutDownHud},
    {"ZORV_ShutDownBriefing: Shut down ZORV briefing screens.\r\n", ZORV_ShutDownBriefing},
    {"ZORV_ShutDownIntermission: Shut down ZORV intermision screens.\r\n", ZORV_ShutDownIntermission},
    {"ZORV_ShutDownFinale: Shut down ZORV finale structs.\r\n", ZORV_ShutDownFinale},
    {"ANM_InfoShutDown: Shut down ANMINFO lumps.\r\n", ANM_InfoShutDown},
    {"P_ShutDown: Shut down Playloop state.\r\n", P_ShutDown},
    {nullptr, Step_RShutDown},  // prints its own line when the program has a renderer
    {"Info_ShutDownRandom: Shut down randomizers.\r\n", Info_ShutDownRandom},
    {"T_ShutDown: Shut down texture manager.\r\n", T_ShutDown},
    {"M_ShutDownMenus: Shut down menus.\r\n", M_ShutDownMenus},
    {"SC_ShutDown: Shut down script engine.\r\n", SC_ShutDown},
    {"PS_ShutDown: Shut down pascal script compiler.\r\n", [] {
       if (gamescripthooks.shutdown) gamescripthooks.shutdown();
     }},  // frees the overlay too
    {"DEH_ShutDown: Shut down dehacked subsystem.\r\n", DEH_ShutDown},
    {"Info_ShutDown: Shut down game definition.\r\n", Info_ShutDown},
    {"PAK_ShutDown: Shut down PAK/ZIP/PK3/PK4 file system.\r\n", PAK_ShutDown},
    {"E_ShutDown: Shut down ENHEKT screen.\r\n", E_ShutDown},
    {"Z_ShutDown: Shut down zone memory allocation daemon.\r\n", Z_ShutDown},
    {"W_ShutDown: Shut down WAD file system.\r\n", W_ShutDown},
    {"V_ShutDown: Shut down screens.\r\n", V_ShutDown},
    {"MT_ShutDown: Shut down multithreading utilities.\r\n", MT_ShutDown},
    {"AM_ShutDown: Shut down automap.\r\n", AM_ShutDown},
    {"MObj_ShutDown: Shut down mobjs.\r\n", MObj_ShutDown},
};

}  // namespace

int32_t D_TextToNumber(const std::string& s, int def) {
  if (s.empty()) return def;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return def;
  long long v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return def;
    v = v * 10 + (s[i] - '0');
    if (v > 0x7FFFFFFFLL) return def;
  }
  return int(neg ? -v : v);
}

void D_SetVideoOutput(const videooutput_t& output) { videooutput = output; }

void D_SetStartupVariant(const startupvariant_t& v) { variant = v; }
const startupvariant_t& D_StartupVariant() { return variant; }

void D_SetRenderer(void (*init)(), void (*shutdown)()) {
  rendererinit = init;
  renderershutdown = shutdown;
}

void D_FindResponseFile() {
  std::vector<std::string> list;
  list.push_back(myargv[0]);
  bool found = false;
  for (int i = 1; i < myargc; i++) {
    const std::string& a = myargv[i];
    if (a.empty() || a[0] != '@') {
      list.push_back(a);
      continue;
    }
    found = true;
    std::string name = a.substr(1), path, text;
    std::ifstream f;
    if (I_ResolveExisting(name, path)) f.open(path, std::ios::binary);
    if (!f.is_open()) {
      PrintText(FormatText("\r\nNo such response file: %s!\r\n", name));
      continue;
    }
    PrintText(FormatText("Found response file %s!\r\n", name));
    std::ostringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    // Every blank becomes a line break; the words are stored as those of
    // the command line are.
    std::string cur;
    for (char c : text) {
      if (c == ' ' || c == '\r' || c == '\n') {
        list.push_back(M_ArgumentEntry(cur));
        cur.clear();
      } else {
        cur += c;
      }
    }
    list.push_back(M_ArgumentEntry(cur));
  }
  if (!found) return;
  myargc = 0;
  for (const std::string& a : list) {
    if (a.empty() && myargc > 0) continue;
    if (myargc >= MAXARGVS - 1) break;
    myargv[myargc++] = a;
  }
  for (int i = myargc; i < MAXARGVS; i++) myargv[i].clear();
}

void D_AddPatchFilesFromArgs(const std::string& name) {
  if (M_FindParam(name) > 0) modifiedgame = modifiedpatches = true;
  for (const std::string& f : SwitchList(name)) DEH_ParseFile(f, PAKNAME_USER);
}

void D_HektMain() {
  starttime = I_GetTickCount();
  I_CatchStopSignals();
  I_OpenStartUpConsole();
  OutputHook = I_StartUpWriter;
  PrintText(FormatText("Starting %s, %s\r\n", D_GetVersionText(), D_GetBuildText()));
  D_RegisterCommands();

  for (const startuprow_t& row : startuprows) {
    if (!row.work) continue;
    if (row.progress >= 0) I_StartUpProgress(row.progress);
    if (row.line) PrintText(row.line);
    row.work();
    I_CheckStopSignal();
  }

  I_StartUpProgress(100);
  I_CloseStartUpConsole();
  M_WarnUnknownParams(d_knownswitches);
  const std::string dashes(21, '-');
  PrintText(dashes + "\r\n");
  PrintText(FormatText("Load time: %2.3f secs\r\n", double(I_GetTickCount() - starttime) / 1000));
  PrintText(dashes + "\r\n");

  TestPlayLevel();
  D_StartFirstThing();
  D_MainLoop();
}

void D_StartFirstThing() {
  std::string v;
  // A demo would take this machine out of the network game while the
  // others wait for it: the game starts instead.
  if (netgame)
    for (const char* sw : {"-playdemo", "-timedemo"})
      if (M_FindParam(sw) > 0)
        I_Warning(FormatText("D_StartFirstThing(): %s is not played in a network game, the game starts.\r\n", sw));
  if (!netgame && SwitchValue("-playdemo", v)) {
    singledemo = M_FindParam("-nosingledemo") <= 0;
    if (G_DeferedPlayDemo(v, true)) return;
    // Said on the screen too, and the title loop runs behind the box.
    singledemo = false;
    M_OpenMessageBox(FormatText("can not find demo %s.\r\n", v) + "\r\n" + PRESSKEY, nullptr, false);
    D_RestartTitleLoop();
    return;
  }
  if (!netgame && SwitchValue("-timedemo", v)) {
    if (!G_StartTimeDemo(v)) I_Error(FormatText("G_StartTimeDemo(): Can not find demo %s.", v));
    return;
  }
  bool load = false;
  if (SwitchValue("-loadgame", v) && !v.empty()) {
    // The slot's file in the save folder; G_DoLoadGame adds the folder.
    loadgame(G_SaveSlotStem() + v.substr(0, 1) + ".sav");
    load = true;
  }
  if (load) return;
  if (autostart || netgame)
    G_StartNewGame(startskill, startepisode, startmap);
  else if (M_FindParam("-nointro") > 0)
    D_RestartTitleLoop();
  else
    ZORV_StartIntro();
}

void D_DispatchEvents() {
  if (I_GameFinished()) return;
  while (eventtail != eventhead) {
    const event_t& ev = events[eventtail];
    if (gamestate == gs_intro)
      ZORV_IntroResponder(ev);
    else if (gamestate == gs_finale)
      ZORV_FinaleResponder(ev);
    else if (!C_Responder(ev) && !M_Responder(ev))
      G_HandleEvent(ev);
    if (I_GameFinished()) {
      eventtail = eventhead;
      return;
    }
    eventtail = (eventtail + 1) & (MAXEVENTS - 1);
  }
}

void D_ShutDown() {
  for (const shutdownstep_t& s : shutdownsteps) {
    if (!s.proc) continue;
    if (s.line) PrintText(s.line);
    s.proc();
  }
  FreeWadFiles();
  PAK_SetGameDirectories(nullptr);
  delete gamedirectories;
  gamedirectories = nullptr;
  T_SetGameDirectories(nullptr);
}

void D_AddSystemWAD() {
  const std::string name = D_SearchDataFile("Zorv3D.pk3");
  if (!FileExists(name)) {
    I_Warning("D_AddSystemWAD(): System WAD \"%s\" not found.\r\n", name);
    return;
  }
  PAK_AddFile(name);
}

void D_IdentifyGameEdition() {
  if (zorvdatacrc.empty()) return;
  PrintText(ZORV_GetGameDescription(zorvdatacrc) + "\r\n");
}

void D_IdentifyGameDirectories() {
  std::vector<std::string> names;
  for (int32_t i = 0; wadfiles && i < wadfiles->Count(); i++) {
    const std::string& f = wadfiles->Strings(i);
    if (f == ZORV_DATA_WAD) continue;
    std::string base = UpperCaseText(GetFileName(f));
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.empty()) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || n == base;
    if (!seen) names.push_back(base);
  }
  names.push_back("ZORV3D");
  names.push_back("ZORV");
  std::string text;
  for (const std::string& n : names) text += n + ",";
  delete gamedirectories;
  gamedirectories = PAK_GetFolderList(text);
  for (int32_t i = 0; gamedirectories && i < gamedirectories->Count(); i++) {
    const std::string& f = gamedirectories->Strings(i);
    if (!f.empty() && f.back() == '\\') PrintText(FormatText(" %s\r\n", f));
  }
  T_SetGameDirectories(gamedirectories);
  PAK_SetGameDirectories(gamedirectories);
}

std::string zorvdatacrc;
std::string loadgamename;

void D_AddZorvZvd() {
  std::string name = !zorv_zvd_file.empty() && FileExists(zorv_zvd_file) ? zorv_zvd_file : "ZORV.ZVD";
  bool named = false;
  for (const char* sw : {"-izvd", "-iwad"})
    if (M_ParamValue(sw, name)) {
      named = true;
      break;
    }
  const bool noname = TrimText(name).empty();
  std::string path = noname ? std::string() : D_SearchDataFile(name);
  // Without a data file, and when the WADs the command line names are
  // add-ons only (no IWAD, none with a palette and a colour map), the
  // start-up plays a WAD of the program's folder (the sample first) under
  // them. It is looked for once, and only when no data file is found.
  std::string fallback;
  bool fallbacklooked = false;
  auto lookforfallback = [&]() -> const std::string& {
    if (!fallbacklooked) {
      fallbacklooked = true;
      const std::vector<std::string> wads = D_CommandLineWads();
      bool base = false;
      for (const std::string& f : wads) base = base || D_WadIsBase(f);
      if (!base) fallback = D_FallbackWadFile(wads);
    }
    return fallback;
  };
  if (path.empty() || !FileExists(path)) {
    if (FileExists("C:\\ZORV\\ZORV.ZVD")) {
      path = "C:\\ZORV\\ZORV.ZVD";
    } else if (named || lookforfallback().empty()) {
      // The user is asked; a chosen file is remembered for the next start.
      const std::string chosen = I_StartUpLocateDataFile();
      if (!chosen.empty() && FileExists(chosen)) {
        path = chosen;
        zorv_zvd_file = GetFullPath(chosen);
      }
    }
  }
  if (!path.empty()) path = GetFullPath(path);
  if (path.empty() || !FileExists(path)) {
    lookforfallback();
    if (!named && !fallback.empty()) {
      // The documented start without the game's data: said, not warned.
      PrintText(FormatText("D_AddZorvZvd(): Playing %s from the program's folder (no data file %s).\r\n", fallback,
                           name));
    } else if (noname) {
      I_Warning("D_AddZorvZvd(): No data file found, name it with -izvd <file>.\r\n");
    } else {
      I_Warning("D_AddZorvZvd(): Data file \"%s\" not found, name it with -izvd <file>.\r\n", name);
      missingfiles.insert(missingfiles.begin() + missingdatafiles++, name);
    }
    if (!fallback.empty()) {
      if (named) I_Warning("Loading unspecified wad file: %s\r\n", fallback);
      // First in the list: the files the command line names come after it
      // and hide its lumps.
      D_AddFile(fallback);
      fallbackwad = fallback;
    }
    return;
  }
  D_AddFile(path);
  zorvdatacrc = UpperCaseText(W_WadDirectoryCRC32(path));
  zorvdatafolder = GetFilePath(path);
  zorvdatafile = path;
  W_GameDataConverter = ZORV_GameDataConverter;
  D_AddFile(ZORV_DATA_WAD);
}

namespace {

// The non-empty entries of a list separated by `sep`, trimmed.
std::vector<std::string> SplitList(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text + sep) {
    if (c == sep) {
      if (!TrimText(cur).empty()) out.push_back(TrimText(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// A list of files: separated by ";" when the text holds one, else by ",".
std::vector<std::string> SplitFileList(const std::string& text) {
  return SplitList(text, text.find(';') != std::string::npos ? ';' : ',');
}

}  // namespace

std::string D_SearchDataFile(const std::string& name) {
  if (FileExists(name)) return name;
  std::vector<std::string> folders;
  auto addlist = [&](const std::string& text) {
    for (const std::string& f : SplitList(text, ';')) folders.push_back(f);
  };
  if (searchhektwaddir) addlist(GetEnvValue("HEKTWADDIR"));
  if (searchhektwadpath) addlist(GetEnvValue("HEKTWADPATH"));
  addlist(additionalwadpaths);
  if (searchsteampaths) {
    for (const std::string& idtext : SplitList(steamappids, ';')) {
      const int32_t id = D_TextToNumber(idtext, 0);
      if (id <= 0) continue;
      std::string d = I_GetSteamAppPath(id);
      if (d.empty()) continue;
      if (d.back() != '/' && d.back() != '\\') d += '\\';
      folders.push_back(d);
      folders.push_back(d + "base\\");
      folders.push_back(d + "base\\wads\\");
    }
  }
  const std::string file = GetFileName(name);
  for (std::string f : folders) {
    for (char& c : f)
      if (c == '/') c = '\\';
    if (f.back() != '\\') f += '\\';
    if (FileExists(f + file)) return f + file;
  }
  return name;
}

namespace {

// Whether a file starts as something the pack file system takes (a pack, a
// zip or a WAD). The game's container and other files are lumps of the lump
// directory only, which says itself what is wrong with one: the pack file
// system is not asked, so that one bad file gives one warning.
bool PackSystemTakes(const std::string& path) {
  TFile f(path, fOpenRead);
  if (!f.IsOpen()) return true;  // it reports the file it cannot open
  unsigned char id[4] = {};
  if (f.Read(id, 4) < 4) return false;
  for (const char* magic : {"PACK", "WAD2", "WAD3", "IWAD", "PWAD", "DWAD"})
    if (std::memcmp(id, magic, 4) == 0) return true;
  return id[0] == 'P' && id[1] == 'K' && id[2] == 3 && id[3] == 4;
}

}  // namespace

void D_AddToPackSystem(const std::string& name) {
  if (FileExists(name) && !PackSystemTakes(name)) return;
  // Until the pack file system exists the name waits in its queue; a file
  // it can not take it names itself, with the reason.
  PAK_AddFile(name);
}

void D_AddFile(const std::string& name) {
  if (variant.addfile) {
    variant.addfile(name);
    return;
  }
  if (!ListWadFile(name) || name == ZORV_DATA_WAD) return;
  D_AddToPackSystem(name);
}

void D_AddFileList(const std::string& text) {
  for (const std::string& f : SplitFileList(text)) D_AddFile(f);
}

void D_AddPakFileList(const std::string& text) {
  for (const std::string& f : SplitFileList(text)) PAK_AddFile(f);
}

void D_AddFilesFromArgs(const std::string& name) {
  const std::vector<std::string> files = SwitchList(name);
  if (M_FindParam(name) > 0) modifiedgame = true;
  for (const std::string& f : files) {
    const std::string path = D_SearchDataFile(f);
    if (FileExists(path)) {
      D_AddFile(path);
      ZORV_ScanAddonMaps(path);
    } else {
      // A misspelt name would otherwise go unnoticed until the game runs
      // without the add-on.
      I_Warning("D_AddFilesFromArgs(): %s %s not found\r\n", name, f);
      missingfiles.push_back(f);
    }
  }
}

void D_AddPakFilesFromArgs(const std::string& name) {
  const std::vector<std::string> files = SwitchList(name);
  if (M_FindParam(name) > 0) modifiedgame = modifiedpaks = true;
  for (const std::string& f : files) PAK_AddFile(f);
}
