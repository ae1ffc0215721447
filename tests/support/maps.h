// Fixture builder for binary maps: the ten map lumps made by hand, record by
// record, in the byte layout the loader reads. A map is built from vertices,
// sectors, sides, lines, segs, subsectors and nodes, or from one of the
// ready-made layouts below; lumps() gives the marker and the ten lumps in
// their fixed order, for a WadBuilder (or for damaging by hand).
//
// Ready-made layouts:
//   ConvexRoom  one square sector, one subsector, no nodes;
//   TwoRooms    two square sectors side by side joined by a two-sided line,
//               two subsectors and one node written by hand;
//   CellMap     a grid of square cells, each its own subsector, with one
//               sector per cell or any grouping of cells into sectors, and
//               a node tree that halves the grid; LargeGrid is one of these.
// Later builders of doors, lifts and stairs make a row of cells (Corridor),
// give each section its sector, and reach the lines between sections with
// CellMap::joinLine to set their specials and tags.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/packs.h"

namespace testsupport {

struct MapVertex {
  int16_t x = 0, y = 0;
};

struct MapSector {
  int16_t floor = 0, ceiling = 128;
  std::string floorpic = "FLOOR0", ceilingpic = "CEIL0";
  int16_t light = 160, special = 0, tag = 0;
};

struct MapSide {
  int16_t xoffset = 0, yoffset = 0;
  std::string top = "-", bottom = "-", middle = "-";
  uint16_t sector = 0;
};

struct MapLine {
  uint16_t v1 = 0, v2 = 0;
  int16_t flags = 0, special = 0, tag = 0;
  uint16_t front = 0xFFFF, back = 0xFFFF;
};

struct MapSeg {
  uint16_t v1 = 0, v2 = 0;
  int16_t angle = 0;
  uint16_t line = 0, side = 0;
  int16_t offset = 0;
};

struct MapSubsector {
  uint16_t count = 0, first = 0;
};

struct MapNode {
  int16_t x = 0, y = 0, dx = 0, dy = 0;
  int16_t rightbox[4] = {0, 0, 0, 0};  // top, bottom, left, right
  int16_t leftbox[4] = {0, 0, 0, 0};
  uint16_t right = 0, left = 0;        // bit 15: a subsector
};

struct MapThing {
  int16_t x = 0, y = 0, angle = 0;
  uint16_t type = 0, options = 7;
};

// The two-sided and impassable line flags of the map format.
constexpr int16_t MAPLINE_BLOCKING = 1;
constexpr int16_t MAPLINE_TWOSIDED = 4;
constexpr uint16_t MAPCHILD_SUBSECTOR = 0x8000;

class MapBuilder {
 public:
  std::vector<MapThing> things;
  std::vector<MapLine> lines;
  std::vector<MapSide> sides;
  std::vector<MapVertex> vertexes;
  std::vector<MapSeg> segs;
  std::vector<MapSubsector> subsectors;
  std::vector<MapNode> nodes;
  std::vector<MapSector> sectors;
  // REJECT as given; by default all clear, sector count squared bits.
  bool defaultreject = true;
  Bytes reject;
  // BLOCKMAP as given; empty by default, so that the engine builds one.
  Bytes blockmap;

  int vertex(int16_t x, int16_t y);
  int sector(const MapSector& s = {});
  int side(uint16_t sector, const std::string& middle = "-");
  // A one-sided line with a new side of the sector.
  int wall(int v1, int v2, int sector, const std::string& middle = "WALL0");
  // A two-sided line with new sides; front is on the right of v1 -> v2.
  int portal(int v1, int v2, int front, int back);
  // A seg along the whole line on its side (0 front: v1 -> v2; 1 back).
  int seg(int line, int side);
  // A subsector of consecutive segs just added.
  int subsector(int firstseg, int count);
  int thing(int16_t x, int16_t y, uint16_t type, int16_t angle = 0, uint16_t options = 7);

  // The lump bytes in the map format.
  Bytes thingsLump() const;
  Bytes linedefsLump() const;
  Bytes sidedefsLump() const;
  Bytes vertexesLump() const;
  Bytes segsLump() const;
  Bytes ssectorsLump() const;
  Bytes nodesLump() const;
  Bytes sectorsLump() const;
  Bytes rejectLump() const;
  // The marker and the ten lumps in their order.
  LumpList lumps(const std::string& mapname) const;
  void addTo(WadBuilder& wad, const std::string& mapname) const;
  // Flats and texture names used by the sectors and sides.
  std::vector<std::string> flatNames() const;
  std::vector<std::string> textureNames() const;
};

// The seg angle of a direction, as the map format stores it (the high 16
// bits of the binary angle).
int16_t MapSegAngle(int dx, int dy);

MapBuilder ConvexRoom(int16_t size = 256, const MapSector& s = {});
MapBuilder TwoRooms(const MapSector& left = {}, const MapSector& right = {});

class CellMap : public MapBuilder {
 public:
  // cols x rows cells of cellsize units from (x0, y0); sectorof(col, row)
  // gives each cell's sector index among the given sectors. Lines between
  // cells are two-sided (also between cells of one sector).
  CellMap(int cols, int rows, int16_t cellsize, const std::vector<MapSector>& secs,
          const std::function<int(int, int)>& sectorof, int16_t x0 = 0, int16_t y0 = 0);
  // The line between cell (col, row) and the next cell to the right
  // (vertical == true) or above.
  int joinLine(int col, int row, bool vertical) const;
  // The subsector of a cell.
  int cellSubsector(int col, int row) const { return cellss[size_t(row * cols + col)]; }
  int cols, rows;
  int16_t cellsize, x0, y0;

 private:
  int buildNodes(int c0, int r0, int c1, int r1);
  std::vector<int> hlines, vlines, cellss;
};

// n x n cells of one sector.
CellMap LargeGrid(int n, int16_t cellsize = 128, const MapSector& s = {});
// A row of sections along x, each its own sector (doors, lifts, stairs).
CellMap Corridor(const std::vector<MapSector>& sections, int16_t length = 128);

// F_START .. F_END with a 4096-byte flat for each name, a one-patch PNAMES
// and patch, and TEXTURE1 with a 64x64 texture for each name (the first
// entry a dummy, texture number 0 meaning "no texture").
void AddMapResources(WadBuilder& wad, const std::vector<std::string>& flats,
                     const std::vector<std::string>& textures);
// The resources the map uses, then the map.
void AddMapWithResources(WadBuilder& wad, const MapBuilder& map, const std::string& mapname = "E1M1");

// The line's sides exchanged: its other side faces the way it did.
void FlipLine(MapBuilder& map, int line);
// Two maps as one, the east one lying wholly east of the west one (more x),
// joined by a node along the east map's west edge; nothing connects them.
MapBuilder SideBySide(const MapBuilder& west, const MapBuilder& east);

}  // namespace testsupport
