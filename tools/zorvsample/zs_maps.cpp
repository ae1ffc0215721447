/*
 * Turns letter grids into binary map lumps and supplies three sample maps. Plan fills a zsmapdef_t
 * with rows, sectors, walls and things, and the mirror functions transform that definition, so
 * ZS_BuildMapLumps derives the borders afresh from the mirrored grid. The builder checks the
 * letters, writes the used sectors, traces borders into merged edges, then emits vertexes,
 * linedefs and sidedefs together because their numbers refer to each other, and things last.
 * ZS_BuildBlockmap works from finished vertex and linedef bytes.
 */
#include "zs_maps.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Low byte first. The upper 16 bits are dropped, so -1 and 0xFFFF both become FF FF.
void Put16(std::vector<uint8_t>& v, int32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// A name takes exactly eight bytes: a longer one is cut, a shorter one padded with zeros.
void PutName(std::vector<uint8_t>& v, const std::string& name) {
  for (size_t i = 0; i < 8; i++) v.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

// Sign-extends, as coordinates need. For vertex numbers the caller casts back to uint16_t, so that
// 0x8000 reads as 32768.
int32_t Get16(const std::vector<uint8_t>& v, size_t at) { return int16_t(uint16_t(v[at] | v[at + 1] << 8)); }

// Sectors with these roles go behind their border lines, because the line's action is chosen from
// the role of the sector at its back.
bool Special(zsrole_t r) { return r == ZS_DOOR || r == ZS_KEYDOOR || r == ZS_LIFT || r == ZS_TELEPAD; }

// Going from the first corner to the second, the front sector lies on the right. Exchanging the
// sides therefore means exchanging the ends as well.
struct edge_t {
  int32_t x1, y1, x2, y2;  // corners in grid units
  char front, back;        // '#' for none
};

// legend points into map.sectors, so the definition must outlive the builder and stay unchanged
// meanwhile. Keys have to be unique, since a later sector with the same key replaces the earlier
// one in legend.
struct builder_t {
  const zsmapdef_t& map;
  int32_t width = 0, height = 0;
  std::map<char, const zssector_t*> legend;
  std::map<char, int32_t> sectornum;

  explicit builder_t(const zsmapdef_t& m) : map(m) {
    height = int32_t(m.rows.size());
    for (const std::string& r : m.rows) width = std::max(width, int32_t(r.size()));
    for (const zssector_t& s : m.sectors) legend[s.key] = &s;
  }

  // Cells outside the grid, or past the end of a short row, count as rock. The border loops rely
  // on this when they look one cell beyond the edges: the secret 'Z' in column 0 gets its west
  // wall that way.
  char Cell(int32_t c, int32_t r) const {
    if (r < 0 || r >= height || c < 0 || c >= int32_t(map.rows[size_t(r)].size())) return '#';
    return map.rows[size_t(r)][size_t(c)];
  }

  // Front and back of the border whose natural front is a and back b.
  bool Swap(char a, char b) const {
    // A line needs a sector in front, so rock goes to the back whatever the other cell is.
    if (a == '#') return true;
    if (b == '#') return false;
    const zssector_t& sa = *legend.at(a);
    const zssector_t& sb = *legend.at(b);
    if (Special(sa.role) && !Special(sb.role)) return true;
    // The lower step goes in front. The stair-building action finds the next step through a line
    // that has the current step in front and the next one behind, so the order 1, 2, 3, 4 must
    // show in the lines.
    if (sa.role == ZS_STEP && sb.role == ZS_STEP) return sa.order > sb.order;
    return false;
  }
};

}  // namespace

bool ZS_BuildMapLumps(const zsmapdef_t& map, zsmaplumps_t& lumps, std::string& error) {
  builder_t b(map);
  // The output is cleared first, and an error further down leaves it partly filled, so use it only
  // after a true result.
  lumps = zsmaplumps_t();
  for (int32_t r = 0; r < b.height; r++)
    for (int32_t c = 0; c < b.width; c++) {
      const char k = b.Cell(c, r);
      // This check is what lets the later legend.at calls find every letter of the grid.
      if (k != '#' && b.legend.count(k) == 0) {
        error = map.name + ": the grid cell (" + std::to_string(c) + ", " + std::to_string(r) + ") names sector '" +
                std::string(1, k) + "', which the map does not define";
        return false;
      }
    }
  // Sectors in the order of their definitions, those the grid uses.
  for (const zssector_t& s : map.sectors) {
    bool used = false;
    for (const std::string& row : map.rows) used = used || row.find(s.key) != std::string::npos;
    if (!used) continue;
    // The right side is evaluated first (C++17), so size() does not yet count the new key and the
    // first sector gets number 0. Definitions the grid does not use take no number.
    b.sectornum[s.key] = int32_t(b.sectornum.size());
    Put16(lumps.sectors, s.floor);
    Put16(lumps.sectors, s.ceiling);
    PutName(lumps.sectors, s.floorpic);
    PutName(lumps.sectors, s.ceilingpic);
    Put16(lumps.sectors, s.light);
    Put16(lumps.sectors, s.special);
    Put16(lumps.sectors, s.tag);
  }

  // Borders of one cell, joined into runs along each grid line.
  std::vector<edge_t> edges;
  // Comparing with just the last edge is enough, since the loops walk along one grid line at a
  // time. A run breaks where the letter on either side changes, so no other border meets it
  // halfway. In the plan the seven cells of A's north wall become one line from (2, 1) to (9, 1).
  auto add = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, char a, char bk) {
    if (a == bk) return;
    if (b.Swap(a, bk)) {
      std::swap(x1, x2);
      std::swap(y1, y2);
      std::swap(a, bk);
    }
    if (!edges.empty()) {
      edge_t& last = edges.back();
      if (last.front == a && last.back == bk) {
        // Extends the run at its end. The cross product demands the same direction; without it the
        // last horizontal edge could join a vertical one that starts at its corner.
        if (last.x2 == x1 && last.y2 == y1 && (x1 - last.x1) * (y2 - y1) == (y1 - last.y1) * (x2 - x1)) {
          last.x2 = x2;
          last.y2 = y2;
          return;
        }
        // Swapped edges point backwards along the scan, so the new piece goes before the start of
        // the run. A's south wall grows this way into (9, 12) to (2, 12).
        if (last.x1 == x2 && last.y1 == y2 && (last.x2 - x1) * (y2 - y1) == (last.y2 - y1) * (x2 - x1)) {
          last.x1 = x1;
          last.y1 = y1;
          return;
        }
      }
    }
    edges.push_back({x1, y1, x2, y2, a, bk});
  };
  // Horizontal borders, west to east with the southern cell in front.
  for (int32_t r = 0; r <= b.height; r++)
    for (int32_t c = 0; c < b.width; c++) add(c, r, c + 1, r, b.Cell(c, r), b.Cell(c, r - 1));
  // Vertical borders, north to south with the western cell in front.
  for (int32_t c = 0; c <= b.width; c++)
    for (int32_t r = 0; r < b.height; r++) add(c, r, c, r + 1, b.Cell(c - 1, r), b.Cell(c, r));

  std::map<std::pair<int32_t, int32_t>, int32_t> vertexnum;
  // Corners are shared: a vertex is written at first use and its number reused afterwards. Rows
  // count southward while map y grows northward, hence height - r.
  auto vertex = [&](int32_t c, int32_t r) {
    const auto key = std::make_pair(c, r);
    const auto it = vertexnum.find(key);
    if (it != vertexnum.end()) return it->second;
    const int32_t n = int32_t(vertexnum.size());
    vertexnum[key] = n;
    Put16(lumps.vertexes, c * ZS_CELL);
    Put16(lumps.vertexes, (b.height - r) * ZS_CELL);
    return n;
  };

  std::vector<bool> walldone(map.walls.size(), false);
  int32_t sides = 0;
  for (edge_t e : edges) {
    // The wall picked for this line, turned to face the sector it names.
    int32_t picked = -1;
    // The ends may be given in either order, but they must be those of a whole merged run, not of
    // a part of it. If several walls match, the last wins and the others are reported as unplaced
    // below.
    for (size_t w = 0; w < map.walls.size(); w++) {
      const zswall_t& wall = map.walls[w];
      if ((wall.col1 == e.x1 && wall.row1 == e.y1 && wall.col2 == e.x2 && wall.row2 == e.y2) ||
          (wall.col1 == e.x2 && wall.row1 == e.y2 && wall.col2 == e.x1 && wall.row2 == e.y1))
        picked = int32_t(w);
    }
    // A front of 0 accepts the side that Swap chose. Naming the sector by letter keeps its meaning
    // when the map is mirrored and the natural front changes.
    if (picked >= 0 && map.walls[size_t(picked)].front != 0) {
      const char want = map.walls[size_t(picked)].front;
      if (e.back == want) {
        std::swap(e.x1, e.x2);
        std::swap(e.y1, e.y2);
        std::swap(e.front, e.back);
      }
      if (e.front != want) {
        error = map.name + ": the line from grid corner (" + std::to_string(e.x1) + ", " + std::to_string(e.y1) +
                ") to (" + std::to_string(e.x2) + ", " + std::to_string(e.y2) + ") has no side in sector '" +
                std::string(1, want) + "'";
        return false;
      }
    }
    const zssector_t& f = *b.legend.at(e.front);
    const zssector_t* k = e.back == '#' ? nullptr : b.legend.at(e.back);
    int32_t flags = k == nullptr ? 0x0001 : 0x0004, special = 0, tag = 0;
    std::string middle = "-";
    if (k == nullptr) {
      middle = f.wall;
      // Lower unpegged: the tracks beside a door hold to its floor and stand still while its
      // ceiling moves.
      if (f.role == ZS_DOOR || f.role == ZS_KEYDOOR) flags |= 0x0010;
    } else if (k->role == ZS_DOOR) {
      special = 1;
    } else if (k->role == ZS_KEYDOOR) {
      special = 26;
    } else if (k->role == ZS_LIFT) {
      // From a lower floor the lift is a wall to be used (62); from one at least as high it is
      // walked onto (88). In the plan the hall at 0 gets 62 and the yard at 64 gets 88.
      special = f.floor < k->floor ? 62 : 88;
      tag = k->tag;
    } else if (k->role == ZS_TELEPAD) {
      special = 97;
      tag = k->target;
    }
    // A picked wall replaces the special and tag that came from the role, even with 0, but its
    // flags are added to the existing ones.
    if (picked >= 0) {
      const zswall_t& wall = map.walls[size_t(picked)];
      special = wall.special;
      tag = wall.tag;
      flags |= wall.flags;
      if (!wall.texture.empty()) middle = wall.texture;
      walldone[size_t(picked)] = true;
    }
    const int32_t v1 = vertex(e.x1, e.y1), v2 = vertex(e.x2, e.y2);
    Put16(lumps.linedefs, v1);
    Put16(lumps.linedefs, v2);
    Put16(lumps.linedefs, flags);
    Put16(lumps.linedefs, special);
    Put16(lumps.linedefs, tag);
    // The front takes the next side number and the back the one after. The side() calls below have
    // to write in the same order, or the lines would point at the wrong sidedefs. 0xFFFF marks a
    // missing back.
    Put16(lumps.linedefs, sides++);
    Put16(lumps.linedefs, k == nullptr ? 0xFFFF : sides++);

    auto side = [&](const zssector_t& s, const zssector_t* other, const std::string& mid) {
      Put16(lumps.sidedefs, 0);
      Put16(lumps.sidedefs, 0);
      if (other == nullptr) {
        PutName(lumps.sidedefs, "-");
        PutName(lumps.sidedefs, "-");
      } else {
        // The textures come from the other sector because its lower ceiling or higher floor is
        // what shows here: face fills the upper part, riser the lower. If one is empty, this
        // sector's own wall stands in.
        PutName(lumps.sidedefs, other->face.empty() ? s.wall : other->face);
        PutName(lumps.sidedefs, other->riser.empty() ? s.wall : other->riser);
      }
      PutName(lumps.sidedefs, mid);
      Put16(lumps.sidedefs, b.sectornum.at(s.key));
    };
    side(f, k, middle);
    if (k != nullptr) side(*k, &f, "-");
  }
  // A wall that matched no line is an error, so that a mistyped corner does not silently cost the
  // map a switch or an exit.
  for (size_t w = 0; w < map.walls.size(); w++)
    if (!walldone[w]) {
      const zswall_t& wall = map.walls[w];
      error = map.name + ": no line runs from grid corner (" + std::to_string(wall.col1) + ", " +
              std::to_string(wall.row1) + ") to (" + std::to_string(wall.col2) + ", " + std::to_string(wall.row2) +
              ") for special " + std::to_string(wall.special);
      return false;
    }

  for (const zsthing_t& t : map.things) {
    if (b.Cell(t.col, t.row) == '#') {
      error = map.name + ": thing " + std::to_string(t.type) + " stands in solid rock at cell (" +
              std::to_string(t.col) + ", " + std::to_string(t.row) + ")";
      return false;
    }
    // Things stand in the middle of their cell, so a half cell is added going east and taken off
    // going south.
    Put16(lumps.things, t.col * ZS_CELL + ZS_CELL / 2);
    Put16(lumps.things, (b.height - t.row) * ZS_CELL - ZS_CELL / 2);
    Put16(lumps.things, t.angle);
    Put16(lumps.things, t.type);
    Put16(lumps.things, t.options);
  }
  // Put16 cuts larger numbers without notice. The limit also keeps side numbers clear of 0xFFFF,
  // the mark for no back side.
  if (vertexnum.size() > 0x7FFF || size_t(sides) > 0x7FFF) {
    error = map.name + ": too many vertices or sides for the binary map format";
    return false;
  }
  return true;
}

