// The map fix-up of the game-data translation: the game's maps express two
// sector effects and one line special in their own way. A sector of type
// 14 or 10 gets a small control sector outside the map whose first line
// carries special 293 or 294 tagged to it, and line special 136 becomes
// 137. The rewritten map has no nodes; they are built when it is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TWadReader;
class TWadWriter;

constexpr const char* ZORV_CONTROLSIDETEXTURE = "WALL3-22";

// The binary map lumps the fix-up reads and writes (little-endian bytes).
struct zorvmaplumps_t {
  std::vector<uint8_t> things;    // 10-byte records, copied unchanged
  std::vector<uint8_t> linedefs;  // 14-byte records
  std::vector<uint8_t> sidedefs;  // 30-byte records
  std::vector<uint8_t> vertexes;  // 4-byte records
  std::vector<uint8_t> sectors;   // 26-byte records
};

// Rewrites the lumps in place. True when something changed; false (and
// the lumps untouched) when nothing needed changing or, with a warning
// naming the map and the problem, when the lumps do not fit together.
// The control sectors' sides get the middle texture `sidetexture`.
bool ZORV_FixMapLumps(std::string_view mapname, zorvmaplumps_t& map,
                      std::string_view sidetexture = ZORV_CONTROLSIDETEXTURE);

// The middle texture of the control sectors' sides for a container: the
// game's WALL3-22 when the container's TEXTURE1 or TEXTURE2 defines it, or
// when it has no TEXTURE1 (its textures come from elsewhere); else the
// first texture of its TEXTURE1, so that loading the map never asks for a
// texture the data does not have. The sides lie outside the map and are
// never seen.
std::string ZORV_ControlSideTexture(TWadReader* reader);

// Looks the map up in the reader's container and, when the fix-up changed
// it, writes marker, THINGS, LINEDEFS, SIDEDEFS, VERTEXES, empty SEGS,
// SSECTORS and NODES, SECTORS, empty REJECT and BLOCKMAP into the writer
// (control sides with the middle texture `sidetexture`, the
// ZORV_ControlSideTexture of the reader, found once for all its maps). True
// when the map exists in the container.
bool ZORV_FixMap(std::string_view mapname, TWadReader* reader, TWadWriter* writer, std::string_view sidetexture);
