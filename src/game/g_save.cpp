#include "game/g_save.h"

#include <cstring>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_misc.h"
#include "Base/m_rnd.h"
#include "game/d_loop.h"
#include "game/psi_overlay.h"
#include "game/g_scripthooks.h"
#include "actordef/psi_globals.h"
#include "platform/i_path.h"
#include "play/d_player.h"
#include "play/p_saveg.h"
#include "play/p_setup.h"
#include "play/p_tick.h"
#include "play/p_levelinfo.h"
#include "resources/w_wad.h"
#include "game/d_main.h"
#include "game/d_net.h"
#include "actordef/d_strings.h"
#include "game/g_game.h"
#include "game/m_menu.h"
#include "game/zorv_gamever.h"
#include "resources/i_resolution.h"
#include "resources/r_2dservices.h"

namespace {

std::string VersionText(int32_t version) { return FormatText("version %d", version); }

bool EndsWithSav(const std::string& name) {
  return name.size() >= 4 && UpperCaseText(name.substr(name.size() - 4)) == ".SAV";
}

}  // namespace

bool G_IsPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  return true;
}

std::string G_SaveSlotStem() {
  if (G_IsPlainFileName(SAVEGAMENAME)) return SAVEGAMENAME;
  static std::string warned;
  if (warned != SAVEGAMENAME) {
    warned = SAVEGAMENAME;
    I_Warning(FormatText("G_SaveSlotStem(): The saved-game name \"%s\" leaves the save folder, \"gamesav\" is used.\r\n",
                         SAVEGAMENAME));
  }
  return "gamesav";
}

std::string G_GetSaveFileName(const std::string& name) {
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '8')
    return M_WritableFileName(ZORV_GetSaveGameDirectory() + G_SaveSlotStem() + name + ".sav");
  if (!G_IsPlainFileName(name)) {
    I_Warning(FormatText("G_GetSaveFileName(): The saved-game name \"%s\" leaves the save folder.\r\n", name));
    return "";
  }
  return M_WritableFileName(ZORV_GetSaveGameDirectory() + (EndsWithSav(name) ? name : name + ".SAV"));
}

void loadgame(const std::string& name) {
  loadgamename = name;
  gameaction = ga_loadgame;
}

void G_RequestSaveGame(int32_t slot, const std::string& description) {
  savegameslot = slot;
  savedescription = description;
  sendsave = true;
}

void G_SaveGameToSlot() {
  gameaction = ga_nothing;
  const std::string name = savegameslot == 9 ? loadgamename : std::to_string(savegameslot);
  G_DoSaveGame(name);
}

// --- the header ---------------------------------------------------------------------

void G_WriteSaveHeader(const saveheader_t& h, std::vector<uint8_t>& out) {
  const size_t base = out.size();
  out.resize(base + SAVEHEADERSIZE, 0);
  uint8_t* p = out.data() + base;
  std::string map = h.mapname.substr(0, 5);
  map.resize(5, ' ');
  std::memcpy(p, map.data(), 5);
  const std::string description = h.description.substr(0, SAVESTRINGSIZE);
  std::memcpy(p + SAVEHEADER_DESCRIPTION, description.data(), description.size());
  std::string version = VersionText(h.version);
  version.resize(VERSIONSIZE, ' ');
  std::memcpy(p + SAVEHEADER_VERSION, version.data(), VERSIONSIZE);
  if (int32_t(h.thumbnail.size()) == MENUSCREENSHOTSIZE)
    std::memcpy(p + SAVEHEADER_THUMBNAIL, h.thumbnail.data(), MENUSCREENSHOTSIZE);
  else
    std::memcpy(p + SAVEHEADER_THUMBNAIL, "MENUSCREENSHOT", MENUSCREENSHOTTAGSIZE);
  uint8_t* q = p + SAVEHEADER_SKILL;
  q[0] = uint8_t(h.skill);
  q[1] = uint8_t(h.episode);
  q[2] = uint8_t(h.map);
  for (int i = 0; i < 4; i++) q[3 + i] = h.ingame[i] ? 1 : 0;
  q[7] = uint8_t((h.leveltime >> 16) & 0xFF);
  q[8] = uint8_t((h.leveltime >> 8) & 0xFF);
  q[9] = uint8_t(h.leveltime & 0xFF);
}

