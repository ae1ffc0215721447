// Level info and music info: a node per map met during the game that
// remembers the map's current music (changed by music-changer things) for
// the rest of the game, so that saved games and the briefing screen bring
// it back; and the MUSINFO table of songs per map and id that the music
// changers choose from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct levelinfo_t {
  char mapname[8] = {};
  char musname[8] = {};   // the map's current music, empty for its own
  char secondname[8] = {};
  levelinfo_t* next = nullptr;
};

// The list of nodes, newest first; it lives for the whole game.
extern levelinfo_t* levelinfos;

// The node of the map name (upper-cased), made empty at the head of the
// list on first use.
levelinfo_t* P_GetLevelInfo(const std::string& mapname);
// The node of the current map.
levelinfo_t* P_CurrentLevelInfo();
// Starts, looping, the music the current map's node names; false (and
// nothing started) when the name is empty or no music has it.
bool P_LevelInfoChangeMusic();
// A new game: every node forgets its two names.
void P_ClearLevelInfoNames();
// Frees every node.
void P_FreeLevelInfos();

struct musinfo_t {
  std::string mapname;
  int32_t id = 0;
  int32_t musicnum = 0;
  std::string musicname;
};

constexpr int32_t MAXMUSINFO = 1024;
constexpr int32_t MAXMUSINFOID = 64;

extern std::vector<musinfo_t> musinfo;

// Start-up: the MUSINFO lump (the last one of the name).
void P_InitMusInfo();
// The MUSINFO text of a lump source.
void P_ParseMusInfo(const std::string& text);
void P_AddMusInfo(const std::string& mapname, int32_t id, const std::string& musicname);
// The music number of the first entry with the id and map name, -1 when none.
int32_t P_FindMusInfo(int32_t id, const std::string& mapname);

// The action of the music-changer things.
void A_MusicChanger(void* actor, void* extra);
// The first of them and its count after it: editor numbers 14100 .. 14164.
constexpr int32_t MUSICCHANGERCOUNTDOWN = 30;
