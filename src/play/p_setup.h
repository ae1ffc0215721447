// Level set-up: a map of the lump directory becomes the level records, is
// checked index by index, linked and started. Also play's start-up and
// shut-down steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "play/p_level.h"

class TGWAFile;

// The map lump name of an episode and map: "E%dM%d".
std::string P_GetMapName(int32_t episode, int32_t map);

// Loads and starts a level. A map that cannot be loaded is refused through
// the fatal-error path with one message that names the map, the lump, the
// entry and the value.
void P_SetupLevel(int32_t episode, int32_t map);

// Start-up: switch list, animations, sprite definitions, music information,
// then the console commands "suicide" and "doadjustmissingtextures".
void P_Init();
// Level data goes with the zone; nothing of the set-up is left to free.
void P_ShutDown();

// False for editor number 32000 and the slope control things.
bool P_CanSpawnMapThing(int32_t hektednum);

// The two 16-bit readers of the map loaders: 0xFFFF is -1 for an index
// (side numbers of lines); every value is unsigned for the others.
inline int32_t P_MapShortIndex(uint16_t v) { return v == 0xFFFF ? -1 : int32_t(v); }
inline int32_t P_MapShortUnsigned(uint16_t v) { return int32_t(v); }

// The loaders, each given the lump number of its map lump. They expect the
// map name of the level being loaded in levelmapname (for messages).
extern std::string levelmapname;
void P_LoadVertexes(int32_t lump);
void P_LoadSectors(int32_t lump);
void P_LoadSideDefs(int32_t lump);
void P_LoadLineDefs(int32_t lump);
void P_LoadBlockMap(int32_t lump);
void P_LoadSubsectors(int32_t lump);
void P_LoadNodes(int32_t lump);
void P_LoadSegs(int32_t lump);
// The OpenGL renderer's seg length: sqrt(dx² + dy²) of the vertex differences
// in map units, in single precision. Every seg loader sets it (0 for a
// miniseg) with the seg's index.
float P_GLSegLength(const seg_t& seg);
// The checks made once every lump is in: subsectors against the segs, the
// node tree from its root.
void P_CheckLevelIndexes();
void P_GroupLines();
void P_SnapSegVerticesToLines();
void P_LoadThings(int32_t lump);
// Hides the earlier of every two barrels that stand at exactly the same
// point (the "hidedoublicatedbarrels" setting).
void P_HideDuplicatedBarrels();
// Builds the block map from the lines, replacing whatever was loaded.
void P_CreateBlockMap();
// Loads the ten map lumps that follow the marker and links them; the part
// of P_SetupLevel between freeing the old level and spawning the things.
// With a GL node file its vertices, subsectors, nodes and segs are used in
// place of the map's own.
void P_LoadLevelLumps(int32_t markerlump, const TGWAFile* gwa = nullptr);

// The steps of the set-up that belong to the game flow, sound and scripts,
// which sit above play: their modules register them at start-up. An empty
// entry does nothing (or answers false).
struct levelsetuphooks_t {
  // A demo records or plays: the random-monster seed is 0 rather than drawn,
  // so that recording and playback spawn the same monsters.
  bool (*demoactive)() = nullptr;
  // A demo plays, or records past its header: keep the walk step the
  // header holds.
  bool (*keepwalkstep)() = nullptr;
  // A demo of the classic format plays (the stair builder's step order).
  bool (*classicdemoplayback)() = nullptr;
  // Level statistics: frag maximum 0, par time 180; console player's viewz 1.
  void (*resetlevelstats)() = nullptr;
  // Stops every channel and starts the level's music.
  void (*startlevelsound)() = nullptr;
  // Loads the map's script and links its events.
  void (*linkscriptevents)(const std::string& mapname) = nullptr;
  // Corpse-queue counter and deathmatch start count to 0.
  void (*resetspawnqueues)() = nullptr;
  // In a deathmatch game, every player in the game to a deathmatch start.
  void (*deathmatchspawnplayers)() = nullptr;
  // The game's precache flag is set or packs came from the command line.
  bool (*precachewanted)() = nullptr;
  void (*precachesounds)() = nullptr;
  // The OpenGL program's steps. Before the previous level's memory goes:
  // the renderer frees its level textures.
  void (*freeleveltextures)() = nullptr;
  // The map's GL nodes in the lump directory, checked, or none (see
  // ND_DirectoryGLNodes); when set, the set-up takes them before the GL node
  // file and says when it falls back to the map's own nodes.
  std::unique_ptr<TGWAFile> (*directoryglnodes)(int32_t maplump) = nullptr;
  // Once the level is loaded and precached: prepares it for the renderer.
  void (*preprocesslevel)() = nullptr;
};
extern levelsetuphooks_t levelsetuphooks;
