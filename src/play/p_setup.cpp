/*
 * Builds a playable level from the lumps of a map and holds the global arrays that describe it.
 * P_SetupLevel drops the previous level's memory, picks the node source, then lets
 * P_LoadLevelLumps fill the arrays in dependency order, since records point straight into arrays
 * loaded before them. P_CheckLevelIndexes then tests subsectors and nodes before P_GroupLines and
 * the slope and 3D floor steps walk them. Things are spawned after the geometry is complete, and
 * the specials after the things. Bad references mostly end in I_Error, while a bad BLOCKMAP is
 * rebuilt from the lines. The arrays live in zone memory of the level tag.
 */
#include "play/p_inter.h"
#include "play/p_setup.h"

#include "play/p_savemovers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_bbox.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_anims.h"
#include "play/p_fixtextures.h"
#include "play/p_glnodes.h"
#include "play/p_levelinfo.h"
#include "play/p_lights.h"
#include "play/p_mapthing.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobj_h.h"
#include "play/p_rendererhooks.h"
#include "play/p_scroll.h"
#include "play/p_secnode.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_udmf.h"
#include "play/p_user.h"
#include "play/p_water.h"
#include "resources/w_wad.h"

int32_t numvertexes = 0;
vertex_t* vertexes = nullptr;
int32_t numsectors = 0;
sector_t* sectors = nullptr;
int32_t numsides = 0;
side_t* sides = nullptr;
int32_t numlines = 0;
line_t* lines = nullptr;
line_t effectline;
bool effectlinewarned = false;
int32_t numsegs = 0;
seg_t* segs = nullptr;
int32_t numsubsectors = 0;
subsector_t* subsectors = nullptr;
int32_t numnodes = 0;
node_t* nodes = nullptr;

int32_t* blockmaplump = nullptr;
// Points four words into blockmaplump, at the table of list offsets, so it is no zone block of its
// own. The offsets in that table count from blockmaplump, not from here.
int32_t* blockmap = nullptr;
int32_t bmapwidth = 0;
int32_t bmapheight = 0;
int32_t bmapsize = 0;
fixed_t bmaporgx = 0;
fixed_t bmaporgy = 0;
blockthings_t* blockthings = nullptr;
bool blockmapbuilt = false;
int32_t blockmapxlimit = -257;
int32_t blockmapylimit = -257;

uint8_t* rejectmatrix = nullptr;
int32_t rejectmatrixsize = 0;

bool largemap = false;

int32_t* levelscratch = nullptr;
// The number of ints in levelscratch: the larger of the sector and subsector counts, but at least
// 1, as set in P_GroupLines.
int32_t levelscratchsize = 0;

std::string levelmapname;
// Hooks through which the rest of the program takes part in the set-up. Each may be empty, so
// P_SetupLevel tests a hook before it calls it.
levelsetuphooks_t levelsetuphooks;

namespace {

bool DevParm() { return M_FindParam("-devparm") > 0; }

// A map without nodes is fatal; when its lumps were cut off the end of their
// file, that is the cause, and the message names the file.
[[noreturn]] void NoNodesError() {
  static const char* const maplumps[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",    "SSECTORS",
                                         "NODES",  "SECTORS",  "REJECT",   "BLOCKMAP", "BEHAVIOR"};
  // A negative number, for a map that is not found, skips the loop and leads to the plain message
  // at the end.
  const int32_t marker = W_CheckNumForName(levelmapname, 0);
  for (int32_t i = marker; marker >= 0 && i < W_NumLumps(); i++) {
    const std::string name = char8tostring(W_GetNameForNum(i));
    // The marker itself bears the map's name and is exempt. The first later lump with a name
    // outside the list ends the map, so a cut lump of some other map is not blamed.
    if (i > marker && std::find(std::begin(maplumps), std::end(maplumps), name) == std::end(maplumps)) break;
    if (W_LumpCut(i))
      I_Error(FormatText("P_SetupLevel(): The lumps of map %s lie outside the file %s, which is cut short",
                         levelmapname, W_LumpFileName(i)));
  }
  I_Error(FormatText("P_SetupLevel(): %s has no nodes", levelmapname));
}

// One map lump as read: entries of a fixed size, read field by field.
class maplump_t {
 public:
  // A lump number out of range, or an empty lump, leaves the data empty: the count is then 0 and
  // field reads give 0. P_CheckLevelIndexes passes -1 on purpose, to get an object that only
  // carries a name for BadEntry.
  maplump_t(int32_t lump, const char* name) : name_(name) {
    if (lump >= 0 && lump < numlumps) {
      const int32_t size = W_LumpLength(lump);
      if (size > 0) {
        data_.resize(size_t(size));
        W_ReadLump(lump, data_.data());
      }
    }
  }
  const char* name() const { return name_; }
  int32_t size() const { return int32_t(data_.size()); }
  // Rounds down, so an incomplete entry at the end is dropped: 10 bytes of 4-byte entries count as
  // 2.
  int32_t count(int32_t entrysize) const { return int32_t(data_.size() / size_t(entrysize)); }
  // Low byte first: the bytes 34 12 (hex) give 0x1234. A read that would pass the end of the lump
  // gives 0 instead of touching foreign memory.
  uint16_t u16(size_t at) const {
    return at + 2 <= data_.size() ? uint16_t(data_[at] | data_[at + 1] << 8) : uint16_t(0);
  }
  int16_t s16(size_t at) const { return int16_t(u16(at)); }
  // An 8-character name field, cut at the first zero byte.
  std::string name8(size_t at) const {
    std::string s;
    for (size_t i = 0; i < 8 && at + i < data_.size() && data_[at + i]; i++) s += char(data_[at + i]);
    return s;
  }

 private:
  const char* name_;
  std::vector<uint8_t> data_;
};

// Refuses the level: one message naming map, lump, entry and what is wrong.
[[noreturn]] void BadEntry(const maplump_t& lump, int32_t entry, const std::string& what) {
  I_Error(FormatText("P_SetupLevel(): %s %s entry %d: %s", levelmapname, std::string(lump.name()), entry, what));
}

// The valid range is printed inclusive, so a count of 5 reads 0..4 and an empty array shows as
// 0..-1.
std::string OutOfRange(const char* what, int32_t value, int32_t count) {
  return FormatText("%s %d out of range 0..%d", std::string(what), value, count - 1);
}

// A zone block of the level tag holding count default records.
template <class T>
T* LevelArray(int32_t count) {
  // At least one byte is asked for, so a count of 0 still yields a block. The records are
  // constructed in place in raw memory that is later freed by its tag; no destructor of T runs
  // then, so T must not depend on one.
  void* p = Z_Malloc(int32_t(std::max<size_t>(1, size_t(count) * sizeof(T))), ZT_LEVEL, nullptr);
  T* a = static_cast<T*>(p);
  for (int32_t i = 0; i < count; i++) new (&a[i]) T();
  return a;
}

}  // namespace