int32_t G_ParseSaveHeader(const uint8_t* data, int32_t size, saveheader_t& h, std::string& error) {
  h = saveheader_t();
  const int32_t textsize = int32_t(VersionText(SAVEGAMEVERSION).size());
  if (size < SAVEHEADER_VERSION + textsize) {
    error = "G_DoLoadGame(): Saved game is from an unsupported version.\r\n";
    return 0;
  }
  const std::string version(reinterpret_cast<const char*>(data + SAVEHEADER_VERSION), size_t(textsize));
  h.version = 0;
  if (version == VersionText(SAVEGAMEVERSION)) h.version = SAVEGAMEVERSION;
  for (int32_t v = 113; v <= 205 && h.version == 0; v++)
    if ((v <= 122 || v >= 203) && version == VersionText(v)) h.version = v;
  if (h.version == 0) {
    error = FormatText("G_DoLoadGame(): Saved game is from an unsupported version: %s!\r\n", version);
    return 0;
  }
  if (h.version != SAVEGAMEVERSION) {
    // Older saved games hold other records: refused here, while the game
    // in progress is still there.
    error = FormatText("P_UnArchivePlayers(): Unsupported saved game version: %d\r\n", h.version);
    return 0;
  }
  if (size < SAVEHEADERSIZE) {
    error = "G_DoLoadGame(): Saved game ends inside its header.\r\n";
    return 0;
  }
  h.mapname.assign(reinterpret_cast<const char*>(data), 5);
  while (!h.mapname.empty() && (h.mapname.back() == ' ' || h.mapname.back() == '\0')) h.mapname.pop_back();
  const char* d = reinterpret_cast<const char*>(data + SAVEHEADER_DESCRIPTION);
  h.description.assign(d, strnlen(d, SAVESTRINGSIZE));
  h.thumbnail.assign(data + SAVEHEADER_THUMBNAIL, data + SAVEHEADER_THUMBNAIL + MENUSCREENSHOTSIZE);
  const uint8_t* q = data + SAVEHEADER_SKILL;
  h.skill = q[0];
  h.episode = q[1];
  h.map = q[2];
  for (int i = 0; i < 4; i++) h.ingame[i] = q[3 + i] != 0;
  h.leveltime = (q[7] << 16) | (q[8] << 8) | q[9];
  return SAVEHEADERSIZE;
}

// --- the sections of the game layer -------------------------------------------------------

// The map script's variables: a block of its own length.
void P_ArchiveScripts(TSaveWriter& out) {
  P_WriteSizedBlock(out, gamescripthooks.savebytes ? gamescripthooks.savebytes() : std::vector<uint8_t>());
}

// The reader moves on by each block's stated size. A block whose entries
// run past its size refuses the file: both stores stay as they are.
bool P_UnArchiveGlobalVariables(TSaveReader& in) {
  in.section = "variables";
  const uint8_t* blocks[2] = {nullptr, nullptr};
  int32_t lengths[2] = {0, 0};
  const char* names[2] = {"map variables", "world variables"};
  for (int k = 0; k < 2; k++) {
    lengths[k] = in.Int32();
    if (in.Failed()) return false;
    if (lengths[k] < 0 || lengths[k] > in.Left()) {
      in.Fail(FormatText("%s of %d bytes with %d left", names[k], lengths[k], in.Left()));
      return false;
    }
    blocks[k] = in.Bytes(lengths[k]);
  }
  for (int k = 0; k < 2; k++) {
    TGlobalVariablesList check;
    if (lengths[k] > 0 && check.LoadFromBuffer(blocks[k], size_t(lengths[k])) < 0) {
      in.Fail(FormatText("the entries of the %s run past their %d bytes", names[k], lengths[k]));
      return false;
    }
  }
  // An empty block holds no variables.
  TGlobalVariablesList* stores[2] = {&PS_MapVariables(), &PS_WorldVariables()};
  for (int k = 0; k < 2; k++) {
    if (lengths[k] > 0) stores[k]->LoadFromBuffer(blocks[k], size_t(lengths[k]));
    else stores[k]->Clear();
  }
  return !in.Failed();
}

