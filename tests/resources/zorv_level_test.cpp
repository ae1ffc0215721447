/*
 * Builds small square maps in memory, runs the map fix over them and reads the result back field
 * by field at fixed byte offsets. The first tests hand the lumps straight to ZORV_FixMapLumps. The
 * later ones pack them into a container file, so that finding the map, reading its lumps, choosing
 * the side texture and writing the new lumps are covered too. Room makes the input throughout, and
 * since its record counts are known, the offsets of appended records can be worked out by hand.
 */
#include "resources/zorv_level.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"
#include "support/capture.h"

using testsupport::Bytes;

namespace {

// Little-endian, and the cast restores the sign: bytes F0 FF give -16. at() throws past the end,
// so a lump that came out too short fails the test instead of reading stray memory.
int16_t I16(const std::vector<uint8_t>& v, size_t at) { return int16_t(v.at(at) | v.at(at + 1) << 8); }
// A name of eight letters such as WALL3-22 has no terminator. find then returns npos and substr
// keeps the whole field. The iterators are unchecked, so at + 8 must lie inside v.
std::string Name8(const std::vector<uint8_t>& v, size_t at) {
  std::string s(v.begin() + long(at), v.begin() + long(at) + 8);
  return s.substr(0, s.find('\0'));
}

// The members stand in record order. Sectors writes them as 2+2+8+8+2+2+2 = 26 bytes, which puts
// floor at 0, ceiling at 2, the pictures at 4 and 12, light at 20, type at 22 and tag at 24.
struct sector_t {
  int16_t floor, ceiling;
  const char *floorpic, *ceilpic;
  int16_t light, type, tag;
};

Bytes Sectors(std::initializer_list<sector_t> list) {
  Bytes b;
  for (const sector_t& s : list)
    b.i16(s.floor).i16(s.ceiling).fixed(s.floorpic, 8).fixed(s.ceilpic, 8).i16(s.light).i16(s.type).i16(s.tag);
  return b;
}

// A square room of four vertices (0,0)..(128,128), four lines, four sides.
zorvmaplumps_t Room(std::initializer_list<sector_t> sectors, int16_t special = 0) {
  zorvmaplumps_t m;
  m.things = Bytes().i16(64).i16(64).i16(0).i16(1).i16(7).data;
  m.vertexes = Bytes().i16(0).i16(0).i16(0).i16(128).i16(128).i16(128).i16(128).i16(0).data;
  Bytes lines, sides;
  for (int i = 0; i < 4; i++) {
    lines.i16(int16_t(i)).i16(int16_t((i + 1) % 4)).i16(1).i16(i == 0 ? special : 0).i16(0).i16(int16_t(i)).i16(-1);
    // The sides face sector 0 however many sectors are passed in, so further sectors are bare
    // records that no line borders. The sector number is at offset 28 of the 30 bytes.
    sides.i16(0).i16(0).fixed("-", 8).fixed("-", 8).fixed("ROCK", 8).i16(0);
  }
  m.linedefs = lines.data;
  m.sidedefs = sides.data;
  m.sectors = Sectors(sectors).data;
  return m;
}

TEST(ZorvFixMap, UnchangedMapIsNotRewritten) {
  zorvmaplumps_t m = Room({{0, 128, "FLOOR", "CEIL", 160, 9, 3}});
  const zorvmaplumps_t before = m;
  // The result tells whether the lumps were changed. Type 9 with a tag is there to show that a
  // special sector alone is no reason for a rewrite.
  EXPECT_FALSE(ZORV_FixMapLumps("E1M1", m));
  EXPECT_EQ(m.linedefs, before.linedefs);
  EXPECT_EQ(m.sectors, before.sectors);
}

TEST(ZorvFixMap, Special136Becomes137) {
  zorvmaplumps_t m = Room({{0, 128, "FLOOR", "CEIL", 160, 0, 0}}, 136);
  ASSERT_TRUE(ZORV_FixMapLumps("E1M1", m));
  EXPECT_EQ(I16(m.linedefs, 6), 137);
  // The special is changed in place; no line is appended, because the plain sector needs no
  // control sector.
  EXPECT_EQ(m.linedefs.size(), 4u * 14);
}

TEST(ZorvFixMap, TwoType14SectorsGetControlSectors) {
  zorvmaplumps_t m = Room({{8, 128, "WATER1", "CEIL", 160, 14, 5},
                           {0, 100, "FLOOR", "CEIL", 200, 0, 0},
                           {-16, 96, "SLIME", "SKY", 120, 14, 6}});
  const zorvmaplumps_t before = m;
  ASSERT_TRUE(ZORV_FixMapLumps("E2M3", m));
  EXPECT_EQ(m.things, before.things);
  // Six new vertices, lines and sides; old records keep their numbers.
  ASSERT_EQ(m.vertexes.size(), (4u + 6) * 4);
  ASSERT_EQ(m.linedefs.size(), (4u + 6) * 14);
  ASSERT_EQ(m.sidedefs.size(), (4u + 6) * 30);
  ASSERT_EQ(m.sectors.size(), (3u + 2) * 26);
  // Lines, sides and sectors refer to one another by number, so new records may only go at the
  // end. 56 bytes are the four old lines of 14, and the 120 below are the four old sides of 30.
  EXPECT_EQ(std::vector<uint8_t>(m.linedefs.begin(), m.linedefs.begin() + 56),
            std::vector<uint8_t>(before.linedefs.begin(), before.linedefs.begin() + 56));
  EXPECT_EQ(std::vector<uint8_t>(m.sidedefs.begin(), m.sidedefs.begin() + 120), before.sidedefs);

  // Rows of control sectors from (smallest x + 64, largest y + 256), 32 apart.
  const int16_t want[6][2] = {{64, 384}, {80, 400}, {80, 384}, {96, 384}, {112, 400}, {112, 384}};
  // A control sector is a triangle (x, y), (x+16, y+16), (x+16, y). The room's smallest x is 0 and
  // largest y 128, which gives (64, 384) for the first and x = 96 for the second.
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(I16(m.vertexes, size_t(4 + i) * 4), want[i][0]) << i;
    EXPECT_EQ(I16(m.vertexes, size_t(4 + i) * 4 + 2), want[i][1]) << i;
  }
  for (int c = 0; c < 2; c++) {
    const int sector = 3 + c;
    for (int j = 0; j < 3; j++) {
      const size_t l = size_t(4 + c * 3 + j) * 14;
      EXPECT_EQ(I16(m.linedefs, l), 4 + c * 3 + j);
      EXPECT_EQ(I16(m.linedefs, l + 2), 4 + c * 3 + (j + 1) % 3);
      EXPECT_EQ(I16(m.linedefs, l + 4), 0x1100);
      // Only the first line of a triangle carries the special and the tag. The tag, 5 or 6 here,
      // is that of the original sector and ties the control sector to it.
      EXPECT_EQ(I16(m.linedefs, l + 6), j == 0 ? 293 : 0);
      EXPECT_EQ(I16(m.linedefs, l + 8), j == 0 ? 5 + c : 0);
      EXPECT_EQ(I16(m.linedefs, l + 10), 4 + c * 3 + j);
      EXPECT_EQ(I16(m.linedefs, l + 12), -1);
      const size_t s = size_t(4 + c * 3 + j) * 30;
      EXPECT_EQ(I16(m.sidedefs, s), 0);
      EXPECT_EQ(Name8(m.sidedefs, s + 4), "-");
      EXPECT_EQ(Name8(m.sidedefs, s + 12), "-");
      EXPECT_EQ(Name8(m.sidedefs, s + 20), "WALL3-22");
      EXPECT_EQ(I16(m.sidedefs, s + 28), sector);
    }
  }
  // Control sectors: heights of the original, its floor picture twice, dark.
  const size_t c0 = 3 * 26, c1 = 4 * 26;
  EXPECT_EQ(I16(m.sectors, c0), 8);
  EXPECT_EQ(I16(m.sectors, c0 + 2), 128);
  EXPECT_EQ(Name8(m.sectors, c0 + 4), "WATER1");
  EXPECT_EQ(Name8(m.sectors, c0 + 12), "WATER1");
  EXPECT_EQ(I16(m.sectors, c0 + 20), 0);
  EXPECT_EQ(I16(m.sectors, c0 + 22), 0);
  EXPECT_EQ(I16(m.sectors, c0 + 24), 0);
  EXPECT_EQ(I16(m.sectors, c1), -16);
  EXPECT_EQ(Name8(m.sectors, c1 + 12), "SLIME");
  // The sectors themselves: floor 40 lower, type kept.
  EXPECT_EQ(I16(m.sectors, 0), 8 - 40);
  EXPECT_EQ(I16(m.sectors, 2), 128);
  EXPECT_EQ(I16(m.sectors, 22), 14);
  EXPECT_EQ(I16(m.sectors, 26), 0);  // the plain sector is untouched
  // Offset 52 is the third sector: its floor goes from -16 to -56, while its control sector above
  // keeps -16.
  EXPECT_EQ(I16(m.sectors, 52), -56);
}