std::string P_GetMapName(int32_t episode, int32_t map) { return FormatText("E%dM%d", episode, map); }

// The number is expected as an unsigned 16-bit value, which is how P_LoadThings passes it. Refused
// are 32000 and the range 1150 to 1157, both ends included.
bool P_CanSpawnMapThing(int32_t hektednum) { return hektednum != 32000 && !(hektednum >= 1150 && hektednum <= 1157); }

// Only forgets pointers and counts; it frees nothing. P_SetupLevel calls it directly after
// Z_FreeTags, because from that moment the old pointers lead into freed memory. A new global that
// points into level memory has to be reset here too.
void P_ClearLevelArrays() {
  numvertexes = numsectors = numsides = numlines = numsegs = numsubsectors = numnodes = 0;
  vertexes = nullptr;
  sectors = nullptr;
  sides = nullptr;
  lines = nullptr;
  segs = nullptr;
  subsectors = nullptr;
  nodes = nullptr;
  blockmaplump = blockmap = nullptr;
  bmapwidth = bmapheight = bmapsize = 0;
  bmaporgx = bmaporgy = 0;
  blockthings = nullptr;
  blockmapbuilt = false;
  blockmapxlimit = blockmapylimit = -257;
  rejectmatrix = nullptr;
  rejectmatrixsize = 0;
  largemap = false;
  levelscratch = nullptr;
  levelscratchsize = 0;
  intercepts = nullptr;
  numintercepts = maxintercepts = 0;
  P_ClearSecnodes();
  effectline = line_t{};
  effectlinewarned = false;
}

// Reads entries of two signed 16-bit whole map units and shifts them to fixed point. The extent is
// gathered in whole units on the way, where the differences cannot overflow.
void P_LoadVertexes(int32_t lump) {
  const maplump_t data(lump, "VERTEXES");
  numvertexes = data.count(4);
  vertexes = LevelArray<vertex_t>(numvertexes);
  int32_t minx = 0, maxx = 0, miny = 0, maxy = 0;
  for (int32_t i = 0; i < numvertexes; i++) {
    const int32_t x = data.s16(size_t(i) * 4);
    const int32_t y = data.s16(size_t(i) * 4 + 2);
    vertexes[i].x = x << FRACBITS;
    vertexes[i].y = y << FRACBITS;
    vertexes[i].spare = 0;
    if (i == 0) {
      minx = maxx = x;
      miny = maxy = y;
    } else {
      minx = std::min(minx, x);
      maxx = std::max(maxx, x);
      miny = std::min(miny, y);
      maxy = std::max(maxy, y);
    }
  }
  // An extent above 32767 units does not fit a signed 16.16 difference: x from -20000 to 20000
  // spans 40000. The flag makes P_LoadBlockMap ignore the lump and P_GroupLines halve before it
  // adds. A map without vertexes also counts as large.
  largemap = numvertexes == 0 || maxx - minx > 32767 || maxy - miny > 32767;
}

void P_LoadSectors(int32_t lump) {
  const maplump_t data(lump, "SECTORS");
  numsectors = data.count(26);
  sectors = LevelArray<sector_t>(numsectors);
  for (int32_t i = 0; i < numsectors; i++) {
    const size_t at = size_t(i) * 26;
    sector_t& s = sectors[i];
    s.floorheight = int32_t(data.s16(at)) << FRACBITS;
    s.ceilingheight = int32_t(data.s16(at + 2)) << FRACBITS;
    s.floorpic = int16_t(rendererhooks.R_FlatNumForName(data.name8(at + 4)));
    s.ceilingpic = int16_t(rendererhooks.R_FlatNumForName(data.name8(at + 12)));
    const int32_t light = data.s16(at + 20);
    // A light of exactly 256 becomes 255; otherwise only the low byte is kept, so 300 is stored as
    // 44. The fog flag below must therefore be taken from the raw value, not from the stored
    // level.
    s.lightlevel = int16_t((light == 256 ? 255 : light) & 0xFF);
    s.floorlightlevel = s.ceilinglightlevel = s.lightlevel;
    s.flags = light > 256 ? SF_FOG : 0;
    s.special = data.s16(at + 22);
    s.tag = data.s16(at + 24);
    s.gravity = FRACUNIT;
    s.number = i;
  }
  // The slopes and 3D floors of the set-up search the tags before the
  // specials are spawned: the index of the level before must not answer.
  P_InvalidateTagIndex();
}

namespace {

// Gives a texture number, or a custom colormap packed as a negative value. When the texture lookup
// gives 0 the name is tried as a colormap, and its number is stored inverted: colormap 0 becomes
// -1 and colormap 3 becomes -4. A lookup result of -1 inverts to 0. P_GroupLines unpacks these
// values and then clears them.
int16_t SideTexture(const std::string& name) {
  int32_t t = rendererhooks.R_SafeTextureNumForName(name);
  if (t == 0) t = ~rendererhooks.R_CustomColormapForName(name);
  return int16_t(t);
}

}  // namespace

// Needs the sectors loaded, since each side keeps a pointer into that array.
void P_LoadSideDefs(int32_t lump) {
  const maplump_t data(lump, "SIDEDEFS");
  numsides = data.count(30);
  sides = LevelArray<side_t>(numsides);
  for (int32_t i = 0; i < numsides; i++) {
    const size_t at = size_t(i) * 30;
    side_t& sd = sides[i];
    sd.textureoffset = int32_t(data.s16(at)) << FRACBITS;
    sd.rowoffset = int32_t(data.s16(at + 2)) << FRACBITS;
    sd.toptexture = SideTexture(data.name8(at + 4));
    sd.bottomtexture = SideTexture(data.name8(at + 12));
    sd.midtexture = SideTexture(data.name8(at + 20));
    const int32_t sec = P_MapShortUnsigned(data.u16(at + 28));
    if (sec >= numsectors) BadEntry(data, i, OutOfRange("sector", sec, numsectors));
    sd.sector = &sectors[sec];
  }
}

