// The sample maps read back from their lumps, the map builder's own errors
// and the generator's check of a damaged WAD.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "support/capture.h"
#include "support/tempdir.h"
#include "zorvsample_fixture.h"
#include "zs_check.h"
#include "zs_content.h"
#include "zs_maps.h"
#include "zs_nodes.h"
#include "zs_sample.h"

using namespace sampletest;
using testsupport::TempDir;

namespace {

// One decoded line record. The fields are read unsigned except tag, so a line without a back side
// keeps 0xFFFF (65535) in back, not -1; front and back index map_t::sides.
struct line_t {
  int32_t v1, v2, flags, special, tag, front, back;
};
// The record's two texture offsets are not kept. The names stand in the order of the lump: top,
// bottom, middle.
struct side_t {
  std::string top, bottom, middle;
  int32_t sector;
};
// The ceiling picture and the light level are not kept, which is why ReadMap jumps from byte 4 to
// byte 22 of the record.
struct sector_t {
  int32_t floor, ceiling;
  std::string floorpic;
  int32_t special, tag;
};
struct thing_t {
  int32_t x, y, type;
};

// Holds one map as plain arrays that refer to each other by index: a line names vertexes and
// sides, a side names its sector. The accessors follow these indexes without a range check, so
// they need a map whose indexes are valid.
struct map_t {
  std::vector<std::pair<int32_t, int32_t>> vertexes;
  std::vector<line_t> lines;
  std::vector<side_t> sides;
  std::vector<sector_t> sectors;
  std::vector<thing_t> things;