// Type 10 is treated the other way up from type 14: the ceiling moves instead of the floor, the
// control sector copies both pictures and the light, and the special is 294 instead of 293.
TEST(ZorvFixMap, Type10SectorKeepsItsPicturesAndLight) {
  zorvmaplumps_t m = Room({{0, 128, "FLOOR", "CEIL", 176, 10, 9}});
  ASSERT_TRUE(ZORV_FixMapLumps("E1M2", m));
  const size_t c = 26;
  EXPECT_EQ(Name8(m.sectors, c + 4), "FLOOR");
  EXPECT_EQ(Name8(m.sectors, c + 12), "CEIL");
  EXPECT_EQ(I16(m.sectors, c + 20), 176);
  EXPECT_EQ(I16(m.sectors, c + 2), 128);
  EXPECT_EQ(I16(m.sectors, 2), 132);  // ceiling 4 higher
  EXPECT_EQ(I16(m.sectors, 0), 0);
  EXPECT_EQ(I16(m.sectors, 22), 10);
  EXPECT_EQ(I16(m.linedefs, 4 * 14 + 6), 294);
  EXPECT_EQ(I16(m.linedefs, 4 * 14 + 8), 9);
}

TEST(ZorvFixMap, InconsistentLumpsLeaveTheMapWithAWarning) {
  struct badcase_t {
    const char* what;
    void (*damage)(zorvmaplumps_t&);
    const char* message;
  };
  // The values sit just past what is valid: 57 is 4 * 14 + 1, side 4 follows sides 0 to 3, and y =
  // 0x7F00 = 32512 plus 256 is 32768, one more than 16 bits hold. A floor of -32768 can not go 40
  // lower. Without vertices the lines and sides must go too, or their own checks would report
  // first.
  const badcase_t cases[] = {
      {"odd size", [](zorvmaplumps_t& m) { m.linedefs.push_back(0); }, "LINEDEFS holds 57 bytes"},
      {"vertex", [](zorvmaplumps_t& m) { m.linedefs[2] = 9; }, "line 0 joins a vertex"},
      {"side", [](zorvmaplumps_t& m) { m.linedefs[14 + 10] = 4; }, "line 1 has a side"},
      {"sector", [](zorvmaplumps_t& m) { m.sidedefs[28] = 1; }, "side 0 faces a sector"},
      {"no vertices", [](zorvmaplumps_t& m) { m.vertexes.clear(); m.linedefs.clear(); m.sidedefs.clear(); },
       "outside the map's coordinates"},
      {"far up", [](zorvmaplumps_t& m) { m.vertexes[6] = 0x00; m.vertexes[7] = 0x7F; }, "outside the map's"},
      {"deep floor", [](zorvmaplumps_t& m) { m.sectors[0] = 0x00; m.sectors[1] = 0x80; }, "new height of sector 0"},
  };
  for (const badcase_t& c : cases) {
    PrintCapture capture;
    // Undamaged, this room would be changed twice over, by special 136 and by type 14. A fix that
    // began before its checks were finished would therefore show up in the comparisons with the
    // damaged copy.
    zorvmaplumps_t m = Room({{0, 128, "FLOOR", "CEIL", 160, 14, 1}}, 136);
    c.damage(m);
    const zorvmaplumps_t before = m;
    EXPECT_FALSE(ZORV_FixMapLumps("E3M4", m)) << c.what;
    EXPECT_EQ(m.linedefs, before.linedefs) << c.what;
    EXPECT_EQ(m.sectors, before.sectors) << c.what;
    EXPECT_EQ(m.vertexes, before.vertexes) << c.what;
    const std::string out = capture.take();
    EXPECT_NE(out.find("E3M4"), std::string::npos) << c.what << ": " << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }
}

}  // namespace