// Needs vertexes, sides and, through the sides, sectors. Direction, slope type and bounding box
// are derived here once from the two end points.
void P_LoadLineDefs(int32_t lump) {
  const maplump_t data(lump, "LINEDEFS");
  numlines = data.count(14);
  lines = LevelArray<line_t>(numlines);
  const bool dev = DevParm();
  for (int32_t i = 0; i < numlines; i++) {
    const size_t at = size_t(i) * 14;
    line_t& ld = lines[i];
    ld.flags = uint16_t(data.s16(at + 4));
    ld.special = data.s16(at + 6);
    ld.tag = data.s16(at + 8);
    const int32_t v1 = P_MapShortUnsigned(data.u16(at));
    const int32_t v2 = P_MapShortUnsigned(data.u16(at + 2));
    // A vertex number has no sensible substitute, so it ends the load before a pointer outside the
    // array is made.
    if (v1 >= numvertexes) BadEntry(data, i, OutOfRange("start vertex", v1, numvertexes));
    if (v2 >= numvertexes) BadEntry(data, i, OutOfRange("end vertex", v2, numvertexes));
    ld.v1 = &vertexes[v1];
    ld.v2 = &vertexes[v2];
    ld.dx = ld.v2->x - ld.v1->x;
    ld.dy = ld.v2->y - ld.v1->y;
    // Testing dx for zero first keeps the division below from dividing by zero. A line of no
    // length thus counts as vertical. With dx 64 and dy -32 the quotient is negative, giving
    // ST_NEGATIVE.
    if (ld.dx == 0)
      ld.slopetype = ST_VERTICAL;
    else if (ld.dy == 0)
      ld.slopetype = ST_HORIZONTAL;
    else
      ld.slopetype = FixedDivInt(ld.dy, ld.dx) > 0 ? ST_POSITIVE : ST_NEGATIVE;
    if (ld.v1->x < ld.v2->x) {
      ld.bbox[BOXLEFT] = ld.v1->x;
      ld.bbox[BOXRIGHT] = ld.v2->x;
    } else {
      ld.bbox[BOXLEFT] = ld.v2->x;
      ld.bbox[BOXRIGHT] = ld.v1->x;
    }
    if (ld.v1->y < ld.v2->y) {
      ld.bbox[BOXBOTTOM] = ld.v1->y;
      ld.bbox[BOXTOP] = ld.v2->y;
    } else {
      ld.bbox[BOXBOTTOM] = ld.v2->y;
      ld.bbox[BOXTOP] = ld.v1->y;
    }
    ld.sidenum[0] = P_MapShortIndex(data.u16(at + 10));
    ld.sidenum[1] = P_MapShortIndex(data.u16(at + 12));
    if (ld.sidenum[0] < 0 || ld.sidenum[0] >= numsides) {
      // A line needs a front side: without any sides there is nothing to
      // put in its place.
      if (numsides == 0) BadEntry(data, i, OutOfRange("front side", ld.sidenum[0], numsides));
      if (dev) PrintText(FormatText("P_LoadLineDefs(): Line %d does has invalid front sidedef %d\r\n", i, ld.sidenum[0]));
      // A bad front side is replaced by side 0, so the lookup of the front sector below stays
      // inside the array and the line keeps a front sector.
      ld.sidenum[0] = 0;
    }
    ld.frontsector = sides[ld.sidenum[0]].sector;
    if (ld.sidenum[1] < 0 || ld.sidenum[1] >= numsides) {
      if (dev && ld.sidenum[1] >= numsides)
        PrintText(FormatText("P_LoadLineDefs(): Line %d does has invalid back sidedef %d\r\n", i, ld.sidenum[1]));
      // Every unusable back side number is brought to the one form -1 with a null back sector.
      // P_LoadSegs relies on this when it tests for -1 or for a negative side.
      ld.sidenum[1] = -1;
      ld.backsector = nullptr;
    } else {
      ld.backsector = sides[ld.sidenum[1]].sector;
    }
    ld.renderflags = 0;
  }
  // The tags of the lines are new as well, so an index made before this point is dropped again.
  P_InvalidateTagIndex();
}

// Builds the block map from the vertexes and lines in cells of 128 units. Each line is entered in
// the cells of its two ends, then in the cells beside each column edge and each row edge it
// crosses. The result has the layout of an expanded lump: four header words, one offset per cell,
// then the lists.
void P_CreateBlockMap() {
  // Whole map units, 32-bit arithmetic but for the crossing products.
  int32_t minx = 0, miny = 0, maxx = 0, maxy = 0;
  for (int32_t i = 0; i < numvertexes; i++) {
    const int32_t x = vertexes[i].x >> FRACBITS;
    const int32_t y = vertexes[i].y >> FRACBITS;
    if (i == 0) {
      minx = maxx = x;
      miny = maxy = y;
      continue;
    }
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  }
  const int32_t ox = minx, oy = miny;
  // Adding 128 before the shift gives a vertex exactly on the far edge a cell of its own: an
  // extent of 127 makes 1 column, 128 makes 2, and 300 makes 3.
  const int32_t width = (maxx - minx + 128) >> 7;
  const int32_t height = (maxy - miny + 128) >> 7;
  const int32_t nblocks = width * height;

  // Lists in the order lines were added; written out backwards.
  std::vector<std::vector<int32_t>> lists(size_t(std::max(nblocks, 0)));
  // Holds for each cell the last line entered. The end points and both crossing passes reach the
  // same cell repeatedly, and this keeps a line from being listed twice. It starts at -1 because 0
  // is a valid line.
  std::vector<int32_t> mark(lists.size(), -1);
  int32_t line = 0;
  auto add = [&](int32_t bx, int32_t by) {
    // Neighbours of an edge cell may fall outside the grid and are simply ignored.
    if (bx < 0 || by < 0 || bx >= width || by >= height) return;
    const size_t b = size_t(bx) + size_t(width) * size_t(by);
    if (mark[b] == line) return;
    mark[b] = line;
    lists[b].push_back(line);
  };

  for (line = 0; line < numlines; line++) {
    const line_t& ld = lines[line];
    const int32_t x1 = ld.v1->x >> FRACBITS, y1 = ld.v1->y >> FRACBITS;
    const int32_t x2 = ld.v2->x >> FRACBITS, y2 = ld.v2->y >> FRACBITS;
    // The ends come first because a short line inside one cell may cross no edge at all and would
    // otherwise be missed.
    add((x1 - ox) >> 7, (y1 - oy) >> 7);
    add((x2 - ox) >> 7, (y2 - oy) >> 7);
    const int32_t dx = x2 - x1, dy = y2 - y1;
    // Negative when dx and dy have opposite signs, as with 100 and -50: the line falls from left
    // to right. It matters only where a crossing hits a cell corner exactly and the neighbours
    // have to be chosen.
    const int32_t s = dx ^ dy;
    const int32_t lminx = std::min(x1, x2), lmaxx = std::max(x1, x2);
    const int32_t lminy = std::min(y1, y2), lmaxy = std::max(y1, y2);
    if (dx != 0) {
      for (int32_t k = 0; k < width; k++) {
        const int32_t X = ox + 128 * k;
        if (X < lminx || X > lmaxx) continue;
        // The product is taken in 64 bits, since two differences of tens of thousands of units
        // overflow 32. For a line from (0,0) to (256,64) with the origin at (0,0), the edge X =
        // 128 is crossed at Y = 32, in row 0, so cells (1,0) and (0,0) both get the line.
        const int32_t Y = y1 + int32_t(int64_t(X - x1) * dy / dx);
        const int32_t L = (Y - oy) >> 7;
        if (L < 0 || L >= height) continue;
        add(k, L);
        // The crossing lies inside a cell side, so the line touches the cell right of the edge,
        // added above, and the one left of it. The test against lminx leaves out the left cell
        // when the line only starts at this edge.
        if (((Y - oy) & 127) != 0) {
          if (k > 0 && X > lminx) add(k - 1, L);
        } else if (s < 0) {
          // A falling line through a corner goes from the upper left cell to the lower right one.
          // Both are entered besides the cell whose lower left corner was hit.
          if (L > 0 && Y > lminy) add(k, L - 1);
          if (k > 0 && X > lminx) add(k - 1, L);
        } else if (s > 0) {
          // A rising line through a corner comes from the diagonal neighbour at the lower left.
          if (L > 0 && k > 0 && X > lminx) add(k - 1, L - 1);
        }
      }
    }
    // The same walk with the axes exchanged: the row edges are crossed, and the neighbour is the
    // cell below. A vertical line crosses edges only here, a horizontal one only in the pass
    // above.
    if (dy != 0) {
      for (int32_t k = 0; k < height; k++) {
        const int32_t Y = oy + 128 * k;
        if (Y < lminy || Y > lmaxy) continue;
        const int32_t X = x1 + int32_t(int64_t(Y - y1) * dx / dy);
        const int32_t L = (X - ox) >> 7;
        if (L < 0 || L >= width) continue;
        add(L, k);
        if (((X - ox) & 127) != 0) {
          if (k > 0 && Y > lminy) add(L, k - 1);
        } else if (s < 0) {
          if (k > 0 && Y > lminy) add(L, k - 1);
          if (L > 0 && X > lminx) add(L - 1, k);
        } else if (dx == 0) {
          // A vertical line on a column edge runs straight on into the cell below, not into the
          // diagonal one. This case has to come before the one for s > 0, because dx 0 with dy 64
          // also gives a positive s.
          if (k > 0 && Y > lminy) add(L, k - 1);
        } else if (s > 0) {
          if (L > 0 && k > 0 && Y > lminy) add(L - 1, k - 1);
        }
      }
    }
  }

  // Each list costs two words beyond its lines, a leading 0 and a closing -1. Two cells with one
  // line and none need 4 + 2 + 3 + 2 = 11 words, and their offsets are 6 and 9.
  size_t total = 4 + lists.size();
  for (const auto& l : lists) total += l.size() + 2;
  blockmaplump = static_cast<int32_t*>(Z_Malloc(int32_t(total * sizeof(int32_t)), ZT_LEVEL, nullptr));
  blockmaplump[0] = ox;
  blockmaplump[1] = oy;
  blockmaplump[2] = width;
  blockmaplump[3] = height;
  size_t at = 4 + lists.size();
  for (size_t b = 0; b < lists.size(); b++) {
    blockmaplump[4 + b] = int32_t(at);
    blockmaplump[at++] = 0;
    for (auto it = lists[b].rbegin(); it != lists[b].rend(); ++it) blockmaplump[at++] = *it;
    blockmaplump[at++] = -1;
  }
  // Below 256 cells the limit keeps the value of the reset. From there on it is the size less 512,
  // so 256 cells give -256 and 300 give -212, both above the reset value.
  blockmapxlimit = width < 256 ? -257 : width - 512;
  blockmapylimit = height < 256 ? -257 : height - 512;
  blockmapbuilt = true;
}

