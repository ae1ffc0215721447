// Saved games: one file per game, the header (map, description, version,
// thumbnail, skill, episode, map number, players, level time) and then the
// play state of the level. Saving and loading are requested by the menus,
// the console and the command line and carried out by the game ticker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t SAVEGAMEVERSION = 206;
constexpr int32_t SAVESTRINGSIZE = 14;
constexpr int32_t VERSIONSIZE = 16;
// Offsets of the header fields.
constexpr int32_t SAVEHEADER_DESCRIPTION = 5;
constexpr int32_t SAVEHEADER_VERSION = 19;
constexpr int32_t SAVEHEADER_THUMBNAIL = 35;
constexpr int32_t SAVEHEADER_SKILL = 16049;
constexpr int32_t SAVEHEADERSIZE = 16059;
constexpr uint8_t SAVEGAMEEND = 0x1D;

// The saved-game header as the file holds it.
struct saveheader_t {
  std::string mapname;      // "E1M1"
  std::string description;  // at most 14 characters
  int32_t version = SAVEGAMEVERSION;
  std::vector<uint8_t> thumbnail;  // the thumbnail record, MENUSCREENSHOTSIZE bytes
  int32_t skill = 0, episode = 1, map = 1;
  bool ingame[4] = {true, false, false, false};
  int32_t leveltime = 0;  // 24 bits
};

// The load name (also the console's save name) is loadgamename of the
// start-up; the slot of the next save (0..9, 9 for the console's name) and
// its description are savegameslot and savedescription of the game state.

// A name that stays in its folder: not empty, no path separator, no "..",
// no drive letter.
bool G_IsPlainFileName(const std::string& name);
// The stem of the slots' file names, "gamesav" unless a patch changed it; a
// patched stem that is not a plain file name is refused with a warning (once
// per stem) and the built-in one is used.
std::string G_SaveSlotStem();
// The file of a saved game: a digit 0 to 8 is that slot's file in the save
// folder, any other plain name that name in the save folder with ".SAV"
// added unless it ends in ".sav". A name that would leave the save folder
// is refused with a warning: the result is empty.
std::string G_GetSaveFileName(const std::string& name);

// Remembers the name and asks the ticker to load it.
void loadgame(const std::string& name);
// Remembers slot and description and raises the save request that the next
// tic command carries, so that every node saves at the same tic.
void G_RequestSaveGame(int32_t slot, const std::string& description);
// ga_savegame: saves to the requested slot.
void G_SaveGameToSlot();
// Saves under the name (G_GetSaveFileName); true when the file was written.
bool G_DoSaveGame(const std::string& name);
// ga_loadgame: loads savename.
void G_DoLoadGame();

// The whole saved game of the level being played, and the load of one from
// memory: false when it was refused, with a warning naming `file`, the
// section and the value; the game then goes on from `restore` (a saved
// game of the game in progress), or, without one, the title loop starts.
std::vector<uint8_t> G_BuildSaveGame(const std::string& description);
bool G_LoadGameFromBuffer(const uint8_t* data, int32_t size, const std::string& file,
                          const std::vector<uint8_t>& restore);

class TSaveWriter;
class TSaveReader;
// The sections of the game layer: the map and world variables (written by
// the play layer's P_ArchiveGlobalVariables), the map script's state, the
// script overlay, and the thumbnail of the header.
bool P_UnArchiveGlobalVariables(TSaveReader& in);
void P_ArchiveScripts(TSaveWriter& out);
bool P_UnArchiveScripts(TSaveReader& in, const std::string& source);
void P_ArchiveOverlay(TSaveWriter& out);
bool P_UnArchiveOverlay(TSaveReader& in, const std::string& source);
void P_ArchiveScreenShot(TSaveWriter& out);

// The header form, field by field. The parser gives the header's size, or 0
// with `error` set when the data is too short or of a version it does not
// know.
void G_WriteSaveHeader(const saveheader_t& header, std::vector<uint8_t>& out);
int32_t G_ParseSaveHeader(const uint8_t* data, int32_t size, saveheader_t& header, std::string& error);

// Registers "save, savegame" and "load, loadgame".
void G_RegisterSaveCommands();
void Cmd_SaveGame(const std::string& p1, const std::string& p2);
void Cmd_LoadGame(const std::string& p1, const std::string&);