// A block the map script refuses (its variables changed since the save)
// warns and leaves the script's variables as the level set them up; an
// empty block is a game saved without script state.
bool P_UnArchiveScripts(TSaveReader& in, const std::string& source) {
  in.section = "map scripts";
  const int32_t length = in.Int32();
  if (in.Failed()) return false;
  if (length < 0 || length > in.Left()) {
    in.Fail(FormatText("script block of %d bytes with %d left", length, in.Left()));
    return false;
  }
  const uint8_t* block = in.Bytes(length);
  if (length > 0 && block && !(gamescripthooks.loadbytes && gamescripthooks.loadbytes(block, size_t(length))))
    I_Warning(FormatText("P_UnArchiveScripts(): The map script state of %s does not fit the map's script, the "
                         "script's variables start as the level sets them.\r\n",
                         source));
  return !in.Failed();
}

void P_ArchiveOverlay(TSaveWriter& out) {
  if (!overlaydrawer) {
    out.Int32(0);
    return;
  }
  const int32_t size = overlaydrawer->SaveSize();
  const int32_t start = out.Size();
  out.Zero(size);
  uint8_t* p = out.bytes.data() + start;
  overlaydrawer->SaveToBuffer(p);
}

// The count, then that many items: a count that the rest of the file cannot
// hold refuses it. The drawer gets exactly the block.
bool P_UnArchiveOverlay(TSaveReader& in, const std::string& source) {
  in.section = "overlay";
  const uint8_t* start = in.Bytes(0);
  const int32_t count = in.Int32();
  if (in.Failed()) return false;
  if (count < 0 || count > in.Left() / OVERLAY_ITEMSIZE) {
    in.Fail(FormatText("%d overlay items with %d bytes left", count, in.Left()));
    return false;
  }
  in.Skip(count * OVERLAY_ITEMSIZE);
  if (overlaydrawer) {
    const uint8_t* p = start;
    overlaydrawer->LoadFromBuffer(p, size_t(4 + count * OVERLAY_ITEMSIZE), source);
  }
  return !in.Failed();
}

void P_ArchiveScreenShot(TSaveWriter& out) {
  out.bytes.insert(out.bytes.end(), menuscreenshot, menuscreenshot + MENUSCREENSHOTSIZE);
}


// --- saving and loading ---------------------------------------------------------------------

namespace {

// The random state after the end byte: the saved-game format has no place
// for it, and a reader that stops at the end byte never sees it.
constexpr char RANDOMTAG[4] = {'R', 'N', 'D', 'S'};

void WriteRandomState(TSaveWriter& out) {
  for (char c : RANDOMTAG) out.Byte(c);
  for (int32_t v : {rndindex, prndindex, prndindex2, rndwalkindex, rndwalkstep}) out.Int32(v);
}

void ReadRandomState(TSaveReader& in) {
  if (in.Left() == 0) return;
  in.section = "random state";
  const uint8_t* tag = in.Bytes(4);
  if (!tag || std::memcmp(tag, RANDOMTAG, 4) != 0) {
    in.Fail("no random-state tag after the end byte");
    return;
  }
  int32_t v[5];
  for (int32_t& x : v) x = in.Int32();
  if (in.Failed()) return;
  for (int i = 0; i < 3; i++)
    if (v[i] < 0 || v[i] >= RNDTABLESIZE) in.Fail(FormatText("random index %d", v[i]));
  if (v[3] < 0 || v[3] >= RNDWALKSIZE) in.Fail(FormatText("walk index %d", v[3]));
  if (v[4] < 0 || v[4] > 255) in.Fail(FormatText("walk step %d", v[4]));
  if (in.Failed()) return;
  rndindex = v[0];
  prndindex = v[1];
  prndindex2 = v[2];
  rndwalkindex = v[3];
  rndwalkstep = v[4];
}

}  // namespace

std::vector<uint8_t> G_BuildSaveGame(const std::string& description) {
  saveheader_t h;
  h.mapname = P_GetMapName(gameepisode, gamemap);
  h.description = description;
  h.thumbnail.assign(menuscreenshot, menuscreenshot + MENUSCREENSHOTSIZE);
  h.skill = gameskill;
  h.episode = gameepisode;
  h.map = gamemap;
  for (int i = 0; i < MAXPLAYERS; i++) h.ingame[i] = playeringame[i];
  h.leveltime = leveltime;
  TSaveWriter out;
  G_WriteSaveHeader(h, out.bytes);
  savegameversion = SAVEGAMEVERSION;
  P_ArchivePlayers(out);
  P_ArchiveWorld(out);
  P_ArchiveThinkers(out);
  P_ArchiveSpecials(out);
  P_ArchiveGlobalVariables(out);
  P_ArchiveScripts(out);
  P_ArchiveOverlay(out);
  out.Byte(SAVEGAMEEND);
  WriteRandomState(out);
  return std::move(out.bytes);
}

