/*
 * Builds binary maps as arrays of records that refer to each other by index, then writes the
 * arrays out as lumps and supplies the graphics they name. Vertices and sectors come first, then
 * lines with their sides, then segs, subsectors and nodes, because each step needs indexes
 * returned by an earlier one. The root of a node tree is the last node in the array. The
 * ready-made layouts follow this order through the same builder methods, and AddMapWithResources
 * puts the result into a WAD together with its flats and textures.
 */
#include "support/maps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace testsupport {

// Returns the new record's index, as the other adding methods do. Equal points aren't merged, so
// lines share a corner only by reusing its index.
int MapBuilder::vertex(int16_t x, int16_t y) {
  vertexes.push_back({x, y});
  return int(vertexes.size()) - 1;
}

int MapBuilder::sector(const MapSector& s) {
  sectors.push_back(s);
  return int(sectors.size()) - 1;
}

int MapBuilder::side(uint16_t sec, const std::string& middle) {
  MapSide s;
  s.sector = sec;
  s.middle = middle;
  sides.push_back(s);
  return int(sides.size()) - 1;
}

// Adds its own side on every call, so two walls never share one. The back index keeps its default
// 0xFFFF, which marks a missing side.
int MapBuilder::wall(int v1, int v2, int sec, const std::string& middle) {
  MapLine l;
  l.v1 = uint16_t(v1);
  l.v2 = uint16_t(v2);
  l.flags = MAPLINE_BLOCKING;
  l.front = uint16_t(side(uint16_t(sec), middle));
  lines.push_back(l);
  return int(lines.size()) - 1;
}

int MapBuilder::portal(int v1, int v2, int front, int back) {
  MapLine l;
  l.v1 = uint16_t(v1);
  l.v2 = uint16_t(v2);
  l.flags = MAPLINE_TWOSIDED;
  l.front = uint16_t(side(uint16_t(front)));
  l.back = uint16_t(side(uint16_t(back)));
  lines.push_back(l);
  return int(lines.size()) - 1;
}

// Scales the direction to a full turn of 2^32 and keeps the top 16 bits. North (0, 1) gives
// 0x4000, or 16384; west (-1, 0) gives 0x8000, which reads as -32768 in the signed field. The mask
// folds a value rounded up to 2^32 back to 0.
int16_t MapSegAngle(int dx, int dy) {
  double a = std::atan2(double(dy), double(dx));
  if (a < 0) a += 2 * M_PI;
  const uint32_t bam = uint32_t(std::llround(a / (2 * M_PI) * 4294967296.0) & 0xFFFFFFFFll);
  return int16_t(uint16_t(bam >> 16));
}

// The back seg runs against the line, from v2 to v1, so that its own side is on its right too. It
// spans the whole line, so the offset stays 0. An unknown line or vertex index throws through
// at().
int MapBuilder::seg(int line, int sd) {
  const MapLine& l = lines.at(size_t(line));
  MapSeg s;
  s.v1 = sd == 0 ? l.v1 : l.v2;
  s.v2 = sd == 0 ? l.v2 : l.v1;
  const MapVertex& a = vertexes.at(s.v1);
  const MapVertex& b = vertexes.at(s.v2);
  s.angle = MapSegAngle(b.x - a.x, b.y - a.y);
  s.line = uint16_t(line);
  s.side = uint16_t(sd);
  segs.push_back(s);
  return int(segs.size()) - 1;
}

int MapBuilder::subsector(int firstseg, int count) {
  subsectors.push_back({uint16_t(count), uint16_t(firstseg)});
  return int(subsectors.size()) - 1;
}

int MapBuilder::thing(int16_t x, int16_t y, uint16_t type, int16_t angle, uint16_t options) {
  // The record order puts angle before type, unlike the parameters.
  things.push_back({x, y, angle, type, options});
  return int(things.size()) - 1;
}

Bytes MapBuilder::thingsLump() const {
  Bytes b;
  for (const MapThing& t : things) b.i16(t.x).i16(t.y).i16(t.angle).u16(t.type).u16(t.options);
  return b;
}

