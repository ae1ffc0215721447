// The sample maps. Each is drawn on a grid of 32-unit cells: a character
// names the sector of a cell ('#' is solid rock), and the lines are the
// borders between cells of different sectors, joined into the longest
// straight runs. The roles of the sectors (door, key-card door, lift,
// teleporter pad, stair step) give the lines between them their specials,
// textures and directions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zs_content.h"

enum zsrole_t : int32_t { ZS_ROOM, ZS_DOOR, ZS_KEYDOOR, ZS_LIFT, ZS_TELEPAD, ZS_STEP };

struct zssector_t {
  char key = '#';
  int32_t floor = 0, ceiling = 128;
  std::string floorpic = "ZFLOOR1", ceilingpic = "ZCEIL1";
  int32_t light = 160, special = 0, tag = 0;
  std::string wall = "ZBRICK1";  // its one-sided walls
  std::string riser;             // the lower faces toward it (default: the viewer's wall)
  std::string face;              // the upper faces toward it (default: the viewer's wall)
  zsrole_t role = ZS_ROOM;
  int32_t order = 0;   // stair steps: their place in the run
  int32_t target = 0;  // teleporter pads: the tag of the destination sector
};

struct zsthing_t {
  int32_t col = 0, row = 0;  // the cell (a thing stands in its middle)
  int32_t type = 0, angle = 0, options = 7;
};

// A wall picked by its two grid corners (column, row of the grid's lines):
// it gets a special, a tag, line flags and a middle texture on its front,
// and may name the sector its front must face (a special that acts on its
// front sector).
struct zswall_t {
  int32_t col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  int32_t special = 0, tag = 0;
  std::string texture;
  int32_t flags = 0;  // line flags added to those the borders give
  char front = 0;     // the sector that must be in front (0: as the borders give)
};

struct zsmapdef_t {
  std::string name;
  std::vector<std::string> rows;  // the first row is the north edge
  std::vector<zssector_t> sectors;
  std::vector<zsthing_t> things;
  std::vector<zswall_t> walls;
};

constexpr int32_t ZS_CELL = 32;

// The binary lumps of a map without nodes (THINGS, LINEDEFS, SIDEDEFS,
// VERTEXES, SECTORS). An error text names the map and what is wrong.
struct zsmaplumps_t {
  std::vector<uint8_t> things, linedefs, sidedefs, vertexes, sectors;
};
bool ZS_BuildMapLumps(const zsmapdef_t& map, zsmaplumps_t& lumps, std::string& error);

// E1M1 .. E1M3.
std::vector<zsmapdef_t> ZS_SampleMaps();

// A reject table that hides nothing, and a block map of 128-unit blocks,
// for a map whose node builder left them out.
std::vector<uint8_t> ZS_EmptyReject(int32_t sectors);
std::vector<uint8_t> ZS_BuildBlockmap(const std::vector<uint8_t>& vertexes, const std::vector<uint8_t>& linedefs);