namespace {

// What is wrong with an expanded BLOCKMAP, or empty when it is usable.
std::string BlockMapFault(const int32_t* words, int32_t count) {
  const int64_t w = words[2], h = words[3];
  if (w < 0 || h < 0) return FormatText("size %dx%d is negative", words[2], words[3]);
  // This has to pass before the loop below, which reads one offset per cell and would otherwise
  // run past the words. The product is formed in 64 bits.
  if (4 + w * h > count) return FormatText("size %dx%d does not fit %d words", words[2], words[3], count);
  const int32_t first = int32_t(4 + w * h);
  for (int32_t b = 0; b < int32_t(w * h); b++) {
    const int32_t o = words[4 + b];
    // An offset has to lead behind the offset table; one that points into the header or the table
    // is a fault, as is one beyond the end.
    if (o < first || o >= count) return FormatText("block %d list at %d outside the lump", b, o);
    int32_t i = o;
    // The walk ends at -1 or at the end of the words, so a list without its end mark is found
    // without reading past them. The leading word is tested as a line number too.
    for (; i < count && words[i] != -1; i++)
      if (words[i] >= numlines) return FormatText("block %d lists line %d of %d", b, words[i], numlines);
    if (i >= count) return FormatText("block %d list has no end", b);
  }
  return {};
}

}  // namespace

// Takes the lump when it is usable and builds the map from the lines otherwise. Both ways leave
// the same layout in blockmaplump, from which the globals at the end are set. The lines must be
// loaded already, both for building and for testing the lists.
void P_LoadBlockMap(int32_t lump) {
  blockmapxlimit = blockmapylimit = -257;
  blockmapbuilt = false;
  const maplump_t data(lump, "BLOCKMAP");
  const int32_t count = data.size() / 2;
  // Fewer than 4 words cannot hold the header, and with more than 65535 the 16-bit offsets no
  // longer reach the whole lump.
  if (M_FindParam("-blockmap") > 0 || count < 4 || count > 65535 || largemap) {
    P_CreateBlockMap();
  } else {
    blockmaplump = static_cast<int32_t*>(Z_Malloc(count * int32_t(sizeof(int32_t)), ZT_LEVEL, nullptr));
    for (int32_t i = 0; i < count; i++) {
      const uint16_t v = data.u16(size_t(i) * 2);
      blockmaplump[i] = i < 4 ? int32_t(int16_t(v)) : v == 0xFFFF ? -1 : int32_t(v);
    }
    const std::string fault = BlockMapFault(blockmaplump, count);
    if (!fault.empty()) {
      I_Warning(FormatText("P_LoadBlockMap(): %s BLOCKMAP: %s; building it from the lines\r\n", levelmapname, fault));
      // Freed first, because P_CreateBlockMap stores a new block in blockmaplump and the old
      // pointer would be lost.
      Z_Free(blockmaplump);
      P_CreateBlockMap();
    }
  }
  blockmap = blockmaplump + 4;
  bmaporgx = blockmaplump[0] << FRACBITS;
  bmaporgy = blockmaplump[1] << FRACBITS;
  bmapwidth = blockmaplump[2];
  bmapheight = blockmaplump[3];
  bmapsize = bmapwidth * bmapheight;
  blockthings = LevelArray<blockthings_t>(bmapsize);
  // The cells' first slots, from one block (up to 16 MB; the cells of a
  // larger map take their storage when first used).
  if (bmapsize > 0 && bmapsize <= (1 << 18)) {
    mobj_t** room =
        static_cast<mobj_t**>(Z_Malloc(bmapsize * BLOCKCELLROOM * int32_t(sizeof(mobj_t*)), ZT_LEVEL, nullptr));
    for (int32_t i = 0; i < bmapsize; i++) {
      blockthings[i].items = room + size_t(i) * BLOCKCELLROOM;
      blockthings[i].capacity = BLOCKCELLROOM;
      // Marks slots that lie inside the common block: such an items pointer is no zone block of
      // its own and cannot be freed by itself.
      blockthings[i].shared = true;
    }
  }
}