Bytes MapBuilder::linedefsLump() const {
  Bytes b;
  for (const MapLine& l : lines) b.u16(l.v1).u16(l.v2).i16(l.flags).i16(l.special).i16(l.tag).u16(l.front).u16(l.back);
  return b;
}

Bytes MapBuilder::sidedefsLump() const {
  Bytes b;
  for (const MapSide& s : sides)
    b.i16(s.xoffset).i16(s.yoffset).fixed(s.top, 8).fixed(s.bottom, 8).fixed(s.middle, 8).u16(s.sector);
  return b;
}

Bytes MapBuilder::vertexesLump() const {
  Bytes b;
  for (const MapVertex& v : vertexes) b.i16(v.x).i16(v.y);
  return b;
}

Bytes MapBuilder::segsLump() const {
  Bytes b;
  for (const MapSeg& s : segs) b.u16(s.v1).u16(s.v2).i16(s.angle).u16(s.line).u16(s.side).i16(s.offset);
  return b;
}

Bytes MapBuilder::ssectorsLump() const {
  Bytes b;
  for (const MapSubsector& s : subsectors) b.u16(s.count).u16(s.first);
  return b;
}

Bytes MapBuilder::nodesLump() const {
  Bytes b;
  for (const MapNode& n : nodes) {
    b.i16(n.x).i16(n.y).i16(n.dx).i16(n.dy);
    for (int16_t v : n.rightbox) b.i16(v);
    // The right box and right child come before the left ones; swapping them would exchange the
    // halves of the map.
    for (int16_t v : n.leftbox) b.i16(v);
    b.u16(n.right).u16(n.left);
  }
  return b;
}

Bytes MapBuilder::sectorsLump() const {
  Bytes b;
  for (const MapSector& s : sectors)
    b.i16(s.floor).i16(s.ceiling).fixed(s.floorpic, 8).fixed(s.ceilingpic, 8).i16(s.light).i16(s.special).i16(s.tag);
  return b;
}

Bytes MapBuilder::rejectLump() const {
  if (!defaultreject) return reject;
  Bytes b;
  const size_t n = sectors.size();
  // One bit for each pair of sectors, rounded up to whole bytes: 3 sectors need 9 bits, so 2
  // bytes.
  b.fill((n * n + 7) / 8);
  return b;
}

LumpList MapBuilder::lumps(const std::string& mapname) const {
  return {{mapname, ""},
          {"THINGS", thingsLump().text()},
          {"LINEDEFS", linedefsLump().text()},
          {"SIDEDEFS", sidedefsLump().text()},
          {"VERTEXES", vertexesLump().text()},
          {"SEGS", segsLump().text()},
          {"SSECTORS", ssectorsLump().text()},
          {"NODES", nodesLump().text()},
          {"SECTORS", sectorsLump().text()},
          {"REJECT", rejectLump().text()},
          {"BLOCKMAP", blockmap.text()}};
}

void MapBuilder::addTo(WadBuilder& wad, const std::string& mapname) const {
  for (const auto& [name, data] : lumps(mapname)) {
    // The marker is recognised by its name alone, so mapname must differ from the ten lump names.
    if (name == mapname)
      wad.marker(name);
    else
      wad.lump(name, data);
  }
}

std::vector<std::string> MapBuilder::flatNames() const {
  // The set drops duplicates and sorts, so the result doesn't depend on the order of the sectors.
  std::set<std::string> names;
  for (const MapSector& s : sectors) names.insert({s.floorpic, s.ceilingpic});
  return {names.begin(), names.end()};
}

std::vector<std::string> MapBuilder::textureNames() const {
  std::set<std::string> names;
  // Names beginning with '-' are left out, since "-" stands for no texture.
  for (const MapSide& s : sides)
    for (const std::string& t : {s.top, s.bottom, s.middle})
      if (!t.empty() && t[0] != '-') names.insert(t);
  return {names.begin(), names.end()};
}