#include "resources/w_wadreader.h"
#include "resources/w_wadwriter.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

using testsupport::LumpList;
using testsupport::TempDir;
using testsupport::ZvdContainer;

LumpList MapLumps(const zorvmaplumps_t& m, const char* name) {
  auto text = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
  // The order matters: the unreadable lump test finds SECTORS by its index 8. The lumps that Room
  // does not make get a one-letter filler.
  return {{name, ""},           {"THINGS", text(m.things)},     {"LINEDEFS", text(m.linedefs)},
          {"SIDEDEFS", text(m.sidedefs)}, {"VERTEXES", text(m.vertexes)}, {"SEGS", "s"},
          {"SSECTORS", "s"},    {"NODES", "n"},                 {"SECTORS", text(m.sectors)},
          {"REJECT", "r"},      {"BLOCKMAP", "b"}};
}

TEST(ZorvFixMap, ReadsTheMapFromTheContainer) {
  TempDir dir;
  LumpList lumps = MapLumps(Room({{0, 128, "FLOOR", "CEIL", 160, 14, 1}}), "E1M1");
  for (auto& l : MapLumps(Room({{0, 128, "FLOOR", "CEIL", 160, 0, 0}}), "E1M2")) lumps.push_back(l);
  dir.write("ZORV.ZVD", ZvdContainer(1, 0x41, lumps).data);
  TWadReader reader;
  reader.OpenWadFile(dir.file("ZORV.ZVD"));
  TWadWriter writer;
  EXPECT_FALSE(ZORV_FixMap("E1M3", &reader, &writer, ZORV_ControlSideTexture(&reader)));
  // True here means that the map was found, not that it was changed: E1M2 needs no fix and nothing
  // is written, while the absent E1M3 gives false.
  EXPECT_TRUE(ZORV_FixMap("E1M2", &reader, &writer, ZORV_ControlSideTexture(&reader)));
  EXPECT_EQ(writer.Count(), 0);
  EXPECT_TRUE(ZORV_FixMap("E1M1", &reader, &writer, ZORV_ControlSideTexture(&reader)));
  ASSERT_EQ(writer.Count(), 11);
  const char* order[] = {"E1M1", "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                         "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};
  for (int i = 0; i < 11; i++) EXPECT_EQ(writer.LumpName(i), order[i]);
}