// Seg counts and first segs are stored unchecked, since the segs are loaded later;
// P_CheckLevelIndexes tests them.
void P_LoadSubsectors(int32_t lump) {
  const maplump_t data(lump, "SSECTORS");
  numsubsectors = data.count(4);
  subsectors = LevelArray<subsector_t>(numsubsectors);
  for (int32_t i = 0; i < numsubsectors; i++) {
    subsectors[i].numlines = P_MapShortUnsigned(data.u16(size_t(i) * 4));
    subsectors[i].firstline = P_MapShortUnsigned(data.u16(size_t(i) * 4 + 2));
  }
}

void P_LoadNodes(int32_t lump) {
  const maplump_t data(lump, "NODES");
  numnodes = data.count(28);
  nodes = LevelArray<node_t>(numnodes);
  for (int32_t i = 0; i < numnodes; i++) {
    const size_t at = size_t(i) * 28;
    node_t& n = nodes[i];
    n.x = int32_t(data.s16(at)) << FRACBITS;
    n.y = int32_t(data.s16(at + 2)) << FRACBITS;
    n.dx = int32_t(data.s16(at + 4)) << FRACBITS;
    n.dy = int32_t(data.s16(at + 6)) << FRACBITS;
    // The two boxes of four values start at bytes 8 and 16 of the entry; value 2 of the second box
    // is at 8 + 8 + 4 = 20. The two children follow at 24 and 26.
    for (int j = 0; j < 2; j++)
      for (int k = 0; k < 4; k++) n.bbox[j][k] = int32_t(data.s16(at + 8 + size_t(j) * 8 + size_t(k) * 2)) << FRACBITS;
    for (int j = 0; j < 2; j++) {
      const uint16_t c = data.u16(at + 24 + size_t(j) * 2);
      // The lump marks a subsector with the top bit of 16. The mark is moved to NF_SUBSECTOR, so
      // that node numbers are not limited to 15 bits in memory: 0x8005 becomes subsector 5 with
      // that flag.
      n.children[j] = (c & 0x8000) ? (uint32_t(c & 0x7FFF) | NF_SUBSECTOR) : uint32_t(c);
    }
  }
}

// Needs vertexes, sides and lines. Side and sectors of a seg come from its line, so each number is
// tested before it is used as an index.
void P_LoadSegs(int32_t lump) {
  const maplump_t data(lump, "SEGS");
  numsegs = data.count(12);
  segs = LevelArray<seg_t>(numsegs);
  for (int32_t i = 0; i < numsegs; i++) {
    const size_t at = size_t(i) * 12;
    seg_t& sg = segs[i];
    const int32_t v1 = P_MapShortUnsigned(data.u16(at));
    const int32_t v2 = P_MapShortUnsigned(data.u16(at + 2));
    if (v1 >= numvertexes) BadEntry(data, i, OutOfRange("start vertex", v1, numvertexes));
    if (v2 >= numvertexes) BadEntry(data, i, OutOfRange("end vertex", v2, numvertexes));
    sg.v1 = &vertexes[v1];
    sg.v2 = &vertexes[v2];
    // The 16-bit angle fills the upper half of the 32-bit one: 0x4000, a quarter turn, becomes
    // 0x40000000. The unsigned cast keeps the sign from spreading before the shift.
    sg.angle = angle_t(uint32_t(uint16_t(data.s16(at + 4))) << 16);
    const int32_t linenum = P_MapShortUnsigned(data.u16(at + 6));
    if (linenum >= numlines) BadEntry(data, i, OutOfRange("line", linenum, numlines));
    const int32_t side = P_MapShortUnsigned(data.u16(at + 8));
    if (side > 1) BadEntry(data, i, FormatText("side %d is neither 0 nor 1", side));
    line_t* ld = &lines[linenum];
    // The -1 of a missing side would otherwise index the side array just below.
    if (ld->sidenum[side] < 0) BadEntry(data, i, FormatText("line %d has no side %d", linenum, side));
    sg.offset = int32_t(data.s16(at + 10)) << FRACBITS;
    sg.linedef = ld;
    sg.sidedef = &sides[ld->sidenum[side]];
    sg.frontsector = sg.sidedef->sector;
    sg.backsector = nullptr;
    if (ld->flags & ML_TWOSIDED) {
      // Flipping the lowest bit gives the opposite side, 0 for 1 and 1 for 0.
      const int32_t other = ld->sidenum[side ^ 1];
      if (other == -1) {
        I_Warning(FormatText("P_LoadSegs(): Line %d is marked with ML_TWOSIDED flag without backsector\r\n", linenum));
        // The flag is cleared on the line itself, so later segs of that line neither warn again
        // nor look for a back sector.
        ld->flags &= uint16_t(~ML_TWOSIDED);
      } else {
        sg.backsector = sides[other].sector;
      }
    }
    sg.miniseg = 0;
    sg.index = i;
    // Comes last because it reads the end points and the miniseg mark set above.
    sg.gllength = P_GLSegLength(sg);
  }
}

// Length in map units, 0 for a miniseg or a seg without both ends. The differences are taken in 64
// bits because two fixed-point coordinates can lie further apart than 32 bits hold. Ends 3 and 4
// units apart in x and y give 5.
float P_GLSegLength(const seg_t& seg) {
  if (seg.miniseg || !seg.v1 || !seg.v2) return 0.0f;
  const float dx = float(int64_t(seg.v2->x) - seg.v1->x) / 65536.0f;
  const float dy = float(int64_t(seg.v2->y) - seg.v1->y) / 65536.0f;
  return std::sqrt(dx * dx + dy * dy);
}

// Runs after either way of loading, from GL nodes or from the map's lumps, and before any code
// follows these indexes. Whatever is out of order ends the load.
void P_CheckLevelIndexes() {
  if (numsegs <= 0 || numsubsectors <= 0) NoNodesError();
  const maplump_t noss(-1, "SSECTORS");
  for (int32_t i = 0; i < numsubsectors; i++) {
    const subsector_t& ss = subsectors[i];
    // P_GroupLines finds the sector of a subsector through its segs, so an empty one could not be
    // placed.
    if (ss.numlines < 1) BadEntry(noss, i, "no segs");
    if (int64_t(ss.firstline) + ss.numlines > numsegs)
      BadEntry(noss, i, FormatText("segs %d..%d out of range 0..%d", ss.firstline, ss.firstline + ss.numlines - 1,
                                   numsegs - 1));
  }
  // Segs and subsectors without nodes are accepted; there is no tree to walk then.
  if (numnodes <= 0) return;
  // Every child in range, and the tree from its root meets each node once.
  const maplump_t nonodes(-1, "NODES");
  std::vector<uint8_t> met(size_t(numnodes), 0);
  // The root is the last node. It is marked as met at once, so a child that leads back to it is
  // caught as well.
  std::vector<int32_t> stack{numnodes - 1};
  met[size_t(numnodes - 1)] = 1;
  while (!stack.empty()) {
    const int32_t n = stack.back();
    stack.pop_back();
    for (int j = 0; j < 2; j++) {
      const uint32_t c = nodes[n].children[j];
      const char* which = j == 0 ? "right child" : "left child";
      if (c & NF_SUBSECTOR) {
        const int32_t s = int32_t(c & ~NF_SUBSECTOR);
        if (s >= numsubsectors)
          BadEntry(nonodes, n, FormatText("%s subsector %d out of range 0..%d", std::string(which), s, numsubsectors - 1));
        continue;
      }
      if (int32_t(c) >= numnodes) BadEntry(nonodes, n, OutOfRange(which, int32_t(c), numnodes));
      // A node met twice means a loop or a shared branch. In a loop this walk, like a descent
      // through the tree, would never end. Nodes that the root does not reach are not looked at.
      if (met[c]) BadEntry(nonodes, n, FormatText("%s %d is reached twice from the root", std::string(which), int32_t(c)));
      met[c] = 1;
      stack.push_back(int32_t(c));
    }
  }
}