MapBuilder ConvexRoom(int16_t size, const MapSector& s) {
  MapBuilder m;
  const int sec = m.sector(s);
  // Clockwise, so that the inside is on the right of every line.
  const int a = m.vertex(0, 0), b = m.vertex(0, size), c = m.vertex(size, size), d = m.vertex(size, 0);
  const int first = int(m.segs.size());
  // Each wall is followed at once by its seg, so the four segs are consecutive, as the subsector
  // requires.
  for (auto [v1, v2] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}}) m.seg(m.wall(v1, v2, sec), 0);
  m.subsector(first, 4);
  return m;
}

MapBuilder TwoRooms(const MapSector& left, const MapSector& right) {
  // Left room x 0..256, right room x 256..512, both y 0..256; the shared
  // line runs down x = 256 with the left room in front.
  MapBuilder m;
  const int l = m.sector(left), r = m.sector(right);
  const int v0 = m.vertex(0, 0), v1 = m.vertex(0, 256), v2 = m.vertex(256, 256), v3 = m.vertex(256, 0);
  const int v4 = m.vertex(512, 256), v5 = m.vertex(512, 0);
  const int w0 = m.wall(v0, v1, l), w1 = m.wall(v1, v2, l), shared = m.portal(v2, v3, l, r), w2 = m.wall(v3, v0, l);
  const int w3 = m.wall(v2, v4, r), w4 = m.wall(v4, v5, r), w5 = m.wall(v5, v3, r);
  // A subsector is a run of consecutive segs, so all of the left room's segs are added before the
  // right room's. The shared line yields two: seg 2 on its front and seg 4 on its back.
  for (int line : {w0, w1, shared, w2}) m.seg(line, 0);
  m.subsector(0, 4);
  m.seg(shared, 1);
  for (int line : {w3, w4, w5}) m.seg(line, 0);
  m.subsector(4, 4);
  // The partition runs up x = 256: the right room is on its right.
  MapNode n;
  n.x = 256;
  n.y = 0;
  n.dx = 0;
  n.dy = 256;
  // Top, bottom, left, right: the right room spans y 0 to 256 and x 256 to 512.
  const int16_t rb[4] = {256, 0, 256, 512}, lb[4] = {256, 0, 0, 256};
  std::copy(rb, rb + 4, n.rightbox);
  std::copy(lb, lb + 4, n.leftbox);
  n.right = MAPCHILD_SUBSECTOR | 1;
  n.left = MAPCHILD_SUBSECTOR | 0;
  m.nodes.push_back(n);
  return m;
}