TEST(ZorvFixMap, AnUnreadableLumpLeavesTheMapWithAWarning) {
  TempDir dir;
  // Key 0: the directory is stored as is, so a size can be damaged here.
  testsupport::Bytes wad = ZvdContainer(1, 0, MapLumps(Room({{0, 128, "F", "C", 160, 14, 1}}), "E4M9"));
  const size_t dirofs = size_t(wad.data[12] | wad.data[13] << 8 | wad.data[14] << 16 | wad.data[15] << 24);
  // Directory entries are 16 bytes with the size at offset 4, so entry 8 has its size at dirofs +
  // 132.
  wad.patch32(dirofs + 8 * 16 + 4, 100000);  // SECTORS reaches past the end
  dir.write("ZORV.ZVD", wad.data);
  TWadReader reader;
  reader.OpenWadFile(dir.file("ZORV.ZVD"));
  ASSERT_EQ(reader.NumEntries(), 11);
  TWadWriter writer;
  PrintCapture capture;
  // The map was found, so the result is still true; the failure shows in the warning and in the
  // writer staying empty.
  EXPECT_TRUE(ZORV_FixMap("E4M9", &reader, &writer, ZORV_ControlSideTexture(&reader)));
  EXPECT_EQ(writer.Count(), 0);
  const std::string out = capture.take();
  EXPECT_NE(out.find("Map E4M9: SECTORS can not be read"), std::string::npos) << out;
}