// Ties subsectors, lines and sectors together. Both list sets are made in two passes: count the
// entries of each sector, cut one shared block into pieces of that length, then fill the pieces.
// It needs the block map loaded, because the block boxes are cut to its size.
void P_GroupLines() {
  // Each subsector's sector, and each sector's subsectors.
  for (int32_t i = 0; i < numsubsectors; i++) {
    subsector_t& ss = subsectors[i];
    ss.sector = nullptr;
    for (int32_t j = 0; j < ss.numlines; j++) {
      const seg_t& sg = segs[ss.firstline + j];
      // The first seg with a side decides the sector; segs without one say nothing about it and
      // are passed over.
      if (sg.sidedef) {
        ss.sector = sg.sidedef->sector;
        break;
      }
    }
    if (!ss.sector) I_Error("P_GroupLines(): Subsector %d is not part of a sector", i);
    ss.sector->numsubsectors++;
  }
  int32_t* sslists = static_cast<int32_t*>(Z_Malloc(std::max(1, numsubsectors) * 4, ZT_LEVEL, nullptr));
  int32_t* fill = sslists;
  for (int32_t i = 0; i < numsectors; i++) {
    // Each list starts where the one before ends: counts of 2, 0 and 3 give starts 0, 2 and 2. The
    // count is then set to 0 and grows back as the fill position in the next loop.
    sectors[i].subsectorlist = fill;
    fill += sectors[i].numsubsectors;
    sectors[i].numsubsectors = 0;
  }
  for (int32_t i = 0; i < numsubsectors; i++) {
    sector_t* s = subsectors[i].sector;
    s->subsectorlist[s->numsubsectors++] = i;
  }
  levelscratchsize = std::max(1, std::max(numsectors, numsubsectors));
  levelscratch = static_cast<int32_t*>(Z_Malloc(levelscratchsize * 4, ZT_LEVEL, nullptr));

  // Lines per sector.
  int32_t total = 0;
  for (int32_t i = 0; i < numlines; i++) {
    line_t& ld = lines[i];
    if (!ld.frontsector) {
      if (ld.backsector)
        I_Warning(FormatText("P_GroupLines(): Line %d is missing frontsector\r\n", i));
      else
        I_Warning(FormatText("P_GroupLines(): Line %d is missing frontsector & backsector\r\n", i));
    } else {
      ld.frontsector->linecount++;
      total++;
    }
    // A line with the same sector on both sides is counted once. The appending loop further down
    // uses the same conditions, or the lists would overrun their pieces.
    if (ld.backsector && ld.backsector != ld.frontsector) {
      ld.backsector->linecount++;
      total++;
    }
  }

  // Translucent lines.
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& ld = lines[i];
    // Special 260 with tag 0 affects only its own line, with another tag all lines of that tag.
    // Special 121 affects only its own line.
    if (ld.special == 260) {
      if (ld.tag == 0) {
        lines[i].renderflags |= RF_TRANSLUCENT;
      } else {
        for (int32_t j = 0; j < numlines; j++)
          if (lines[j].tag == ld.tag) lines[j].renderflags |= RF_TRANSLUCENT;
      }
    } else if (ld.special == 121) {
      lines[i].renderflags |= RF_TRANSLUCENT;
    }
  }

  // One array holds every sector's line list, each in line order.
  line_t** linebuffer = static_cast<line_t**>(Z_Malloc(std::max(1, total) * int32_t(sizeof(line_t*)), ZT_LEVEL, nullptr));
  line_t** next = linebuffer;
  for (int32_t i = 0; i < numsectors; i++) {
    sector_t& s = sectors[i];
    s.lines = next;
    next += s.linecount;
    // Reset to serve as the fill position; append raises it back to the counted value.
    s.linecount = 0;
    M_ClearBox(s.bbox);
  }
  auto append = [](sector_t* s, line_t* ld) {
    s->lines[s->linecount++] = ld;
    M_AddToBox(s->bbox, ld->v1->x, ld->v1->y);
    M_AddToBox(s->bbox, ld->v2->x, ld->v2->y);
  };
  for (int32_t i = 0; i < numlines; i++) {
    line_t* ld = &lines[i];
    if (ld->frontsector) append(ld->frontsector, ld);
    if (ld->backsector && ld->backsector != ld->frontsector) append(ld->backsector, ld);
  }
  int32_t counted = 0;
  for (int32_t i = 0; i < numsectors; i++) counted += sectors[i].linecount;
  // Both passes have to agree on the number of entries, otherwise lists would overlap in the
  // shared block.
  if (counted != total) I_Error("P_GroupLines(): miscounted");

  for (int32_t i = 0; i < numsectors; i++) {
    sector_t& s = sectors[i];
    if (largemap) {
      // On a large map each edge is halved before the addition, so the sum cannot leave 32 bits.
      // The price is at most the lowest fixed-point bits.
      s.soundorg.x = s.bbox[BOXRIGHT] / 2 + s.bbox[BOXLEFT] / 2;
      s.soundorg.y = s.bbox[BOXTOP] / 2 + s.bbox[BOXBOTTOM] / 2;
    } else {
      s.soundorg.x = (s.bbox[BOXRIGHT] + s.bbox[BOXLEFT]) / 2;
      s.soundorg.y = (s.bbox[BOXTOP] + s.bbox[BOXBOTTOM]) / 2;
    }
    int32_t block;
    // The box is widened by MAXRADIUS, so that it also covers the cells of things standing just
    // outside the sector, and is then cut to the grid: the top and right to the last cell, the
    // bottom and left to 0.
    block = P_BlockRow(s.bbox[BOXTOP] + MAXRADIUS);
    s.blockbox[BOXTOP] = block >= bmapheight ? bmapheight - 1 : block;
    block = P_BlockRow(s.bbox[BOXBOTTOM] - MAXRADIUS);
    s.blockbox[BOXBOTTOM] = block < 0 ? 0 : block;
    block = P_BlockColumn(s.bbox[BOXRIGHT] + MAXRADIUS);
    s.blockbox[BOXRIGHT] = block >= bmapwidth ? bmapwidth - 1 : block;
    block = P_BlockColumn(s.bbox[BOXLEFT] - MAXRADIUS);
    s.blockbox[BOXLEFT] = block < 0 ? 0 : block;
  }

  // Custom colormaps of line special 242 go to its front side's sector.
  for (int32_t i = 0; i < numlines; i++) {
    const line_t& ld = lines[i];
    if (ld.special != 242 || ld.sidenum[0] < 0) continue;
    const side_t& sd = sides[ld.sidenum[0]];
    // Undoes the packing of SideTexture: -4 becomes colormap 3 again. This must happen before the
    // next loop, which wipes the negative values.
    if (sd.toptexture < 0) sd.sector->topmap = ~sd.toptexture;
    if (sd.bottomtexture < 0) sd.sector->bottommap = ~sd.bottomtexture;
    if (sd.midtexture < 0) sd.sector->midmap = ~sd.midtexture;
  }
  for (int32_t i = 0; i < numsides; i++) {
    side_t& sd = sides[i];
    // From here on these fields hold texture numbers only; a colormap left in them would be a
    // negative index.
    if (sd.toptexture < 0) sd.toptexture = 0;
    if (sd.bottomtexture < 0) sd.bottomtexture = 0;
    if (sd.midtexture < 0) sd.midtexture = 0;
  }
}

