/*
 * Looks up a data file's checksum in a fixed table of editions and keeps the outcome in shared
 * globals: short name, language and table row. A lookup without a match yields the table size, so
 * a row must be compared with NUMGAMEEDITIONS before it is used as an index. The save folder is
 * built from whatever short name is current at the call, so identification or an add-on scan has
 * to run before it. The map counts come from the lumps that are present, independently of the
 * checksum.
 */
#include "game/zorv_gamever.h"

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_argv.h"
#include "resources/w_wad.h"
#include "resources/w_wadreader.h"

// FindEdition lowers only the checksum it is given, so a capital letter in the first column would
// keep that row from matching.
const gameedition_t gameeditions[NUMGAMEEDITIONS] = {
    {"c0314f5a", "ZORV_SK", 1, "Zorv v1.0 Shareware (CHINESE)"},
    {"ec408aef", "ZORV_RK", 1, "Zorv v1.0 Registered (CHINESE)"},
    {"dc2ec8ad", "ZORV_RKB", 1, "Zorv v1.0 Registered (CHINESE) (BIG)"},
    {"e1438da7", "ZORV_SKW", 1, "Zorv v1.0 Shareware (CHINESE) (WAD)"},
    {"486fa896", "ZORV_RKW", 1, "Zorv v1.0 Registered (CHINESE) (WAD)"},
    {"8075888a", "ZORV_REW", 0, "Zorv v1.0 Registered (ENGLISH) (WAD)"},
};

std::string zorvgamename = "ZORV";
int32_t zorvgameversion = NUMGAMEEDITIONS;
uint8_t zorvlanguage = 0;
int32_t episodemaps[3] = {0, 0, 0};

namespace {

int32_t FindEdition(const std::string& checksum) {
  const std::string low = LowerCaseText(checksum);
  for (int32_t i = 0; i < NUMGAMEEDITIONS; i++)
    if (low == gameeditions[i].checksum) return i;
  return NUMGAMEEDITIONS;
}

// A name that comes from a file becomes a folder name of letters, digits,
// '_' and '-' only; anything else is replaced by '_'.
std::string SafeFolderName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) c = '_';
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsMapName(std::string name) {
  name = UpperCaseText(name);
  if (name.size() == 4) return name[0] == 'E' && IsDigit(name[1]) && name[2] == 'M' && IsDigit(name[3]);
  if (name.size() == 5) return name.compare(0, 3, "MAP") == 0 && IsDigit(name[3]) && IsDigit(name[4]);
  return false;
}

}  // namespace

int32_t ZORV_IdentifyGameVersion(const std::string& checksum) {
  const int32_t row = FindEdition(checksum);
  if (row < NUMGAMEEDITIONS) {
    zorvgamename = gameeditions[row].shortname;
    zorvlanguage = gameeditions[row].language;
  } else {
    // An unknown checksum still gets a save folder of its own, while zorvlanguage keeps its
    // previous value.
    zorvgamename = SafeFolderName("ZORV_" + checksum);
  }
  zorvgameversion = row;
  return row;
}

void ZORV_IdentifyGameMode(const std::string& checksum) {
  const int32_t row = FindEdition(checksum);
  // Without a match nothing changes here, and even a match leaves zorvgameversion alone.
  if (row == NUMGAMEEDITIONS) return;
  zorvgamename = gameeditions[row].shortname;
  zorvlanguage = gameeditions[row].language;
}

std::string ZORV_GetGameDescription(const std::string& checksum) {
  const int32_t row = ZORV_IdentifyGameVersion(checksum);
  return row < NUMGAMEEDITIONS ? gameeditions[row].description : "Game mode indeterminate";
}

std::string ZORV_GetSaveGameDirectory() {
  const std::string dir = "DATA\\SAVES\\" + zorvgamename + "\\";
  // The folder is created under its writable name, but the caller gets the plain relative name
  // back.
  EnsureDirectory(M_WritableFileName(dir));
  return dir;
}

void ZORV_CheckEpisodeMaps() {
  for (int e = 1; e <= 3; e++) {
    // Counting ends at the first gap: with E1M1, E1M2 and E1M4 present the count is 2.
    int32_t n = 0;
    while (n < 9 && W_CheckNumForName("E" + std::to_string(e) + "M" + std::to_string(n + 1), 0) >= 0) n++;
    episodemaps[e - 1] = n;
  }
}

bool ZORV_ScanAddonMaps(const std::string& filename) {
  const std::string crc = W_WadDirectoryCRC32(filename);
  TWadReader wad;
  wad.OpenWadFile(filename);
  bool maps = false;
  for (int32_t i = 0; i < wad.NumEntries() && !maps; i++) maps = IsMapName(wad.EntryName(i));
  if (!maps) return false;
  std::string base = GetFileName(filename);
  // Cuts at the first dot, so "my.maps.wad" gives "my"; the appended checksum keeps files with
  // equal beginnings apart.
  const size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  zorvgamename = SafeFolderName(base + "_" + crc);
  return true;
}

void ZORV_ResetGameVersion() {
  zorvgamename = "ZORV";
  zorvgameversion = NUMGAMEEDITIONS;
  zorvlanguage = 0;
}