// A texture lump of the names given, in this order.
std::string TextureNamesLump(const std::vector<std::string>& names) {
  Bytes dir, body;
  dir.i32(int32_t(names.size()));
  for (const std::string& n : names) {
    // The offset must be taken before the body grows. With two names the first texture starts at 4
    // + 8 = 12 and the second, 22 bytes later, at 34.
    dir.u32(uint32_t(4 + 4 * names.size() + body.size()));
    body.fixed(n, 8).i32(0).i16(64).i16(128).i32(0).i16(0);
  }
  return dir.append(body).text();
}

// The control sectors' sides take the game's WALL3-22 where the data has
// it (or has no texture list of its own to judge by), else a texture the
// data has: loading the map then never asks for one it lacks.
TEST(ZorvFixMap, ControlSidesGetATextureTheContainerHas) {
  // The lower-case name shows that case is ignored. The damaged list claims five textures in eight
  // bytes, too few for even its offsets, and counts as no list at all.
  const struct {
    const char* what;
    LumpList textures;
    const char* side;
  } cases[] = {
      {"WALL3-22 in TEXTURE1", {{"TEXTURE1", TextureNamesLump({"ZBRICK1", "WALL3-22"})}}, "WALL3-22"},
      {"WALL3-22 in TEXTURE2",
       {{"TEXTURE1", TextureNamesLump({"ZBRICK1"})}, {"TEXTURE2", TextureNamesLump({"wall3-22"})}},
       "WALL3-22"},
      {"no WALL3-22", {{"TEXTURE1", TextureNamesLump({"ZBRICK1", "ZSTONE1"})}}, "ZBRICK1"},
      {"no texture list", {}, "WALL3-22"},
      {"an empty texture list", {{"TEXTURE1", TextureNamesLump({})}}, "WALL3-22"},
      {"a damaged texture list", {{"TEXTURE1", std::string("\x05\0\0\0\x40\0\0\0", 8)}}, "WALL3-22"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    LumpList lumps = MapLumps(Room({{0, 128, "FLOOR", "CEIL", 160, 14, 1}}), "E1M2");
    lumps.insert(lumps.end(), c.textures.begin(), c.textures.end());
    dir.write("ZORV.ZVD", ZvdContainer(1, 0x41, lumps).data);
    TWadReader reader;
    reader.OpenWadFile(dir.file("ZORV.ZVD"));
    EXPECT_EQ(ZORV_ControlSideTexture(&reader), c.side) << c.what;
    zorvmaplumps_t m = Room({{0, 128, "FLOOR", "CEIL", 160, 14, 1}});
    ASSERT_TRUE(ZORV_FixMapLumps("E1M2", m, ZORV_ControlSideTexture(&reader))) << c.what;
    // Sides 4 to 6 belong to the one control sector; offset 20 is the third picture of a side.
    for (int s = 4; s < 7; s++) EXPECT_EQ(Name8(m.sidedefs, size_t(s) * 30 + 20), c.side) << c.what;
  }
}

}  // namespace