CellMap::CellMap(int c, int r, int16_t size, const std::vector<MapSector>& secs,
                 const std::function<int(int, int)>& sectorof, int16_t ox, int16_t oy)
    : cols(c), rows(r), cellsize(size), x0(ox), y0(oy) {
  // Sectors are added in the given order to an empty map, so the numbers sectorof returns are
  // valid sector indexes unchanged.
  for (const MapSector& s : secs) sector(s);
  // Each row of corners has cols + 1 vertices. With 2 columns, corner (1, 1) is vertex 1 * 3 + 1 =
  // 4. The vertex loop below must add them in this same order.
  auto V = [&](int i, int j) { return j * (cols + 1) + i; };
  for (int j = 0; j <= rows; j++)
    for (int i = 0; i <= cols; i++) vertex(int16_t(x0 + i * cellsize), int16_t(y0 + j * cellsize));
  // Horizontal lines (i, j) -> (i + 1, j): the cell below in front; the
  // bottom border runs the other way so that its cell is in front.
  hlines.assign(size_t(cols * (rows + 1)), -1);
  vlines.assign(size_t((cols + 1) * rows), -1);
  for (int j = 0; j <= rows; j++)
    for (int i = 0; i < cols; i++) {
      int line;
      // Border lines need their only cell on the right-hand side, so the bottom one runs west and
      // the top one east.
      if (j == 0)
        line = wall(V(i + 1, 0), V(i, 0), sectorof(i, 0));
      else if (j == rows)
        line = wall(V(i, j), V(i + 1, j), sectorof(i, j - 1));
      else
        line = portal(V(i, j), V(i + 1, j), sectorof(i, j - 1), sectorof(i, j));
      hlines[size_t(j * cols + i)] = line;
    }
  // Vertical lines (i, j) -> (i, j + 1): the cell to the right in front.
  for (int j = 0; j < rows; j++)
    for (int i = 0; i <= cols; i++) {
      int line;
      if (i == 0)
        line = wall(V(0, j), V(0, j + 1), sectorof(0, j));
      else if (i == cols)
        line = wall(V(i, j + 1), V(i, j), sectorof(i - 1, j));
      else
        line = portal(V(i, j), V(i, j + 1), sectorof(i, j), sectorof(i - 1, j));
      vlines[size_t(j * (cols + 1) + i)] = line;
    }
  cellss.assign(size_t(cols * rows), -1);
  for (int j = 0; j < rows; j++)
    for (int i = 0; i < cols; i++) {
      const int first = int(segs.size());
      // The side is 0 where the cell lies in front of the line and 1 where it lies behind. In a
      // grid of 2 x 1, the right line of cell 0 has cell 1 in front, so cell 0 uses side 1; the
      // right line of cell 1 is the border, so side 0.
      seg(hlines[size_t(j * cols + i)], j == 0 ? 0 : 1);                 // below
      seg(vlines[size_t(j * (cols + 1) + i + 1)], i + 1 == cols ? 0 : 1);  // right
      seg(hlines[size_t((j + 1) * cols + i)], 0);                         // above
      seg(vlines[size_t(j * (cols + 1) + i)], 0);                         // left
      cellss[size_t(j * cols + i)] = subsector(first, 4);
    }
  // A single cell gets no node: its one subsector is the whole map.
  if (cols * rows > 1) buildNodes(0, 0, cols, rows);
}

// In a corridor of 3 cells, joinLine(0, 0, true) reads vlines[1], the line between cells 0 and 1.
// A vertical line has the next cell in front, a horizontal one the cell (col, row) itself. In the
// last column or row the result is the one-sided border line.
int CellMap::joinLine(int col, int row, bool vertical) const {
  return vertical ? vlines.at(size_t(row * (cols + 1) + col + 1)) : hlines.at(size_t((row + 1) * cols + col));
}

// Covers the cells from (c0, r0) up to but not including (c1, r1) and returns a child reference: a
// flagged subsector number for a single cell, otherwise a node index. The longer extent is halved,
// so neither half is ever empty; 3 columns split into 1 and 2. Children are stored before their
// parent, which leaves the root last.
int CellMap::buildNodes(int c0, int r0, int c1, int r1) {
  if (c1 - c0 == 1 && r1 - r0 == 1) return MAPCHILD_SUBSECTOR | cellSubsector(c0, r0);
  // Takes cell coordinates as left, bottom, right, top and stores map units in the record's order
  // of top, bottom, left, right.
  auto box = [&](int16_t* b, int a0, int b0, int a1, int b1) {
    b[0] = int16_t(y0 + b1 * cellsize);
    b[1] = int16_t(y0 + b0 * cellsize);
    b[2] = int16_t(x0 + a0 * cellsize);
    b[3] = int16_t(x0 + a1 * cellsize);
  };
  MapNode n;
  int right, left;
  if (c1 - c0 >= r1 - r0) {
    // Up the column border: the cells to the right are on its right.
    const int cm = (c0 + c1) / 2;
    n.x = int16_t(x0 + cm * cellsize);
    n.y = int16_t(y0 + r0 * cellsize);
    n.dx = 0;
    n.dy = int16_t((r1 - r0) * cellsize);
    right = buildNodes(cm, r0, c1, r1);
    left = buildNodes(c0, r0, cm, r1);
    box(n.rightbox, cm, r0, c1, r1);
    box(n.leftbox, c0, r0, cm, r1);
  } else {
    // Along the row border to the right: the cells below are on its right.
    const int rm = (r0 + r1) / 2;
    n.x = int16_t(x0 + c0 * cellsize);
    n.y = int16_t(y0 + rm * cellsize);
    n.dx = int16_t((c1 - c0) * cellsize);
    n.dy = 0;
    right = buildNodes(c0, r0, c1, rm);
    left = buildNodes(c0, rm, c1, r1);
    box(n.rightbox, c0, r0, c1, rm);
    box(n.leftbox, c0, rm, c1, r1);
  }
  n.right = uint16_t(right);
  n.left = uint16_t(left);
  nodes.push_back(n);
  return int(nodes.size()) - 1;
}