  const sector_t& Front(const line_t& l) const { return sectors[size_t(sides[size_t(l.front)].sector)]; }
  // Returns null for a one-sided line, so callers test the result before reading heights. The
  // pointer goes into sectors and holds only as long as that vector is not changed.
  const sector_t* Back(const line_t& l) const {
    return l.back == 0xFFFF ? nullptr : &sectors[size_t(sides[size_t(l.back)].sector)];
  }
  // Gives -1 for a one-sided line, a value no sector index has, so comparing the result with a
  // sector needs no separate test.
  int32_t BackIndex(const line_t& l) const { return l.back == 0xFFFF ? -1 : sides[size_t(l.back)].sector; }
  // The bounding box of a sector's lines holds the point (the sample's
  // sectors are rectangles or unions of them).
  bool Inside(int32_t sector, int32_t x, int32_t y) const {
    // The box starts inside out, so the first vertex sets all four edges. A sector that no line
    // touches leaves it that way, and no point is inside.
    int32_t x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
    for (const line_t& l : lines) {
      // A line bounds the sector if either of its sides faces it; looking at front sides alone
      // would lose edges shared with a neighbour that owns the front.
      if (sides[size_t(l.front)].sector != sector && BackIndex(l) != sector) continue;
      for (const int32_t v : {l.v1, l.v2}) {
        x1 = std::min(x1, vertexes[size_t(v)].first);
        x2 = std::max(x2, vertexes[size_t(v)].first);
        y1 = std::min(y1, vertexes[size_t(v)].second);
        y2 = std::max(y2, vertexes[size_t(v)].second);
      }
    }
    // The comparison is strict: a point on the edge of the box counts as outside.
    return x > x1 && x < x2 && y > y1 && y < y2;
  }
  bool HasThing(int32_t type) const {
    for (const thing_t& t : things)
      if (t.type == type) return true;
    return false;
  }
  bool HasLine(const std::function<bool(const line_t&)>& test) const {
    for (const line_t& l : lines)
      if (test(l)) return true;
    return false;
  }
};

// Finds the map's marker and decodes the lumps by their fixed places after it: 1 things, 2 lines,
// 3 sides, 4 vertexes, 8 sectors. The names at those places are checked first, but a wrong name
// only records a failure and reading goes on.
map_t ReadMap(const std::vector<lump_t>& w, const std::string& name) {
  map_t m;
  const int marker = Find(w, name);
  EXPECT_GE(marker, 0) << name;
  // With no marker the map stays empty, so the caller goes on to report missing features instead
  // of indexing from a negative place.
  if (marker < 0) return m;
  for (int i = 0; i < 10; i++) EXPECT_EQ(w[size_t(marker + 1 + i)].name, ZS_MAPLUMPS[i]) << name;
  const std::vector<uint8_t>& things = w[size_t(marker + 1)].data;
  const std::vector<uint8_t>& lines = w[size_t(marker + 2)].data;
  const std::vector<uint8_t>& sides = w[size_t(marker + 3)].data;
  const std::vector<uint8_t>& vertexes = w[size_t(marker + 4)].data;
  const std::vector<uint8_t>& sectors = w[size_t(marker + 8)].data;
  for (size_t at = 0; at + 4 <= vertexes.size(); at += 4)
    m.vertexes.push_back({S16(vertexes, at), S16(vertexes, at + 2)});
  // A line record is 14 bytes: two vertexes, flags, special, tag, front and back side. The loop
  // condition leaves out a cut-off record at the end of the lump, as in the other loops here.
  for (size_t at = 0; at + 14 <= lines.size(); at += 14)
    m.lines.push_back({U16(lines, at), U16(lines, at + 2), U16(lines, at + 4), U16(lines, at + 6), S16(lines, at + 8),
                       U16(lines, at + 10), U16(lines, at + 12)});
  for (size_t at = 0; at + 30 <= sides.size(); at += 30)
    m.sides.push_back({Name8(sides, at + 4), Name8(sides, at + 12), Name8(sides, at + 20), U16(sides, at + 28)});
  for (size_t at = 0; at + 26 <= sectors.size(); at += 26)
    m.sectors.push_back(
        {S16(sectors, at), S16(sectors, at + 2), Name8(sectors, at + 4), S16(sectors, at + 22), S16(sectors, at + 24)});
  for (size_t at = 0; at + 10 <= things.size(); at += 10)
    m.things.push_back({S16(things, at), S16(things, at + 2), U16(things, at + 6)});
  // Only the first vertex and the front side of each line are compared with the array sizes; v2,
  // back and the sides' sector numbers are taken as read.
  for (const line_t& l : m.lines) {
    EXPECT_LT(size_t(l.v1), m.vertexes.size());
    EXPECT_LT(size_t(l.front), m.sides.size());
  }
  return m;
}

// The features every sample map holds, each read from the map's lumps.
const struct feature_t {
  // Completes the failure message, as in "E1M1 lacks a door", so it is worded as a noun phrase.
  const char* name;
  std::function<bool(const map_t&)> holds;
} FEATURES[] = {
    {"a door",
     [](const map_t& m) {
       // A shut door is a sector of no height behind the line: its floor and ceiling are equal.
       return m.HasLine(
           [&](const line_t& l) { return l.special == 1 && m.Back(l) && m.Back(l)->floor == m.Back(l)->ceiling; });
     }},
    {"a key-card door and its card",
     [](const map_t& m) {
       // Both halves are needed: the card lying in the map and a shut door whose line has special
       // 26. Either alone would leave the pair unusable.
       return m.HasThing(5) && m.HasLine([&](const line_t& l) {
         return l.special == 26 && m.Back(l) && m.Back(l)->floor == m.Back(l)->ceiling;
       });
     }},
    {"a lift raised above the floor that calls it",
     [](const map_t& m) {
       // The calling line must border the lift itself: the sector behind it carries the line's
       // tag. Tag 0 is refused because a line and a sector that both have no tag would otherwise
       // match.
       return m.HasLine([&](const line_t& l) {
         return l.special == 62 && l.tag != 0 && m.Back(l) && m.Back(l)->tag == l.tag &&
                m.Back(l)->floor > m.Front(l).floor;
       });
     }},
    {"stairs of three steps or more started by a switch",
     [](const map_t& m) {
       for (const line_t& sw : m.lines) {
         // rfind with position 0 can match only at the start, so this asks whether the switch's
         // middle texture begins with SW1.
         if (sw.special != 7 || m.sides[size_t(sw.front)].middle.rfind("SW1", 0) != 0) continue;
         for (size_t s = 0; s < m.sectors.size(); s++) {
           if (m.sectors[s].tag != sw.tag) continue;
           // Follow the steps: a two-sided line from the current step to a
           // sector of the same floor picture.
           std::set<int32_t> steps = {int32_t(s)};
           // The walk goes from the tagged sector over lines whose front faces the current step.
           // It takes the first fitting line and never turns back. The set of visited steps makes
           // it end, since each round must add a new sector.
           int32_t current = int32_t(s);
           for (bool more = true; more;) {
             more = false;
             for (const line_t& l : m.lines) {
               const int32_t back = m.BackIndex(l);
               if (m.sides[size_t(l.front)].sector != current || back < 0 || steps.count(back)) continue;
               // Steps are compared with the picture of the first one, so the walk stops where the
               // floor picture changes, such as at the landing after the stairs.
               if (m.sectors[size_t(back)].floorpic != m.sectors[s].floorpic) continue;
               steps.insert(back);
               current = back;
               more = true;
               break;
             }
           }
           // The count includes the tagged sector: that one and two more reached from it make
           // three steps.
           if (steps.size() >= 3) return true;
         }
       }
       return false;
     }},
    {"a teleporter and its destination",
     [](const map_t& m) {
       // The line's tag leads to a sector, and a thing of type 14 must stand within that sector's
       // box. Lines with tag 0 are passed over, as they would match every untagged sector.
       for (const line_t& l : m.lines) {
         if (l.special != 97 || l.tag == 0) continue;
         for (size_t s = 0; s < m.sectors.size(); s++)
           if (m.sectors[s].tag == l.tag)
             for (const thing_t& t : m.things)
               if (t.type == 14 && m.Inside(int32_t(s), t.x, t.y)) return true;
       }
       return false;
     }},
    {"a secret sector",
     [](const map_t& m) {
       for (const sector_t& s : m.sectors)
         if (s.special == 9) return true;
       return false;
     }},
    {"an exit switch",
     [](const map_t& m) {
       // The switch picture is looked for in the middle texture because that is the one a
       // one-sided wall shows.
       return m.HasLine([&](const line_t& l) {
         return l.special == 11 && l.back == 0xFFFF && m.sides[size_t(l.front)].middle.rfind("SW1", 0) == 0;
       });
     }},
    {"a player start and deathmatch starts", [](const map_t& m) { return m.HasThing(1) && m.HasThing(11); }},
    {"two kinds of monster", [](const map_t& m) { return m.HasThing(3001) && m.HasThing(3004); }},
    {"the weapon, ammunition, health and a power-up",
     [](const map_t& m) { return m.HasThing(5010) && m.HasThing(2007) && m.HasThing(2011) && m.HasThing(2025); }},
};

TEST(SampleMaps, EveryMapHoldsEveryFeature) {
  for (const std::string& name : ZS_MapNames()) {
    const map_t m = ReadMap(Sample(), name);
    // EXPECT rather than ASSERT, so one run lists every missing feature of every map.
    for (const feature_t& f : FEATURES) EXPECT_TRUE(f.holds(m)) << name << " lacks " << f.name;
  }
  // The episode ends with E1M3.
  EXPECT_LT(Find(Sample(), "E1M4"), 0);
  EXPECT_GE(Find(Sample(), "GL_E1M3"), 0);
}

// The first view of every map looks into its room: along the start's
// facing there are several cells of open floor, then the room's door, with
// the pistol in sight on the way.
TEST(SampleMaps, TheFirstViewLooksAcrossTheRoomAtItsDoor) {
  // Works on the map definitions and their character grid, not on the lumps: positions are columns
  // and rows of cells.
  for (const zsmapdef_t& m : ZS_SampleMaps()) {
    // These point into m.things. Should a type occur twice, the last thing of that type is used.
    const zsthing_t* start = nullptr;
    const zsthing_t* pistol = nullptr;
    for (const zsthing_t& t : m.things) {
      if (t.type == ZS_ED_PLAYER1) start = &t;
      if (t.type == ZS_ED_PISTOL) pistol = &t;
    }
    ASSERT_TRUE(start && pistol) << m.name;
    // The angle is in degrees, counted anticlockwise from east. Rows grow downwards, so the sine
    // is negated: an angle of 90 gives dy = -1, towards row 0.
    const double a = start->angle * M_PI / 180, dx = std::cos(a), dy = -std::sin(a);  // rows run south
    // The half cell puts the eye in the middle of its cell.
    double x = start->col + 0.5, y = start->row + 0.5, travelled = 0;
    char cell = ' ';
    // Walks in steps of an eighth of a cell until a wall '#' or the door 'd'. The grid is indexed
    // without a bounds check, so the walk relies on meeting one of these before the edge of the
    // map.
    while (travelled < 64) {
      x += dx / 8;
      y += dy / 8;
      travelled += 1.0 / 8;
      cell = m.rows[size_t(y)][size_t(x)];
      if (cell == '#' || cell == 'd') break;
    }
    EXPECT_EQ(cell, 'd') << m.name;
    // Measured from the middle of the start's cell. Looking along a row from column 2 (x = 2.5), a
    // door in column 7 is met after 4.5 and passes; one in column 6 is met after 3.5 and fails.
    EXPECT_GE(travelled, 4.0) << m.name;
    // The pistol lies within 30 degrees of the view's middle.
    const double px = pistol->col - start->col, py = pistol->row - start->row;
    // The facing (dx, dy) has length 1, so the dot product divided by the pistol's distance is the
    // cosine of the angle between them.
    const double cosine = (px * dx + py * dy) / std::hypot(px, py);
    // A cosine grows as the angle shrinks, so "greater" means nearer the middle. The limit is
    // about 0.866: a pistol 4 cells ahead and 2 aside gives 0.894 and passes, 3 ahead and 2 aside
    // gives 0.832 and fails.
    EXPECT_GT(cosine, std::cos(M_PI / 6)) << m.name;
  }
}

// The second map's feature area, read from its lumps: each feature is a
// line special or sector pair of the kind the level set-up acts on.
TEST(SampleMaps, TheSecondMapHoldsTheFeatureArea) {
  const map_t m = ReadMap(Sample(), "E1M2");
  // Collects the indexes of the sectors with this tag in rising order; the list is empty if there
  // are none.
  const auto tagged = [&](int32_t tag) {
    std::vector<int32_t> v;
    for (size_t s = 0; s < m.sectors.size(); s++)
      if (m.sectors[s].tag == tag) v.push_back(int32_t(s));
    return v;
  };
  // A slope line: the sloped sector in front is higher than the flat one
  // behind it, whose height the line's edge keeps.
  EXPECT_TRUE(m.HasLine([&](const line_t& l) {
    return l.special == 386 && l.tag == 0 && m.Back(l) && m.Front(l).floor > m.Back(l)->floor;
  }));
  // A 3D floor: its control sector in front is a slab (floor below ceiling)
  // that a walker fits under and can step onto from a floor of the map.
  bool slab = false;
  for (const line_t& l : m.lines) {
    if (l.special != 281) continue;
    const sector_t& control = m.Front(l);
    const std::vector<int32_t> held = tagged(l.tag);
    // Must be an ASSERT: held[0] is read next and does not exist if no sector has the tag.
    ASSERT_EQ(held.size(), 1u);
    const sector_t& room = m.sectors[size_t(held[0])];
    // The control sector's floor is the slab's underside and its ceiling is the slab's top. So
    // this is the room to walk below it, and the next line the room to stand on it; 56 is a
    // player's height.
    EXPECT_GE(control.floor - room.floor, 56);
    EXPECT_GT(room.ceiling - control.ceiling, 56);
    // A floor serves as the step if it lies above the underside, not above the top, and at most 24
    // below the top. For a slab from 64 to 100 that means floors from 76 to 100.
    bool reachable = false;
    for (const sector_t& s : m.sectors)
      reachable = reachable || (s.floor > control.floor && s.floor <= control.ceiling && s.floor + 24 >= control.ceiling);
    EXPECT_TRUE(reachable) << "no floor steps onto the slab";
    slab = true;
  }
  // Without this, a map with no line of special 281 would pass, since the loop would check
  // nothing.
  EXPECT_TRUE(slab);
  // A ladder: the tagged sector borders a floor higher than a step.
  bool ladder = false;
  for (const line_t& l : m.lines) {
    if (l.special != 282) continue;
    // Looks at each two-sided line that touches the tagged sector from either side. One of its two
    // floors is the sector's own, so the greater one minus that floor is how far the neighbour
    // rises: 24 can still be stepped up, more needs the ladder.
    for (const int32_t s : tagged(l.tag))
      for (const line_t& k : m.lines)
        if (m.Back(k) && (m.sides[size_t(k.front)].sector == s || m.BackIndex(k) == s))
          ladder = ladder || std::max(m.Front(k).floor, m.Back(k)->floor) - m.sectors[size_t(s)].floor > 24;
  }
  EXPECT_TRUE(ladder);
  // Water: a surface sector (14) and an under-water one (10) of one tag,
  // their boxes of one size, the under-water one closed by one-sided lines
  // only (the marking of under-water sectors spreads through two-sided
  // ones), and as high as a player.
  int32_t surface = -1, under = -1;
  for (size_t s = 0; s < m.sectors.size(); s++) {
    if (m.sectors[s].special == 14) surface = int32_t(s);
    if (m.sectors[s].special == 10) under = int32_t(s);
  }
  // Both indexes must have been found before they are used below, as -1 would index far outside
  // the sectors.
  ASSERT_GE(surface, 0);
  ASSERT_GE(under, 0);
  EXPECT_EQ(m.sectors[size_t(surface)].tag, m.sectors[size_t(under)].tag);
  EXPECT_EQ(m.sectors[size_t(under)].ceiling - m.sectors[size_t(under)].floor, 56);
  // Returns only width and height, so the two sectors may lie anywhere on the map and still
  // compare equal.
  const auto box = [&](int32_t sector) {
    // Held as least x, least y, greatest x, greatest y, starting inside out so that the first
    // vertex replaces them all.
    std::array<int32_t, 4> b = {32767, 32767, -32768, -32768};
    for (const line_t& l : m.lines) {
      if (m.sides[size_t(l.front)].sector != sector && m.BackIndex(l) != sector) continue;
      // The one-sided rule is tested here, as a side effect of box(under). The surface sector is
      // let off, as it may border its surroundings through two-sided lines.
      if (sector == under) {
        EXPECT_EQ(l.back, 0xFFFF) << "the under-water sector opens onto another";
      }
      for (const int32_t v : {l.v1, l.v2}) {
        b[0] = std::min(b[0], m.vertexes[size_t(v)].first);
        b[1] = std::min(b[1], m.vertexes[size_t(v)].second);
        b[2] = std::max(b[2], m.vertexes[size_t(v)].first);
        b[3] = std::max(b[3], m.vertexes[size_t(v)].second);
      }
    }
    return std::make_pair(b[2] - b[0], b[3] - b[1]);
  };
  EXPECT_EQ(box(surface), box(under));
  // A scrolling wall, and a switch that runs the map script (line flag
  // 0x400) with the door it opens shut.
  EXPECT_TRUE(m.HasLine([](const line_t& l) { return l.special == 85 && l.back == 0xFFFF; }));
  EXPECT_TRUE(m.HasLine([&](const line_t& l) {
    return (l.flags & 0x400) && l.special == 0 && m.sides[size_t(l.front)].middle == "SW1ZORV";
  }));
  bool shutdoor = false;
  // At least one sector with tag 13 must have no height, which is how a shut door looks in the
  // lumps.
  for (const sector_t& s : m.sectors) shutdoor = shutdoor || (s.tag == 13 && s.floor == s.ceiling);
  EXPECT_TRUE(shutdoor);
  // The statue, the lamps and the suit whose model stands in GLZorv3D.
  for (const int32_t type : {ZS_ED_STATUE, ZS_ED_LAMP, ZS_ED_FLICKERLAMP, ZS_ED_SUIT}) EXPECT_TRUE(m.HasThing(type)) << type;
  // The other maps keep their plan.
  for (const char* other : {"E1M1", "E1M3"}) {
    const map_t o = ReadMap(Sample(), other);
    EXPECT_FALSE(o.HasThing(ZS_ED_STATUE)) << other;
    EXPECT_FALSE(o.HasLine([](const line_t& l) { return l.special == 281 || l.special == 386; })) << other;
  }
}

TEST(SampleMaps, TheGeneratorsCheckFindsNothingInTheBuiltWad) {
  // The baseline for the damage tests below: as the unchanged WAD gives an empty list, what those
  // tests see reported comes from their change. A failure prints the problems found.
  EXPECT_EQ(ZS_CheckWad(ZORV_SAMPLE_WAD), std::vector<std::string>{});
}

// A copy of the sample with one change, checked.
std::vector<std::string> CheckChanged(const std::function<void(std::vector<lump_t>&)>& change) {
  // A copy, so the damage of one case does not reach the next one or other tests that read
  // Sample().
  std::vector<lump_t> lumps = Sample();
  change(lumps);
  TempDir d;
  EXPECT_TRUE(ZS_SaveLumps(lumps, d.file("changed.wad")));
  return ZS_CheckWad(d.file("changed.wad"));
}

// The offset counts from the marker, as in ReadMap, with 5 for the segs. The map must exist, as
// the index is not checked. The reference goes into w and is lost if lumps are added or removed.
std::vector<uint8_t>& MapLump(std::vector<lump_t>& w, const std::string& map, int offset) {
  return w[size_t(Find(w, map) + offset)].data;
}

TEST(SampleCheck, ADamagedWadIsReportedByMapLineOrLump) {
  const struct {
    const char* what;
    std::function<void(std::vector<lump_t>&)> change;
    // Only a part of the expected problem: the loops below search for it inside each reported
    // text.
    const char* message;
  } cases[] = {
      {"missing lump", [](std::vector<lump_t>& w) { w[size_t(Find(w, "STBAR"))].name = "STBAX"; },
       "lump STBAR is missing"},
      {"unknown texture", [](std::vector<lump_t>& w) { std::memcpy(MapLump(w, "E1M1", 3).data() + 4, "NOSUCHTX", 8); },
       "E1M1: side 0 names texture NOSUCHTX"},
      {"unknown flat", [](std::vector<lump_t>& w) { std::memcpy(MapLump(w, "E1M2", 8).data() + 4, "NOFLAT\0\0", 8); },
       "E1M2: sector 0 names flat NOFLAT"},
      {"unknown editor number",
       [](std::vector<lump_t>& w) {
         // The type is at byte 6 of a thing record, low byte first: 0x0F and 0x27 make 0x270F,
         // which is the 9999 of the message.
         MapLump(w, "E1M3", 1)[6] = 0x0F;
         MapLump(w, "E1M3", 1)[7] = 0x27;
       },
       "E1M3: thing 0 has editor number 9999"},
      {"vertex out of range",
       [](std::vector<lump_t>& w) {
         // Bytes 0 and 1 are the line's first vertex; FF 7F reads as 32767.
         MapLump(w, "E1M1", 2)[0] = 0xFF;
         MapLump(w, "E1M1", 2)[1] = 0x7F;
       },
       "E1M1: line 0 names a vertex that does not exist"},
      {"back side out of range",
       [](std::vector<lump_t>& w) {
         // Bytes 12 and 13 are the back side. The value is 0xFFFE because 0xFFFF would mean a line
         // without a back side, which is valid.
         MapLump(w, "E1M2", 2)[12] = 0xFE;
         MapLump(w, "E1M2", 2)[13] = 0xFF;
       },
       "E1M2: line 0 names a back side that does not exist"},
      {"lumps out of order", [](std::vector<lump_t>& w) { w[size_t(Find(w, "E1M1") + 2)].name = "LINES"; },
       "E1M1: lump 2 after the marker is not LINEDEFS"},
      {"patch number out of range",
       [](std::vector<lump_t>& w) {
         std::vector<uint8_t>& t = w[size_t(Find(w, "TEXTURE1"))].data;
         // The 32-bit value at byte 4 is the offset of the first texture. Its header takes 22
         // bytes, then the first patch starts with 4 bytes of origin, and the patch number
         // follows.
         const size_t at = U32(t, 4) + 22 + 4;
         t[at] = 0xFF;
         t[at + 1] = 0x00;
       },
       "names patch number 255"},
      {"PNAMES cut short", [](std::vector<lump_t>& w) { w[size_t(Find(w, "PNAMES"))].data.resize(10); },
       "PNAMES is damaged"},
      {"TEXTURE1 cut short", [](std::vector<lump_t>& w) { w[size_t(Find(w, "TEXTURE1"))].data.resize(6); },
       "TEXTURE1 is damaged"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> problems = CheckChanged(c.change);
    bool found = false;
    // Any of the problems may match, since one change can lead to several reports. If none does,
    // the first one is printed to show what was reported instead.
    for (const std::string& p : problems) found = found || p.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": " << (problems.empty() ? std::string("no problem reported") : problems[0]);
  }
  // An empty file must give one single problem, not one for each lump it lacks.
  TempDir d;
  d.write("empty.wad", "");
  EXPECT_EQ(ZS_CheckWad(d.file("empty.wad")).size(), 1u);
}

// The bytes are the characters alone, with no closing zero, as a text lump is stored.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(SampleCheck, DamagedFeatureLumpsAreReportedByName) {
  // Builds a change that replaces a whole lump, so the definitions it held before are gone too.
  // The text is captured by value because the change runs later, when the argument no longer
  // exists.
  const auto set = [](const char* lump, const std::string& text) {
    return [lump, text](std::vector<lump_t>& w) { w[size_t(Find(w, lump))].data = Text(text); };
  };
  const struct {
    const char* what;
    std::function<void(std::vector<lump_t>&)> change;
    const char* message;
  } cases[] = {
      {"voxel outside its markers", set("VOXELDEF", "VOXELDEF NOSUCH.KVX REPLACE SPRITE ZSTA\n"),
       "VOXELDEF names NOSUCH.KVX, which is no lump between VX_START and VX_END"},
      {"voxel sprite without frames", set("VOXELDEF", "VOXELDEF ZSTATUE.KVX REPLACE SPRITE QQQQ\n"),
       "replaces sprite QQQQ, which has no frames"},
      {"voxel model cut short", [](std::vector<lump_t>& w) { w[size_t(Find(w, "ZSTATUE"))].data.resize(900); },
       "voxel model ZSTATUE does not read"},
      {"model of an unknown state", set("MODELDEF", "STATE S_NOBODY0 MODEL zcanister.md2 FRAME 0\n"),
       "MODELDEF names state S_NOBODY0 of no actor"},
      {"model that is no entry", set("MODELDEF", "STATE S_SAMPLESUIT0 MODEL other.md2 FRAME 0\n"),
       "MODELDEF names other.md2, which is no pack entry"},
      {"model triangle out of range",
       [](std::vector<lump_t>& w) {
         std::vector<uint8_t>& md2 = w[size_t(Find(w, "ZCANMD2"))].data;
         // Byte 52 of an MD2 header holds the offset of the triangles. The byte written is the low
         // one of the first triangle's first vertex index.
         const size_t tris = U32(md2, 52);
         md2[tris] = 0x7F;
       },
       "model zcanister.md2 has triangle 0 naming a missing index"},
      {"model that is no MD2", [](std::vector<lump_t>& w) { w[size_t(Find(w, "ZCANMD2"))].data[0] = 'X'; },
       "is no MD2 model"},
      {"skin cut short", [](std::vector<lump_t>& w) { w[size_t(Find(w, "ZCANSKIN"))].data.resize(100); },
       "model skin zcanister.tga is no uncompressed TGA"},
      {"light bound to no definition",
       set("LIGHTDEF", "pointlight A\n{\n size 8\n}\nobject SampleLamp\n{\n frame ZLMPA { light B }\n}\n"),
       "LIGHTDEF binds light B, which it does not define"},
      {"light of an unknown object",
       set("LIGHTDEF", "pointlight A\n{\n size 8\n}\nobject Nobody\n{\n frame ZLMPA { light A }\n}\n"),
       "binds lights to Nobody, which is no actor"},
      {"light of a missing frame",
       set("LIGHTDEF", "pointlight A\n{\n size 8\n}\nobject SampleLamp\n{\n frame ZLMPZ { light A }\n}\n"),
       "frame ZLMPZ, which no sprite lump has"},
      {"entry of a missing lump", set("PK3ENTRY", "ZCANMD2 = zcanister.md2\nNOLUMP = x.txt\n"),
       "PK3ENTRY names lump NOLUMP for x.txt"},
      {"script of a missing map", set("PK3ENTRY", "ZSCRIPT2 = E1M7.phscript\n"),
       "the map script E1M7.PHSCRIPT names a map"},
      {"no script", set("PK3ENTRY", "ZCANMD2 = zcanister.md2\n"), "no pack entry holds a map script"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> problems = CheckChanged(c.change);
    bool found = false;
    for (const std::string& p : problems) found = found || p.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": " << (problems.empty() ? std::string("no problem reported") : problems[0]);
  }
}

// What only the engine's map loader reads (segs, subsectors, nodes) is
// checked through it: a bad index stops the check with its message.
TEST(SampleCheck, TheMapLoaderRefusesWhatTheOwnChecksDoNotRead) {
  // Has to be in place before the check runs, since the catch below expects the loader's fatal
  // error as an exception.
  FatalErrorsThrow thrower;
  std::string message;
  try {
    CheckChanged([](std::vector<lump_t>& w) {
      std::vector<uint8_t>& segs = MapLump(w, "E1M2", 5);
      // Bytes 6 and 7 of a seg name its line, which becomes 32767.
      segs[6] = 0xFF;
      segs[7] = 0x7F;
    });
  } catch (const FatalError& e) {
    message = e.message;
  }
  // If nothing is thrown, message stays empty and both searches fail, so a check that passes the
  // bad seg fails the test.
  EXPECT_NE(message.find("E1M2"), std::string::npos) << message;
  EXPECT_NE(message.find("SEGS"), std::string::npos) << message;
}

TEST(SampleMapBuilder, ErrorsNameTheMapAndThePlace) {
  // One definition is mended step by step: each call gets past the error before it and stops at
  // the next, until the map builds. The order of the blocks therefore matters.
  zsmapdef_t m;
  m.name = "E9M9";
  m.rows = {"####", "#ab#", "####"};
  zssector_t a;
  a.key = 'a';
  m.sectors = {a};
  zsmaplumps_t lumps;
  std::string error;
  EXPECT_FALSE(ZS_BuildMapLumps(m, lumps, error));
  EXPECT_EQ(error, "E9M9: the grid cell (2, 1) names sector 'b', which the map does not define");

  // Both cells now belong to sector 'a', so the builder gets as far as the things; the one given
  // stands in the '#' corner.
  m.rows = {"####", "#aa#", "####"};
  m.things = {{0, 0, 1, 0, 7}};
  EXPECT_FALSE(ZS_BuildMapLumps(m, lumps, error));
  EXPECT_EQ(error, "E9M9: thing 1 stands in solid rock at cell (0, 0)");

  // The thing moves to an open cell, and the wall given next is a diagonal between grid corners,
  // where no line can run.
  m.things = {{1, 1, 1, 0, 7}};
  m.walls = {{1, 1, 2, 2, 11, 0, "SW1EXIT"}};
  EXPECT_FALSE(ZS_BuildMapLumps(m, lumps, error));
  EXPECT_EQ(error, "E9M9: no line runs from grid corner (1, 1) to (2, 2) for special 11");

  // A room of two cells: four walls, the long ones one line each, facing in.
  m.walls = {{1, 1, 3, 1, 11, 0, "SW1EXIT"}};
  ASSERT_TRUE(ZS_BuildMapLumps(m, lumps, error)) << error;
  // Joined walls give 4 lines of 14 bytes and 4 vertexes of 4 bytes. Cut at each cell, the two
  // long walls would make it 6 of each.
  EXPECT_EQ(lumps.linedefs.size(), 4u * 14);
  EXPECT_EQ(lumps.vertexes.size(), 4u * 4);
  EXPECT_EQ(lumps.sectors.size(), 26u);
  EXPECT_EQ(lumps.things.size(), 10u);
  int32_t specials = 0;
  for (size_t at = 0; at < lumps.linedefs.size(); at += 14) {
    EXPECT_EQ(U16(lumps.linedefs, at + 12), 0xFFFF);
    specials += S16(lumps.linedefs, at + 6) == 11;
    // The room lies to the right of every wall: walking along it, the
    // room's middle (64, 48) is on the right-hand side.
    const size_t v1 = size_t(U16(lumps.linedefs, at)) * 4, v2 = size_t(U16(lumps.linedefs, at + 2)) * 4;
    const int64_t x1 = S16(lumps.vertexes, v1), y1 = S16(lumps.vertexes, v1 + 2);
    const int64_t x2 = S16(lumps.vertexes, v2), y2 = S16(lumps.vertexes, v2 + 2);
    // The cross product is negative for a point on the right. A wall from (32, 64) to (96, 64)
    // gives 64 * -16 - 0 * 32 = -1024; the same wall run backwards gives 1024 and fails.
    EXPECT_LT((x2 - x1) * (48 - y1) - (y2 - y1) * (64 - x1), 0);
  }
  // The special must land on the one wall named, not on its neighbours or on none.
  EXPECT_EQ(specials, 1);
}

TEST(SampleMapBuilder, TheOwnBlockMapListsEveryLineWhereItsEndsLie) {
  zsmaplumps_t lumps;
  std::string error;
  ASSERT_TRUE(ZS_BuildMapLumps(ZS_SampleMaps()[0], lumps, error)) << error;
  const std::vector<uint8_t> b = ZS_BuildBlockmap(lumps.vertexes, lumps.linedefs);
  // The block map opens with four 16-bit values: the origin's x and y, then the number of columns
  // and rows.
  const int32_t ox = S16(b, 0), oy = S16(b, 2), w = S16(b, 4), h = S16(b, 6);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  // Tells whether the 128-unit block that holds the point lists the line. Only the blocks at a
  // line's two ends are asked about, not those it crosses between them.
  auto listed = [&](int32_t line, int32_t x, int32_t y) {
    const int32_t bx = (x - ox) / 128, by = (y - oy) / 128;
    if (bx < 0 || by < 0 || bx >= w || by >= h) return false;
    // The offset table follows the 8-byte header row by row, and its offsets count 16-bit words,
    // hence the doubling. With 10 columns, block (3, 2) is entry 23, at byte 54.
    size_t at = size_t(U16(b, 8 + size_t(by * w + bx) * 2)) * 2;
    EXPECT_EQ(U16(b, at), 0);
    for (at += 2; at + 1 < b.size() && U16(b, at) != 0xFFFF; at += 2)
      if (U16(b, at) == line) return true;
    return false;
  };
  for (size_t l = 0; l * 14 < lumps.linedefs.size(); l++)
    for (const size_t end : {size_t(0), size_t(2)}) {
      // end is 0 for the line's first vertex and 2 for its second, the byte places of the two
      // numbers in the record.
      const size_t v = size_t(U16(lumps.linedefs, l * 14 + end)) * 4;
      EXPECT_TRUE(listed(int32_t(l), S16(lumps.vertexes, v), S16(lumps.vertexes, v + 2))) << "line " << l;
    }
  // One bit for each pair of sectors: 10 * 10 = 100 bits, which take 12.5 bytes, rounded up to 13.
  EXPECT_EQ(ZS_EmptyReject(10).size(), 13u);
}

}  // namespace