// One bit for each ordered pair of sectors, rounded up to whole bytes: 10 sectors need 100 bits,
// so 13 bytes. A zero bit rules nothing out, which leaves sight to the engine's full check.
std::vector<uint8_t> ZS_EmptyReject(int32_t sectors) {
  return std::vector<uint8_t>(size_t((int64_t(sectors) * sectors + 7) / 8), 0);
}

std::vector<uint8_t> ZS_BuildBlockmap(const std::vector<uint8_t>& vertexes, const std::vector<uint8_t>& linedefs) {
  const size_t nv = vertexes.size() / 4, nl = linedefs.size() / 14;
  int32_t minx = 32767, miny = 32767, maxx = -32768, maxy = -32768;
  for (size_t i = 0; i < nv; i++) {
    minx = std::min(minx, Get16(vertexes, i * 4));
    maxx = std::max(maxx, Get16(vertexes, i * 4));
    miny = std::min(miny, Get16(vertexes, i * 4 + 2));
    maxy = std::max(maxy, Get16(vertexes, i * 4 + 2));
  }
  // Without vertexes the bounds still hold their starting values and would give a negative size;
  // zeros give a single empty block.
  if (nv == 0) minx = miny = maxx = maxy = 0;
  // The origin lies 8 units outside the lowest coordinates. For x from 0 to 1024 it is -8, and
  // 1032 / 128 + 1 makes 9 columns.
  const int32_t ox = minx - 8, oy = miny - 8;
  const int32_t w = (maxx - ox) / 128 + 1, h = (maxy - oy) / 128 + 1;
  std::vector<std::vector<int32_t>> lists(size_t(w) * size_t(h));
  for (size_t l = 0; l < nl; l++) {
    const size_t a = size_t(uint16_t(Get16(linedefs, l * 14))), z = size_t(uint16_t(Get16(linedefs, l * 14 + 2)));
    // A line naming a vertex that does not exist is left out of the lists, but the numbers of the
    // other lines stay as they are.
    if (a >= nv || z >= nv) continue;
    const int64_t x1 = Get16(vertexes, a * 4), y1 = Get16(vertexes, a * 4 + 2);
    const int64_t x2 = Get16(vertexes, z * 4), y2 = Get16(vertexes, z * 4 + 2);
    for (int32_t by = 0; by < h; by++)
      for (int32_t bx = 0; bx < w; bx++) {
        const int64_t left = ox + bx * 128, bottom = oy + by * 128, right = left + 128, top = bottom + 128;
        // Blocks outside the line's bounding box are skipped; touching an edge counts as inside.
        // For a slanted line the box is too generous, which the corner test below corrects.
        if (std::max(x1, x2) < left || std::min(x1, x2) > right || std::max(y1, y2) < bottom || std::min(y1, y2) > top)
          continue;
        // The block's corners on both sides of the line (or on it).
        int32_t pos = 0, neg = 0;
        for (const int64_t cx : {left, right})
          for (const int64_t cy : {bottom, top}) {
            // The sign tells the corner's side of the line, and a corner exactly on it counts for
            // both. The products exceed 32 bits on large maps, hence the 64-bit coordinates.
            const int64_t s = (x2 - x1) * (cy - y1) - (y2 - y1) * (cx - x1);
            pos += s >= 0;
            neg += s <= 0;
          }
        if (pos > 0 && neg > 0) lists[size_t(by) * size_t(w) + size_t(bx)].push_back(int32_t(l));
      }
  }
  std::vector<uint8_t> out;
  Put16(out, ox);
  Put16(out, oy);
  Put16(out, w);
  Put16(out, h);
  // Offsets count 16-bit words from the start of the lump: four header words, then one offset per
  // block. With 3 x 3 blocks the first list starts at word 13. The + 2 below is for a list's
  // leading 0 and closing 0xFFFF, which empty blocks have too.
  size_t offset = 4 + lists.size();
  for (const auto& list : lists) {
    Put16(out, int32_t(offset));
    offset += list.size() + 2;
  }
  for (const auto& list : lists) {
    Put16(out, 0);
    for (const int32_t l : list) Put16(out, l);
    Put16(out, 0xFFFF);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The maps

namespace {

// The first map's plan; the other two are its mirror images with their own
// walls, lights and company.
const std::vector<std::string> PLAN = {
    "####################################",  // 0
    "##AAAAAAA####EEEEEEEEEEEEE##QQQQQQ##",  // 1
    "##AAAAAAA####EEEEEEEEEEEEE##QQQQQQ##",  // 2
    "##AAAAAAA####EEEEEEEPPEEEE##QQQQQQ##",  // 3
    "##AAAAAAA####EEEEEEEPPEEEE##QQQQQQ##",  // 4
    "##AAAAAAA####EEEEEEEEEEEEE##QQQQQQ##",  // 5
    "##AAAAAAA####EEEELLEEEEEEE####kk####",  // 6
    "##AAAAAAA########LL###########kk####",  // 7
    "##AAAAAAA###BBBBBBBBBBBB####XXXXXX##",  // 8
    "ZZAAAAAAAddBBBBBBBBBBBBB####XXXXXX##",  // 9
    "ZZAAAAAAAddBBBBBBBBBBBBB####XXXXXX##",  // 10
    "##AAAAAAA###BBB#############XXXXXX##",  // 11
    "###########BBBB1234CCCC#######X#####",  // 12
    "###########BBBB1234CCCC#############",  // 13
    "############B######CCCC#############",  // 14
    "####################################",  // 15
};

// Tags tie a line's action to its sectors, so these values and the feature area's below must stay
// distinct.
constexpr int32_t TAG_STAIRS = 2, TAG_DEST = 3, TAG_LIFT = 4;

// Sets the fields common to the sectors here. Role, tag, riser, face and the rest keep their
// defaults until the caller changes them.
zssector_t Sector(char key, int32_t floor, int32_t ceiling, const char* floorpic, const char* ceilingpic, int32_t light,
                  const char* wall) {
  zssector_t s;
  s.key = key;
  s.floor = floor;
  s.ceiling = ceiling;
  s.floorpic = floorpic;
  s.ceilingpic = ceilingpic;
  s.light = light;
  s.wall = wall;
  return s;
}

struct theme_t {
  const char* name;
  const char* hallwall;
  const char* roomwall;
  // Base light, which Plan's sectors shift by -16 (the secret) to +64 (the yard).
  int32_t light;
  int32_t monsters;  // extra monsters
  bool showcase = false;  // the feature area south of the first room
};

constexpr int32_t TAG_BRIDGE = 10, TAG_LADDER = 11, TAG_WATER = 12, TAG_LAMPDOOR = 13, TAG_LAMPSWITCH = 14;

// The feature area (drawn here as the plan has it, before the map's mirror
// image is taken): a corridor from the first room's south wall leads to a
// hall with a scrolling wall, a voxel statue and a modelled item; a ramp
// climbs east to a landing, from which a bridge (a slab held by a control
// sector) crosses a room that a low passage reaches beneath it; a ladder
// climbs from under the bridge to the far ledge. South of the passage a
// switch runs the map script, which opens the door of a dark room lit by
// two lamps, and a pool drops into water (its under-water twin lies apart,
// closed off, as the surface transfer wants).
void AddShowcase(zsmapdef_t& m, int32_t l) {
  // Cuts the corridor through rows 12 to 15, columns 4 to 6, joining room A above to the hall that
  // begins at row 16. The new rows go at the end, so the coordinates of the plan's own walls and
  // things still hold.
  for (int32_t r = 12; r <= 15; r++) m.rows[size_t(r)].replace(4, 3, "hhh");
  const std::vector<std::string> area = {
      "##HHHHHHHHHH####UUUFFFFFFTTT########",  // 16
      "##HHHHHHHHHH####UUUFFFFFFTTT########",  // 17
      "##HHHHHHHHHHRRRRUUUFFFFFFTTT########",  // 18
      "##HHHHHHHHHHRRRRUUUFFFFFFTTT########",  // 19
      "##HHHHHHHHHHRRRRUUUFFFFFFYYY########",  // 20
      "##HHHHHHHHHH####UUUFFFFFFYYY########",  // 21
      "##HHHHHHHHHH####UUUFFFFFFYYY########",  // 22
      "##KKKKKKKKKKKKKKKKKKKKKKK###########",  // 23
      "##KKKKKKKKKKKKKKKKKKKKKKK###########",  // 24
      "######DD###K##SSSqr#################",  // 25
      "###GGGGGGG####SSSqr#################",  // 26
      "###GGGGGGG####SSSqr#################",  // 27
      "###GGGGGGG##########################",  // 28
      "###GGGGGGG####VVV###################",  // 29
      "###GGGGGGG####VVV#####c#############",  // 30
      "##############VVV###################",  // 31
      "####################################",  // 32
  };
  m.rows.insert(m.rows.end(), area.begin(), area.end());

  m.sectors.push_back(Sector('h', 0, 128, "ZFLOOR2", "ZCEIL1", l + 64, "ZSTONE1"));
  m.sectors.push_back(Sector('H', 0, 160, "ZFLOOR1", "ZCEIL1", l + 48, "ZSTONE1"));
  // The ramp's own floor is the landing's height; the slope line on its
  // west side tilts it down to the hall's floor there.
  m.sectors.push_back(Sector('R', 72, 160, "ZSTEP", "ZCEIL1", l + 48, "ZMETAL1"));
  // A riser shows on the lower neighbour's side, so the support is seen from the bridge room, 72
  // units down.
  zssector_t landing = Sector('U', 72, 200, "ZFLOOR2", "ZCEIL2", l + 48, "ZMETAL1");
  landing.riser = "ZSUPPORT";
  m.sectors.push_back(landing);
  // This floor stays at 0; what is walked on is the slab from 64 to 80. That leaves 64 units
  // beneath it for a 56-unit player, and its top is 8 above the landing and level with the ledge.
  zssector_t bridge = Sector('F', 0, 200, "ZFLOOR1", "ZCEIL2", l + 32, "ZMETAL1");
  bridge.tag = TAG_BRIDGE;
  m.sectors.push_back(bridge);
  zssector_t ledge = Sector('T', 80, 200, "ZFLOOR2", "ZCEIL2", l + 48, "ZMETAL1");
  ledge.riser = "ZLADDER";
  m.sectors.push_back(ledge);
  zssector_t ladder = Sector('Y', 0, 200, "ZFLOOR1", "ZCEIL2", l + 48, "ZMETAL1");
  ladder.tag = TAG_LADDER;
  m.sectors.push_back(ladder);
  zssector_t passage = Sector('K', 0, 96, "ZFLOOR2", "ZCEIL1", l + 16, "ZBRICK1");
  passage.riser = "ZSTEP1";
  m.sectors.push_back(passage);
  zssector_t door = Sector('D', 0, 0, "ZFLOOR1", "ZDOORTOP", l, "ZTRACK");
  door.tag = TAG_LAMPDOOR;
  door.face = "ZDOOR1";
  m.sectors.push_back(door);
  m.sectors.push_back(Sector('G', 0, 128, "ZFLOOR1", "ZCEIL2", 120, "ZSTONE1"));
  zssector_t pool = Sector('S', -64, 96, "ZWATER", "ZCEIL1", l + 32, "ZSTONE1");
  pool.special = 14;
  pool.tag = TAG_WATER;
  pool.riser = "ZSTEP1";
  m.sectors.push_back(pool);
  // The way out of the pool goes from -64 over -40 and -16 to the passage at 0. These are rises of
  // 24, 24 and 16, and 24 is the most a player can step up.
  for (const auto& [key, floor] : {std::pair<char, int32_t>{'q', -40}, {'r', -16}}) {
    zssector_t step = Sector(key, floor, 96, "ZSTEP", "ZCEIL1", l + 32, "ZSTONE1");
    step.riser = "ZSTEP1";
    m.sectors.push_back(step);
  }
  // Exactly a player's height, so that a diver's head is at its ceiling
  // and the transfer brings it back up after its pause.
  zssector_t under = Sector('V', -224, -168, "ZWATER", "ZWATER", l + 16, "ZSTONE1");
  under.special = 10;
  under.tag = TAG_WATER;
  m.sectors.push_back(under);
  // The control sector of the bridge: its floor and ceiling are the slab's
  // bottom and top.
  m.sectors.push_back(Sector('c', 64, 80, "ZSLAB", "ZSLAB", l + 32, "ZMETAL1"));

  // The run ends at row 23 although the passage continues the same wall, because the front letter
  // changes there from H to K.
  zswall_t scroll{2, 16, 2, 23, 85, 0, "ZSCROLL"};
  m.walls.push_back(scroll);
  zswall_t slope{12, 18, 12, 21, 386, 0, ""};
  // The hall lies west of this line and would be its natural front, so the ramp has to be asked
  // for by letter.
  slope.front = 'R';
  m.walls.push_back(slope);
  m.walls.push_back({28, 20, 28, 23, 282, TAG_LADDER, ""});
  // This is the north side of the control sector 'c'; its tag names the bridge room where the slab
  // appears.
  m.walls.push_back({22, 30, 23, 30, 281, TAG_BRIDGE, ""});
  zswall_t lampswitch{11, 26, 12, 26, 0, TAG_LAMPSWITCH, "SW1ZORV"};
  lampswitch.flags = 0x0400;  // runs the map script when used
  m.walls.push_back(lampswitch);

  m.things.push_back({7, 21, ZS_ED_STATUE, 90, 7});
  m.things.push_back({3, 20, ZS_ED_SUIT, 0, 7});
  m.things.push_back({3, 30, ZS_ED_LAMP, 0, 7});
  m.things.push_back({9, 30, ZS_ED_FLICKERLAMP, 0, 7});
  m.things.push_back({22, 24, ZS_ED_MEDKIT, 0, 7});
}

// Works in the unmirrored grid. Things are given by cell and walls by cell corner, a difference
// the mirror functions depend on.
zsmapdef_t Plan(const theme_t& theme) {
  zsmapdef_t m;
  m.name = theme.name;
  m.rows = PLAN;
  const int32_t l = theme.light;
  m.sectors.push_back(Sector('A', 0, 128, "ZFLOOR1", "ZCEIL1", l + 32, theme.roomwall));
  zssector_t secret = Sector('Z', 0, 96, "ZSECRET", "ZCEIL2", l - 16, "ZSTONE1");
  secret.special = 9;
  m.sectors.push_back(secret);
  // Floor and ceiling are equal, so the door starts shut, and its face covers the upper part of
  // the neighbours' sides.
  zssector_t door = Sector('d', 0, 0, "ZFLOOR1", "ZDOORTOP", l, "ZTRACK");
  door.role = ZS_DOOR;
  door.face = "ZDOOR1";
  m.sectors.push_back(door);
  m.sectors.push_back(Sector('B', 0, 128, "ZFLOOR2", "ZCEIL1", l + 16, theme.hallwall));
  // The steps start flat at 0, and the first one alone has the tag the switch acts on. Raised by 8
  // more units each they reach 8, 16, 24 and 32, the height of platform C, which is too high to
  // climb before that.
  for (int32_t i = 1; i <= 4; i++) {
    zssector_t step = Sector(char('0' + i), 0, 128, "ZSTEP", "ZCEIL1", l + 16, theme.hallwall);
    step.role = ZS_STEP;
    step.order = i;
    step.riser = "ZSTEP1";
    if (i == 1) step.tag = TAG_STAIRS;
    m.sectors.push_back(step);
  }
  zssector_t platform = Sector('C', 32, 128, "ZFLOOR1", "ZCEIL1", l + 32, theme.hallwall);
  platform.riser = "ZSTEP1";
  m.sectors.push_back(platform);
  zssector_t lift = Sector('L', 64, 192, "ZLIFT", "F_SKY1", l + 32, "ZSUPPORT");
  lift.role = ZS_LIFT;
  lift.tag = TAG_LIFT;
  lift.riser = "ZLIFT1";
  m.sectors.push_back(lift);
  zssector_t yard = Sector('E', 64, 192, "ZFLOOR1", "F_SKY1", l + 64, "ZSTONE1");
  yard.riser = "ZSTONE1";
  m.sectors.push_back(yard);
  // The borders take target as their tag, leading to sector Q, where the teleport destination
  // stands. The yard is in front of them, so stepping onto the pad triggers the line and stepping
  // off does not.
  zssector_t pad = Sector('P', 64, 192, "ZTELE", "F_SKY1", l + 64, "ZTELEWAL");
  pad.role = ZS_TELEPAD;
  pad.target = TAG_DEST;
  m.sectors.push_back(pad);
  zssector_t dest = Sector('Q', 0, 128, "ZFLOOR2", "ZCEIL2", l, "ZTELEWAL");
  dest.tag = TAG_DEST;
  m.sectors.push_back(dest);
  zssector_t keydoor = Sector('k', 0, 0, "ZFLOOR1", "ZDOORTOP", l, "ZTRACK");
  keydoor.role = ZS_KEYDOOR;
  keydoor.face = "ZDOORB";
  m.sectors.push_back(keydoor);
  m.sectors.push_back(Sector('X', 0, 128, "ZFLOOR1", "ZCEIL1", l + 40, "ZCOMP1"));

  // The stair switch in the hall's niche, the exit switch in the last room's.
  m.walls.push_back({12, 15, 13, 15, 7, TAG_STAIRS, "SW1ZORV"});
  m.walls.push_back({30, 13, 31, 13, 11, 0, "SW1EXIT"});

  auto thing = [&m](int32_t col, int32_t row, int32_t type, int32_t angle, int32_t options = 7) {
    m.things.push_back({col, row, type, angle, options});
  };
  // The first view looks across the room at its door, past the pistol.
  thing(5, 5, ZS_ED_PLAYER1, 315);
  thing(3, 3, ZS_ED_PLAYER2, 0);
  thing(7, 3, ZS_ED_PLAYER3, 0);
  thing(3, 7, ZS_ED_PLAYER4, 0);
  thing(7, 2, ZS_ED_DEATHMATCH, 270);
  thing(20, 9, ZS_ED_DEATHMATCH, 180);
  thing(15, 2, ZS_ED_DEATHMATCH, 0);
  thing(30, 9, ZS_ED_DEATHMATCH, 90);
  thing(30, 3, ZS_ED_TELEPORTDEST, 270);
  thing(7, 8, ZS_ED_PISTOL, 0);
  thing(3, 9, ZS_ED_CLIP, 0);
  thing(23, 4, ZS_ED_CLIP, 0);
  thing(7, 5, ZS_ED_MEDKIT, 0);
  thing(29, 10, ZS_ED_MEDKIT, 0);
  thing(0, 9, ZS_ED_SUIT, 0);
  thing(21, 13, ZS_ED_BLUECARD, 0);
  thing(20, 10, ZS_ED_DRONE, 180);
  thing(22, 2, ZS_ED_DRONE, 180, 7 | 8);
  thing(15, 4, ZS_ED_CRAWLER, 0);
  thing(32, 1, ZS_ED_CRAWLER, 180, 6);
  // The extra monsters stand in the yard's columns 14, 16, 18 and so on. The yard ends at column
  // 25, so a seventh would land in rock and make ZS_BuildMapLumps fail. Options 6 leaves them out
  // at the easy skills.
  for (int32_t i = 0; i < theme.monsters; i++) thing(14 + 2 * i, 5, i % 2 ? ZS_ED_CRAWLER : ZS_ED_DRONE, 270, 6);
  if (theme.showcase) AddShowcase(m, l);
  return m;
}

// West and east exchanged.
zsmapdef_t MirrorX(zsmapdef_t m) {
  int32_t width = 0;
  for (const std::string& r : m.rows) width = std::max(width, int32_t(r.size()));
  for (std::string& r : m.rows) {
    // Short rows are filled up first; reversed as they are, they would shift against the longer
    // ones.
    r.resize(size_t(width), '#');
    std::reverse(r.begin(), r.end());
  }
  for (zsthing_t& t : m.things) {
    // Cells run from 0 to width - 1 but corners from 0 to width, so walls below use width without
    // the - 1. At width 36 cell 5 becomes 30 and corner 2 becomes 34.
    t.col = width - 1 - t.col;
    // East and west change places while north and south stay: 0 becomes 180, 315 becomes 225 and
    // 90 stays 90. Starting from 540 keeps the value positive.
    t.angle = (540 - t.angle) % 360;
  }
  for (zswall_t& w : m.walls) {
    w.col1 = width - w.col1;
    w.col2 = width - w.col2;
  }
  return m;
}

// North and south exchanged.
zsmapdef_t MirrorY(zsmapdef_t m) {
  const int32_t height = int32_t(m.rows.size());
  std::reverse(m.rows.begin(), m.rows.end());
  for (zsthing_t& t : m.things) {
    t.row = height - 1 - t.row;
    // North and south change places: 90 becomes 270, and the remainder turns 360 back into 0.
    t.angle = (360 - t.angle) % 360;
  }
  for (zswall_t& w : m.walls) {
    w.row1 = height - w.row1;
    w.row2 = height - w.row2;
  }
  return m;
}

}  // namespace

std::vector<zsmapdef_t> ZS_SampleMaps() {
  std::vector<zsmapdef_t> maps;
  maps.push_back(Plan({"E1M1", "ZMETAL1", "ZBRICK1", 144, 0}));
  maps.push_back(MirrorX(Plan({"E1M2", "ZBRICK1", "ZSTONE1", 128, 2, true})));
  // Both mirrors together make a half turn: the first player's cell (5, 5) ends up at (30, 10) and
  // the angle 315 at 135.
  maps.push_back(MirrorY(MirrorX(Plan({"E1M3", "ZSTONE1", "ZMETAL1", 112, 4}))));
  return maps;
}