CellMap LargeGrid(int n, int16_t cellsize, const MapSector& s) {
  // Every cell maps to sector 0, yet each remains a subsector of its own with two-sided lines
  // between neighbours.
  return CellMap(n, n, cellsize, {s}, [](int, int) { return 0; });
}

CellMap Corridor(const std::vector<MapSector>& sections, int16_t length) {
  return CellMap(int(sections.size()), 1, length, sections, [](int c, int) { return c; });
}

void AddMapResources(WadBuilder& wad, const std::vector<std::string>& flats, const std::vector<std::string>& textures) {
  wad.marker("F_START");
  for (const std::string& f : flats) {
    Bytes b;
    // The fill value is the length of the name: "FLOOR0" is filled with 6 and "CEIL0" with 5.
    b.fill(4096, uint8_t(f.size()));
    wad.lump(f, b);
  }
  wad.marker("F_END");
  Bytes pnames;
  pnames.i32(1).fixed("WALLPAT", 8);
  wad.lump("PNAMES", pnames);
  // An 8x8 patch: header, column offsets, one post per column.
  Bytes patch;
  patch.i16(8).i16(8).i16(0).i16(0);
  // The data starts after 8 header bytes and 8 offsets of 4 bytes. A column takes 13 bytes: 3
  // before the pixels, 8 pixels, 1 after them and the 0xFF end mark. Column 1 therefore starts at
  // 53.
  for (int c = 0; c < 8; c++) patch.i32(8 + 32 + c * 13);
  for (int c = 0; c < 8; c++) {
    patch.u8(0).u8(8).u8(0);
    patch.fill(8, uint8_t(c));
    patch.u8(0).u8(0xFF);
  }
  wad.marker("P_START");
  wad.lump("WALLPAT", patch);
  wad.marker("P_END");
  std::vector<std::string> names{"-DUMMY-"};
  names.insert(names.end(), textures.begin(), textures.end());
  Bytes tex;
  tex.i32(int32_t(names.size()));
  // 22 bytes of texture header plus 10 for its one patch reference. Changing either write in the
  // loop below means changing this sum, or the offsets go wrong.
  const int32_t entry = 22 + 10;
  // Offsets count from the start of the lump, past the count and the offset table. With 2 names
  // the entries start at 12 and 44.
  for (size_t i = 0; i < names.size(); i++) tex.i32(int32_t(4 + 4 * names.size() + i * entry));
  for (const std::string& n : names) {
    tex.fixed(n, 8).i32(0).i16(64).i16(64).i32(0).i16(1);
    // The third value is the patch's index in PNAMES, where WALLPAT is number 0.
    tex.i16(0).i16(0).i16(0).i16(1).i16(0);
  }
  wad.lump("TEXTURE1", tex);
}

void AddMapWithResources(WadBuilder& wad, const MapBuilder& map, const std::string& mapname) {
  AddMapResources(wad, map.flatNames(), map.textureNames());
  map.addTo(wad, mapname);
}

void FlipLine(MapBuilder& map, int l) {
  // Swapping the ends as well as the sides leaves each side facing the same area. Segs keep their
  // direction and only change side number, so they still refer to the same side record.
  MapLine& line = map.lines[size_t(l)];
  std::swap(line.v1, line.v2);
  std::swap(line.front, line.back);
  for (MapSeg& seg : map.segs)
    if (seg.line == l) seg.side = uint16_t(seg.side ^ 1);
}