// Moves seg vertexes that lie beside their sloping line to the nearest point on it. Horizontal and
// vertical lines are skipped, as are minisegs.
void P_SnapSegVerticesToLines() {
  std::vector<uint8_t> moved(size_t(numvertexes), 0);
  for (int32_t i = 0; i < numsegs; i++) {
    const seg_t& sg = segs[i];
    const line_t* ld = sg.linedef;
    if (sg.miniseg || !ld || ld->dx == 0 || ld->dy == 0) continue;
    for (vertex_t* v : {sg.v1, sg.v2}) {
      const size_t n = size_t(P_VertexNumber(v));
      if (moved[n]) continue;
      // Marked before the test for the line's own ends. A vertex that is an end of the first
      // sloping line it is met with thus stays put for good, and no vertex is moved twice by
      // different lines.
      moved[n] = 1;
      if (v == ld->v1 || v == ld->v2) continue;
      // Whole units keep the products below inside 64 bits. A line shorter than one unit in both
      // directions gives 0 for both, and the zero divisor is then skipped.
      const int64_t a = ld->dx / 65536, b = ld->dy / 65536;
      const int64_t den = a * a + b * b;
      if (den == 0) continue;
      const int64_t x1 = ld->v1->x, y1 = ld->v1->y, x = v->x, y = v->y;
      // The foot of the perpendicular from the vertex to the line. With a and b of 1, the line
      // starting at (0,0) and the vertex at (4,2), both sums are 6 and the divisor is 2, so the
      // vertex moves to (3,3).
      const int64_t nx = a * a * x + b * b * x1 + a * b * (y - y1);
      const int64_t ny = b * b * y + a * a * y1 + a * b * (x - x1);
      v->x = fixed_t(std::nearbyint(double(nx) / double(den)));
      v->y = fixed_t(std::nearbyint(double(ny) / double(den)));
    }
  }
}

namespace {

void ReadMapThing(const maplump_t& data, int32_t i, mapthing_t& mt) {
  const size_t at = size_t(i) * 10;
  mt.x = data.s16(at);
  mt.y = data.s16(at + 2);
  mt.angle = data.s16(at + 4);
  mt.type = data.s16(at + 6);
  mt.options = data.s16(at + 8);
}

}  // namespace

// Goes over the lump twice. The slope things come first and their slopes are set up before the
// second pass spawns the objects. mt is one local record overwritten for each entry, so the
// pointer handed out is good only during the call.
void P_LoadThings(int32_t lump) {
  const maplump_t data(lump, "THINGS");
  const int32_t count = data.count(10);
  mapthing_t mt;
  P_ResetSlopeThingCount();
  for (int32_t i = 0; i < count; i++) {
    ReadMapThing(data, i, mt);
    if (P_IsSlopeThing(uint16_t(mt.type))) P_SpawnSlopeThing(&mt);
  }
  P_SetupThingSlopes();
  for (int32_t i = 0; i < count; i++) {
    ReadMapThing(data, i, mt);
    if (P_CanSpawnMapThing(uint16_t(mt.type))) P_SpawnMapThing(&mt);
  }
  if (hidedoublicatedbarrels) P_HideDuplicatedBarrels();
}

void P_HideDuplicatedBarrels() {
  if (MT_BARREL < 0) return;
  // Barrels by position, in ring order: of every pair standing at the same
  // point, the earlier one is hidden (so of three, the first two).
  struct spot_t {
    fixed_t x, y, z;
    bool operator==(const spot_t&) const = default;
  };
  struct spothash_t {
    size_t operator()(const spot_t& s) const {
      // x and y fill the two halves of one 64-bit word; the unsigned casts keep a negative y from
      // spilling into the half of x. Spots that share a hash are still told apart by the
      // comparison.
      return std::hash<uint64_t>()((uint64_t(uint32_t(s.x)) << 32 | uint32_t(s.y)) ^ (uint64_t(uint32_t(s.z)) * 0x9E3779B97F4A7C15ull));
    }
  };
  std::unordered_map<spot_t, mobj_t*, spothash_t> last;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // The ring also holds thinkers of other kinds; only those run by P_MobjThinker may be read as
    // an object.
    if (t->function != thinkfunc_t(P_MobjThinker)) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if (mo->type != MT_BARREL) continue;
    // A new spot starts out as null. The reference then takes the current barrel, so the last one
    // at a spot stays visible. Hidden ones get only the drawing flag and remain in the level.
    mobj_t*& earlier = last[spot_t{mo->x, mo->y, mo->z}];
    if (earlier) earlier->flags2_ex |= MF2_EX_DONTDRAW;
    earlier = mo;
  }
}

