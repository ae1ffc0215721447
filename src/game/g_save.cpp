#include "game/g_save.h"

#include <cstring>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "game/d_main.h"
#include "game/d_strings.h"
#include "game/g_game.h"
#include "game/zorv_gamever.h"
#include "resources/i_resolution.h"

int32_t savegameversion = SAVEGAMEVERSION;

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

std::string G_GetSaveFileName(const std::string& name) {
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '8')
    return M_WritableFileName(ZORV_GetSaveGameDirectory() + SAVEGAMENAME + name + ".sav");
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

// Stand-ins until the play-state archive is built: nothing is written or
// read.
bool G_DoSaveGame(const std::string& name) {
  gameaction = ga_nothing;
  const std::string file = G_GetSaveFileName(name);
  if (!file.empty()) I_Warning(FormatText("G_DoSaveGame(): Saving %s is not available.\r\n", file));
  return false;
}

void G_DoLoadGame() {
  gameaction = ga_nothing;
  const std::string file = G_GetSaveFileName(loadgamename);
  if (!file.empty()) I_Warning(FormatText("G_DoLoadGame(): Loading %s is not available.\r\n", file));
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
  loadgamename = p1;
  savedescription = p2.empty() ? p1 : p2;
  sendconsolesave = true;
}

void Cmd_LoadGame(const std::string& p1, const std::string&) { loadgame(p1); }

void G_RegisterSaveCommands() {
  C_AddCmd("save, savegame", Cmd_SaveGame);
  C_AddCmd("load, loadgame", Cmd_LoadGame);
}