namespace {

// The border around a narrow view window is built again and copied over
// the next frames.
void G_RebuildViewBorder() {
  if (!D_GetViewRenderer().borderaftersavedgame) return;
  if (D_GetViewRenderer().buildviewborder) D_GetViewRenderer().buildviewborder();
  borderdrawcount = 3;
}

}  // namespace

bool G_DoSaveGame(const std::string& name) {
  gameaction = ga_nothing;
  const std::string file = G_GetSaveFileName(name);
  if (file.empty()) return false;
  const std::vector<uint8_t> bytes = G_BuildSaveGame(savedescription);
  savedescription.clear();
  std::string reason;
  if (!M_ReplaceFile(file, bytes.data(), int32_t(bytes.size()), reason)) {
    // Named as it lies on disk, not in the program's internal form.
    I_Warning(FormatText("G_DoSaveGame(): Can not save %s: %s, the old file is kept.\r\n", I_ResolvePath(file),
                         reason));
    return false;
  }
  SetPlayerMessage(players[consoleplayer], GGSAVED);
  G_RebuildViewBorder();
  if (D_TestTicCrc()) PrintText(FormatText("G_DoSaveGame: crc %.8x\r\n", D_PlayStateChecksum()));
  return true;
}

namespace {

// The game a failed load goes back to.
void RestoreGame(const std::vector<uint8_t>& snapshot) {
  if (snapshot.empty() || !G_LoadGameFromBuffer(snapshot.data(), int32_t(snapshot.size()), "", {})) {
    gamestate = gs_demoscreen;
    D_RestartTitleLoop();
    return;
  }
  // The game in progress was in its level, not in a briefing.
  gamestate = gs_level;
}

}  // namespace

bool G_LoadGameFromBuffer(const uint8_t* data, int32_t size, const std::string& file,
                          const std::vector<uint8_t>& snapshot) {
  // The file named as it lies on disk.
  const std::string shown = file.empty() ? file : I_ResolvePath(file);
  saveheader_t h;
  std::string error;
  const int32_t headersize = G_ParseSaveHeader(data, size, h, error);
  if (headersize == 0) {
    // The message, then the file it is about.
    if (error.size() >= 2 && error.compare(error.size() - 2, 2, "\r\n") == 0) error.resize(error.size() - 2);
    I_Warning(FormatText("%s (%s)\r\n", error, shown));
    return false;
  }
  savegameversion = h.version;
  auto refuse = [&](const std::string& section, const std::string& why) {
    I_Warning(FormatText("G_DoLoadGame(): Saved game %s refused, %s section: %s.\r\n", shown, section, why));
    return false;
  };
  // What can be checked before the game in progress goes.
  int32_t ingame = 0;
  for (bool in : h.ingame) ingame += in ? 1 : 0;
  if (ingame == 0 || !h.ingame[consoleplayer]) return refuse("header", "the console player is not in the game");
  if (size - headersize < ingame * PLAYERRECORDSIZE)
    return refuse("players", FormatText("%d bytes for %d players", size - headersize, ingame));
  const std::string mapname = P_GetMapName(h.episode, h.map);
  if (W_CheckNumForName(mapname, 0) < 0) return refuse("header", "map " + mapname + " is not in the loaded files");

  for (int i = 0; i < MAXPLAYERS; i++) playeringame[i] = h.ingame[i];
  // The saved game goes on where it was: its map's briefing is not shown again.
  savedgamestarting = true;
  G_StartNewGame(h.skill, h.episode, h.map);
  savedgamestarting = false;
  if (gamestate != gs_level) {
    refuse("header", "map " + mapname + " did not load");
    RestoreGame(snapshot);
    return false;
  }
  leveltime = h.leveltime;
  TSaveReader in(data + headersize, size - headersize);
  const bool ok = P_UnArchivePlayers(in) && P_UnArchiveWorld(in) && P_UnArchiveThinkers(in) &&
                  P_UnarchiveSpecials(in) && P_UnArchiveGlobalVariables(in) && P_UnArchiveScripts(in, shown) &&
                  P_UnArchiveOverlay(in, shown);
  if (ok) {
    in.section = "end";
    const int32_t end = in.Byte();
    if (!in.Failed() && end != SAVEGAMEEND) in.Fail(FormatText("end byte %d, not %d", end, SAVEGAMEEND));
    if (!in.Failed()) ReadRandomState(in);
  }
  if (in.Failed()) {
    refuse(in.section, in.error);
    RestoreGame(snapshot);
    return false;
  }
  return true;
}