// The lumps are found by their fixed distance from the marker, but read in order of need: sectors
// before the sides that point to them, sides before lines, lines before the block map and the
// segs. Without gwa the map's own subsectors, nodes and segs are used.
void P_LoadLevelLumps(int32_t marker, const TGWAFile* gwa) {
  ND_LoadVertexes(marker + 4, gwa);
  P_LoadSectors(marker + 8);
  P_LoadSideDefs(marker + 3);
  P_LoadLineDefs(marker + 2);
  P_LoadBlockMap(marker + 10);
  if (gwa) {
    gwa->LoadSubsectors();
    gwa->LoadNodes();
    ND_LoadSegs(*gwa);
  } else {
    P_LoadSubsectors(marker + 6);
    P_LoadNodes(marker + 7);
    P_LoadSegs(marker + 5);
  }
  P_CheckLevelIndexes();

  const int32_t reject = marker + 9;
  // A missing or empty REJECT is allowed and leaves a null matrix of size 0.
  if (reject < numlumps && W_LumpLength(reject) > 0) {
    rejectmatrixsize = W_LumpLength(reject);
    rejectmatrix = static_cast<uint8_t*>(W_CacheLumpNum(reject, ZT_LEVEL));
  } else {
    rejectmatrix = nullptr;
    rejectmatrixsize = 0;
  }

  P_GroupLines();
  P_Spawn3dFloors();
  // Comes before the renderer's seg lengths are calculated, so that they follow the moved
  // vertexes.
  P_SnapSegVerticesToLines();
  rendererhooks.R_CalcLevelHeightRange();
  rendererhooks.R_CalcSegLengths();
  P_SpawnSlopes();
  P_BuildSectorAffectees();
  P_SpawnUnderwaterSectors();
  if (autoadjustmissingtextures) P_AdjustMissingTextures();
  P_SetupBridges();
  rendererhooks.R_PrecalcPointInSubSector();
}

// The order of the numbered steps matters: the old level has to be gone before anything is
// allocated with the level tag, and the geometry has to stand before things and specials are
// spawned.
void P_SetupLevel(int32_t episode, int32_t map) {
  const bool dev = DevParm();
  // 1. Totals, the time freeze, the random-monster seed.
  totalkills = totalitems = totalsecret = 0;
  timefrozen = false;
  // A network game shares its seed: every node replaces the same monsters.
  randommonsterseed =
      levelsetuphooks.demoactive && levelsetuphooks.demoactive() ? 0 : M_LevelMonsterSeed(episode, map);
  // The table-random walk step; a demo brings its own.
  if (!(levelsetuphooks.keepwalkstep && levelsetuphooks.keepwalkstep())) rndwalkstep = M_LevelWalkStep(episode, map);
  // 2. Level statistics and the players' counters.
  if (levelsetuphooks.resetlevelstats) levelsetuphooks.resetlevelstats();
  for (player_t& p : players) {
    p.killcount = p.itemcount = p.secretcount = 0;
    p.reserved3[0] = p.reserved3[1] = 0;
    p.lastbreathtic = 0;
  }
  // The first player tic sets the real value; until then the ticker knows
  // that the level has not run yet.
  players[consoleplayer].viewz = 1;
  // 3. Sound, then the previous level's memory.
  if (levelsetuphooks.startlevelsound) levelsetuphooks.startlevelsound();
  if (levelsetuphooks.freeleveltextures) levelsetuphooks.freeleveltextures();
  // Tasks still running may read the old level, so both waits have to end before its memory is
  // freed.
  rendererhooks.R_JoinFrameTasks();
  MT_WaitAllTasks();
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  rendererhooks.R_ResetLevelCaches();
  P_InitThinkers();
  P_InitIntercepts();
  W_Reload();

  // 4.
  levelmapname = P_GetMapName(episode, map);
  PrintText("\r\n-------------\r\n");
  PrintText(FormatText("Loading %s\r\n", levelmapname));
  if (spawnrandommonsters) PrintText(FormatText(" Random monsters seed=%d\r\n", randommonsterseed));

  // 5.
  P_TranslateUDMFMap(levelmapname);
  // Incomplete nodes are not fatal yet, as GL nodes may still take their place; the decision falls
  // once gwa is known.
  const bool complete = ND_NodesCheck(levelmapname);
  if (levelsetuphooks.linkscriptevents) levelsetuphooks.linkscriptevents(levelmapname);
  // Looked up only after the translation and the node check, so that the number fits the lump
  // directory as those steps leave it.
  const int32_t marker = W_GetNumForName(levelmapname, 0);
  leveltime = 0;

  // 6. The OpenGL program first takes the GL nodes that sit in the lump
  // directory beside the map. Else the map's GL node file, checked against
  // the map; without one the map's own nodes are used.
  std::unique_ptr<TGWAFile> gwa;
  glmarker = -1;
  if (levelsetuphooks.directoryglnodes) gwa = levelsetuphooks.directoryglnodes(marker);
  const bool directory = gwa != nullptr;
  if (!directory) gwa = ND_OpenCachedGWA(levelmapname);
  if (!gwa) glversion = 0;
  // A map without its nodes, which neither a rebuild nor GL nodes gave.
  if (!complete && !gwa) NoNodesError();
  if (directory)
    PrintText(FormatText(" GL nodes v%d found (%s)\r\n", glversion, gwa->filename));
  else if (!gwa && levelsetuphooks.directoryglnodes)
    PrintText(" GL nodes not found, using standard nodes\r\n");

  // 7. to 11.
  P_LoadLevelLumps(marker, gwa.get());
  // The arrays are filled by now, so the GL node data is released before the spawning begins.
  gwa.reset();

  // 12.
  numdeathmatchstarts = 0;
  if (levelsetuphooks.resetspawnqueues) levelsetuphooks.resetspawnqueues();
  if (dev) PrintText("P_LoadThings()\r\n");
  P_LoadThings(marker + 1);
  P_SetupFlatAngles();

  // 13. and 14.
  if (levelsetuphooks.deathmatchspawnplayers) levelsetuphooks.deathmatchspawnplayers();
  P_ClearItemRespawnQueue();

  // 15.
  if (dev) PrintText("P_SpawnSpecials()\r\n");
  P_SpawnSpecials();
  if (dev) PrintText("P_GlobalAdjustSwimming()\r\n");
  P_GlobalAdjustSwimming();
  // The renderer's 32-bit caches (its hook prints the step's line in
  // development mode; a renderer without them has no step).
  rendererhooks.R_Clear32Cache();

  // 16.
  if (levelsetuphooks.precachewanted && levelsetuphooks.precachewanted()) {
    if (dev) PrintText("R_PrecacheLevel()\r\n");
    rendererhooks.R_PrecacheLevel();
    if (dev) PrintText("S_PrecacheSounds()\r\n");
    if (levelsetuphooks.precachesounds) levelsetuphooks.precachesounds();
  }

  if (levelsetuphooks.preprocesslevel) {
    if (dev) PrintText("glh_PreprocessLevel()\r\n");
    levelsetuphooks.preprocesslevel();
  }

  // 17.
  rendererhooks.R_SetInterpolateSkipTics(2);
}

// Prepares tables, console commands and class registrations that do not belong to a single level;
// P_SetupLevel makes none of these calls itself.
void P_Init() {
  P_InitSwitchList();
  P_InitPicAnims();
  P_InitFTAnims();
  rendererhooks.R_InitSprites();
  P_InitMusInfo();
  C_AddCmd("suicide", P_CmdSuicide);
  C_AddCmd("doadjustmissingtextures", Cmd_doadjustmissingtextures);
  P_RegisterMoverClasses();
  P_RegisterLightClasses();
  P_RegisterScrollClasses();
}

// Empty, as the level memory is freed by its tag at the start of the next P_SetupLevel and not
// here.
void P_ShutDown() {}