MapBuilder SideBySide(const MapBuilder& west, const MapBuilder& east) {
  MapBuilder m = west;
  // Taken before anything is appended: these counts are what every index from the east map must be
  // shifted by.
  const uint16_t vbase = uint16_t(m.vertexes.size()), sbase = uint16_t(m.sectors.size());
  const uint16_t sdbase = uint16_t(m.sides.size()), lbase = uint16_t(m.lines.size());
  const uint16_t segbase = uint16_t(m.segs.size()), ssbase = uint16_t(m.subsectors.size());
  const uint16_t nbase = uint16_t(m.nodes.size());
  // A map's root is its last node, or its only subsector when it has no nodes. Joining two
  // ConvexRooms gives 0x8001 on the right and 0x8000 on the left.
  auto root = [](const MapBuilder& b, uint16_t subsectors, uint16_t nodes) {
    return b.nodes.empty() ? uint16_t(MAPCHILD_SUBSECTOR | subsectors) : uint16_t(nodes + b.nodes.size() - 1);
  };
  auto box = [](const MapBuilder& b, int16_t* out) {
    // The bounds start inside out, so the first vertex replaces all four.
    out[0] = out[3] = INT16_MIN;
    out[1] = out[2] = INT16_MAX;
    for (const MapVertex& v : b.vertexes) {
      out[0] = std::max(out[0], v.y), out[1] = std::min(out[1], v.y);
      out[2] = std::min(out[2], v.x), out[3] = std::max(out[3], v.x);
    }
  };
  for (const MapVertex& v : east.vertexes) m.vertexes.push_back(v);
  for (const MapSector& s : east.sectors) m.sectors.push_back(s);
  for (MapSide s : east.sides) {
    s.sector = uint16_t(s.sector + sbase);
    m.sides.push_back(s);
  }
  for (MapLine l : east.lines) {
    l.v1 = uint16_t(l.v1 + vbase), l.v2 = uint16_t(l.v2 + vbase);
    l.front = uint16_t(l.front + sdbase);
    // 0xFFFF means no back side and must not be shifted, or a one-sided line would gain one.
    if (l.back != 0xFFFF) l.back = uint16_t(l.back + sdbase);
    m.lines.push_back(l);
  }
  for (MapSeg s : east.segs) {
    s.v1 = uint16_t(s.v1 + vbase), s.v2 = uint16_t(s.v2 + vbase), s.line = uint16_t(s.line + lbase);
    m.segs.push_back(s);
  }
  for (MapSubsector s : east.subsectors) {
    s.first = uint16_t(s.first + segbase);
    m.subsectors.push_back(s);
  }
  // The subsector flag is taken off before shifting and put back after: with 4 subsectors in the
  // west, 0x8001 becomes 0x8005. Plain node numbers move by nbase.
  auto child = [&](uint16_t c) {
    return (c & MAPCHILD_SUBSECTOR) ? uint16_t(MAPCHILD_SUBSECTOR | ((c & ~MAPCHILD_SUBSECTOR) + ssbase))
                                    : uint16_t(c + nbase);
  };
  for (MapNode n : east.nodes) {
    n.right = child(n.right), n.left = child(n.left);
    m.nodes.push_back(n);
  }
  for (const MapThing& t : east.things) m.things.push_back(t);
  // The partition runs north along the east map's west edge: the east map
  // on its right.
  MapNode top;
  box(east, top.rightbox);
  box(west, top.leftbox);
  // Index 2 is the left edge of the east box and index 1 a bottom edge. The partition is an
  // endless line, so dy = 1 only has to give its direction.
  top.x = top.rightbox[2];
  top.y = std::min(top.rightbox[1], top.leftbox[1]);
  top.dx = 0;
  top.dy = 1;
  top.right = root(east, ssbase, nbase);
  top.left = root(west, 0, 0);
  // The joining node must go in last to be the root, which also lets the result be passed to
  // SideBySide again.
  m.nodes.push_back(top);
  return m;
}

}  // namespace testsupport