namespace {

// A load with no game to go back to (-loadgame at start-up) that fails says
// so on the screen too, and the title loop runs behind the box.
void AnswerLoadWithoutGame(const std::string& file) {
  M_OpenMessageBox(FormatText("can not load saved game %s.\r\n", GetFileName(I_ResolvePath(file))) + "\r\n" + PRESSKEY,
                   nullptr, false);
  if (gamestate != gs_demoscreen) D_RestartTitleLoop();
}

}  // namespace

void G_DoLoadGame() {
  gameaction = ga_nothing;
  const std::string file = G_GetSaveFileName(loadgamename);
  // In a network game every machine loads the game: one that cannot ends
  // the game, naming the file, and the others hear which player it was.
  const bool network = netgame && !demoplayback;
  const bool nogame = gamestate == gs_none;
  if (file.empty()) {
    if (network)
      D_NetLoadFailed(FormatText("G_DoLoadGame(): The saved game \"%s\" is not in the save folder", loadgamename));
    if (nogame) AnswerLoadWithoutGame(loadgamename);
    return;
  }
  std::vector<uint8_t> bytes;
  if (!FileExists(file) || !M_ReadWholeFile(file, bytes)) {
    if (network) D_NetLoadFailed(FormatText("G_DoLoadGame(): Can not open %s", I_ResolvePath(file)));
    I_Warning(FormatText("Can not open %s\r\n", I_ResolvePath(file)));
    if (nogame) AnswerLoadWithoutGame(file);
    return;
  }
  // The game in progress, to go back to when the file is refused.
  const std::vector<uint8_t> snapshot = gamestate == gs_level ? G_BuildSaveGame(savedescription) : std::vector<uint8_t>();
  const bool loaded = G_LoadGameFromBuffer(bytes.data(), int32_t(bytes.size()), file, snapshot);
  if (!loaded && network) D_NetLoadFailed(FormatText("G_DoLoadGame(): Saved game %s refused", I_ResolvePath(file)));
  if (!loaded && nogame) AnswerLoadWithoutGame(file);
  if (loaded) {
    // A view-size change asked for meanwhile takes effect now.
    if (setsizeneeded && D_GetViewRenderer().executesetviewsize) D_GetViewRenderer().executesetviewsize();
    P_LevelInfoChangeMusic();
    G_RebuildViewBorder();
  }
  if (D_TestTicCrc())
    PrintText(FormatText("G_DoLoadGame: %s crc %.8x\r\n", loaded ? "loaded" : "refused", D_PlayStateChecksum()));
}

// --- console commands -------------------------------------------------------------------

void Cmd_SaveGame(const std::string& p1, const std::string& p2) {
  if (!usergame || gamestate != gs_level) {
    PrintText("You can't save if you aren't playing!\r\n");
    return;
  }
  if (p1.empty()) {
    PrintText("Usage: savegame [slot(integer)] [description(string)]\r\n");
    return;
  }
  if (netgame && !demoplayback) {
    // Every machine saves at the same tic, as the save menu has it: only a
    // slot's number can travel in a tic command, a file name cannot.
    if (p1.size() != 1 || p1[0] < '0' || p1[0] > '8') {
      PrintText("In a network game a game is saved in a slot: savegame [slot 0 to 8] [description]\r\n");
      return;
    }
    G_RequestSaveGame(p1[0] - '0', p2.empty() ? p1 : p2);
    return;
  }
  loadgamename = p1;
  savedescription = p2.empty() ? p1 : p2;
  sendconsolesave = true;
}

void Cmd_LoadGame(const std::string& p1, const std::string&) {
  if (D_RefusedInNetGame("load a game")) return;
  loadgame(p1);
}

void G_RegisterSaveCommands() {
  C_AddCmd("save, savegame", Cmd_SaveGame);
  C_AddCmd("load, loadgame", Cmd_LoadGame);
}
