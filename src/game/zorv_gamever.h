// The edition of the game's data file, found by the checksum of its
// directory: its short name (the name of its save folder), its language and
// its description; the save folder; the map counts of the episodes; and the
// save folder of add-on WADs that bring maps.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t NUMGAMEEDITIONS = 6;

struct gameedition_t {
  const char* checksum;  // 8 lower-case hexadecimal digits
  const char* shortname;
  uint8_t language;      // 1 Chinese texts, 0 English
  const char* description;
};
extern const gameedition_t gameeditions[NUMGAMEEDITIONS];

// "ZORV" until an edition or an add-on names it.
extern std::string zorvgamename;
// The identified row, NUMGAMEEDITIONS when none matched.
extern int32_t zorvgameversion;
extern uint8_t zorvlanguage;
// The maps of episodes 1 to 3 that exist in a row from map 1.
extern int32_t episodemaps[3];

int32_t ZORV_IdentifyGameVersion(const std::string& checksum);
void ZORV_IdentifyGameMode(const std::string& checksum);
// The description, "Game mode indeterminate" without a match; sets the short
// name as ZORV_IdentifyGameVersion does.
std::string ZORV_GetGameDescription(const std::string& checksum);
// Creates DATA, DATA\SAVES and the edition's folder when missing and gives
// "DATA\SAVES\<short name>\".
std::string ZORV_GetSaveGameDirectory();
void ZORV_CheckEpisodeMaps();
// A WAD with maps (ExMy or MAPxx lumps) gives the game a save folder of its
// own, named after the file and its checksum; true when it has maps.
bool ZORV_ScanAddonMaps(const std::string& filename);
// Back to "ZORV" and no edition (tests).
void ZORV_ResetGameVersion();
