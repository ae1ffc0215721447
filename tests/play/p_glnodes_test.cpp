/*
 * Exercises the whole route of GL nodes: reading and checking node files, running and caching the
 * external node builder, finding GL lumps in the lump directory, and loading them into the level
 * arrays. A base fixture loads a small two-room map on chosen GL bytes and flattens the resulting
 * arrays to numbers, so that loads from different formats can be compared. Two derived fixtures
 * move into a scratch folder, one to run the real builder and one to put GL lumps beside the map.
 * The tests share the program's globals (lump directory, glversion, firstglvertex, nodebuilder,
 * hooks), so the order of loading matters and the TearDown methods reset what would leak. Log
 * texts are part of what is tested, and the tests count on Output() handing over only the text
 * since its last call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/i_tmp.h"
#include "Base/m_defaults.h"
#include "mapplay_fixture.h"
#include "platform/i_path.h"
#include "play/p_glnodes.h"
#include "resources/w_gwafiles.h"
#include "support/gwa.h"

namespace {

using testsupport::Bytes;
using testsupport::GwaBuilder;
using testsupport::GwaSeg;
using testsupport::MapBuilder;

// One map unit in fixed point, 65536, so 400 * U is 26214400. Coordinates and seg offsets are
// written as map units times U to match the fixed_t values in the level arrays.
constexpr fixed_t U = FRACUNIT;

using testsupport::TwoRoomsGL;

class GLNodesTest : public MapPlayTest {
 protected:
  // nodebuilder and glversion are globals that outlive the fixture object. A path or version left
  // by one test would change how the next one builds or decodes nodes, so both are reset here,
  // also for the derived fixtures that end by calling this.
  void TearDown() override {
    nodebuilder.clear();
    glversion = 0;
    MapPlayTest::TearDown();
  }
  // The map's level arrays loaded on the GL node file's bytes.
  void LoadOnGL(const MapBuilder& map, const Bytes& gwa) {
    // The ordinary load comes first because it puts E1M1 in the lump directory, which both
    // ND_MapInfo and the second load below look up by name.
    LoadMap(map);
    TGWAFile file("test.gwa", gwa.data);
    ASSERT_TRUE(file.Valid()) << file.Error();
    // The file is checked against the map before it is loaded, as the loader is to follow vertex,
    // line and child numbers from it. A fault text here ends the helper before the level arrays
    // are touched.
    ASSERT_EQ(file.Check(ND_MapInfo(W_GetNumForName("E1M1", 0))), "");
    // The first load's memory is freed and the arrays that pointed into it are cleared before the
    // second load fills them. Passing the file to P_LoadLevelLumps is what makes this load use GL
    // nodes instead of the map's own.
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    P_InitIntercepts();
    P_LoadLevelLumps(W_GetNumForName("E1M1", 0), &file);
  }
  // The file as the whole lump directory.
  void Directory(const std::string& path) {
    // The old directory is shut down and its file list emptied before the new file is added, so
    // lump numbers start again at 0 and no lump of an earlier map can be found by name.
    W_ShutDown();
    FreeFiles();
    files.Add(path);
    W_InitMultipleFiles(&files);
  }
  // What a level's arrays hold, as numbers.
  static std::vector<int64_t> Arrays() {
    // Pointers become index numbers, with -1 for null, because two loads put the same level at
    // different addresses. Counts go first, and every record adds a fixed number of values, so
    // equal vectors mean the same counts and the same compared fields in the same order. A field
    // added to the level structures is compared only once it is added here.
    std::vector<int64_t> out{numvertexes, numsegs, numsubsectors, numnodes, firstglvertex};
    for (int32_t i = 0; i < numvertexes; i++) out.insert(out.end(), {vertexes[i].x, vertexes[i].y});
    for (int32_t i = 0; i < numsegs; i++) {
      const seg_t& s = segs[i];
      out.insert(out.end(), {P_VertexNumber(s.v1), P_VertexNumber(s.v2), s.linedef ? P_LineNumber(s.linedef) : -1,
                             s.sidedef ? P_SideNumber(s.sidedef) : -1, s.offset, int64_t(s.angle), s.miniseg,
                             s.frontsector ? P_SectorNumber(s.frontsector) : -1,
                             s.backsector ? P_SectorNumber(s.backsector) : -1});
    }
    for (int32_t i = 0; i < numsubsectors; i++)
      out.insert(out.end(), {subsectors[i].numlines, subsectors[i].firstline, P_SectorNumber(subsectors[i].sector)});
    for (int32_t i = 0; i < numnodes; i++) {
      out.insert(out.end(), {nodes[i].x, nodes[i].y, nodes[i].dx, nodes[i].dy, nodes[i].children[0], nodes[i].children[1]});
      for (int j = 0; j < 2; j++)
        for (int k = 0; k < 4; k++) out.push_back(nodes[i].bbox[j][k]);
    }
    return out;
  }
};

// The version 2 load is spot-checked by hand and then serves as the reference for versions 3 to 5.
// The formats mark GL vertices and subsectors differently in the file, but those differences must
// be gone once the arrays are filled.
TEST_F(GLNodesTest, EveryVersionGivesTheSameLevelArrays) {
  const GwaBuilder g = TwoRoomsGL();
  std::vector<int64_t> first;
  for (int version : {2, 3, 4, 5}) {
    LoadOnGL(testsupport::TwoRooms(), g.bytes(version));
    EXPECT_EQ(glversion, version);
    if (version == 2) {
      first = Arrays();
      // Spot checks: the GL vertex follows the map's six; the split seg on
      // the back side starts 128 units along from the line's second vertex.
      EXPECT_EQ(firstglvertex, 6);
      EXPECT_EQ(numvertexes, 7);
      // Vertex 6 is the first one after the map's own 0 to 5, so it is the GL vertex that splits
      // the line between the rooms. Both segs that start at the split, 3 and 6, therefore begin
      // 128 units along their side.
      EXPECT_EQ(segs[3].v1, &vertexes[6]);
      EXPECT_EQ(segs[3].offset, 128 * U);
      EXPECT_EQ(segs[6].offset, 128 * U);
      EXPECT_EQ(segs[5].offset, 0);
      EXPECT_EQ(segs[5].backsector, &sectors[0]);
      // A miniseg runs along no line of the map, so it has neither a linedef nor a front sector.
      // Code that walks segs has to test for this before following those pointers.
      EXPECT_EQ(segs[10].miniseg, 1);
      EXPECT_EQ(segs[10].linedef, nullptr);
      EXPECT_EQ(segs[10].frontsector, nullptr);
      // The point at x 400 lies beyond the dividing line at x 256, so walking the loaded nodes
      // must end in subsector 1. This tests the node children and not just the copied numbers.
      EXPECT_EQ(rendererhooks.R_PointInSubsector(400 * U, 100 * U), &subsectors[1]);
      EXPECT_EQ(subsectors[1].sector, &sectors[1]);
    } else {
      EXPECT_EQ(Arrays(), first) << "version " << version;
    }
  }
  EXPECT_NE(Output().find("TGWAFile.Create(): GL v5 nodes found."), std::string::npos);
}

// The OpenGL renderer's fields: every seg loader numbers the segs and
// measures them in single precision, minisegs measuring 0; sectors start
// with their light level for floor and ceiling and no fill values.
TEST_F(GLNodesTest, SegLoadersSetTheOpenGLLengthAndIndex) {
  // The expected length repeats the calculation in single precision: subtract in fixed point,
  // convert, divide by 65536, then take the root. The comparison below is exact, so a loader that
  // worked in double precision or in another order could differ in the last bit and fail.
  const auto length = [](const seg_t& s) {
    const float dx = float(s.v2->x - s.v1->x) / 65536.0f, dy = float(s.v2->y - s.v1->y) / 65536.0f;
    return std::sqrt(dx * dx + dy * dy);
  };
  // Map nodes and GL nodes go through different seg loaders, and both have to fill these fields.
  // The GL pass uses version 5; the extra checks on segs 3 and 10 apply only there, because the
  // map's own nodes number their segs differently.
  for (bool glnodes : {false, true}) {
    SCOPED_TRACE(glnodes ? "GL nodes" : "map nodes");
    if (glnodes) {
      LoadOnGL(testsupport::TwoRooms(), TwoRoomsGL().bytes(5));
    } else {
      LoadMap(testsupport::TwoRooms());
    }
    ASSERT_GT(numsegs, 0);
    for (int32_t i = 0; i < numsegs; i++) {
      EXPECT_EQ(segs[i].index, i);
      EXPECT_EQ(segs[i].gllength, segs[i].miniseg ? 0.0f : length(segs[i])) << "seg " << i;
      if (!segs[i].miniseg) {
        EXPECT_GT(segs[i].gllength, 0.0f);
      }
    }
    if (glnodes) {
      EXPECT_EQ(segs[10].miniseg, 1);
      EXPECT_EQ(segs[10].gllength, 0.0f);
      EXPECT_EQ(segs[3].gllength, 128.0f);  // from the GL vertex (256, 128) to (256, 256)
    }
    for (int32_t i = 0; i < numsectors; i++) {
      EXPECT_EQ(sectors[i].floorlightlevel, sectors[i].lightlevel);
      EXPECT_EQ(sectors[i].ceilinglightlevel, sectors[i].lightlevel);
      EXPECT_EQ(sectors[i].floorfillvalidcount, 0);
      EXPECT_EQ(sectors[i].fillfloor, 0);
      EXPECT_EQ(sectors[i].fillceiling, 0);
    }
  }
}

// A marked number is the GL vertex's index counted from firstglvertex, so 5 with the mark gives 6
// + 5 = 11. The mark is bit 15 for versions 0 and 2, bit 30 for 3 and 4, and bit 31 for 5. A bit
// that is no mark in the current version stays part of the number: 0x8005 under version 3 is plain
// vertex 0x8005.
TEST_F(GLNodesTest, SegVertexNumbersByVersion) {
  firstglvertex = 6;
  const std::vector<std::tuple<int32_t, uint32_t, int32_t>> rows = {
      {2, 0x8005, 11}, {2, 0x0005, 5}, {0, 0x8005, 11}, {3, 0x40000005, 11}, {4, 0x40000005, 11},
      {3, 0x8005, 0x8005}, {5, 0x80000005, 11}, {5, 0x40000005, 0x40000005},
  };
  for (auto [version, number, index] : rows) {
    glversion = version;
    EXPECT_EQ(ND_SegVertexIndex(number), index) << version << " " << number;
  }
}

// A file's version is read from the first bytes of two lumps. gNd3 in GL_SEGS wins over gNd2 in
// GL_VERT, since version 3 keeps the version 2 vertex lump. An unknown magic gives version 0 but
// leaves the file Valid(), so Valid() alone does not say that the nodes can be used.
TEST_F(GLNodesTest, TheVersionComesFromTheMagics) {
  struct row_t {
    std::string vert, segs;
    int32_t version;
  };
  for (const row_t& r : std::vector<row_t>{{"gNd2", "", 2},
                                           {"gNd5", "", 5},
                                           {"gNd9", "", 0},
                                           {"", "gNd3", 3},
                                           {"gNd2", "gNd3", 3},
                                           {"xx", "", 0}}) {
    const Bytes b = testsupport::RawWad("PWAD", {{"GL_VERT", r.vert}, {"GL_SEGS", r.segs}});
    TGWAFile f("v.gwa", b.data);
    ASSERT_TRUE(f.Valid()) << f.Error();
    EXPECT_EQ(f.version, r.version) << r.vert << "/" << r.segs;
  }
}

// Each row spoils a sound file in one of two ways: change edits the nodes before they are encoded,
// and damage edits the finished bytes. Damage to the container is reported by Error() on
// construction, wrong contents only by Check(), which needs the map to compare with.
TEST_F(GLNodesTest, DamagedFilesAreRefusedWithWhatIsWrong) {
  struct row_t {
    const char* what;
    std::function<void(GwaBuilder&)> change;
    std::function<void(Bytes&)> damage;
    const char* fault;
  };
  const auto none = [](GwaBuilder&) {};
  const auto keep = [](Bytes&) {};
  const std::vector<row_t> rows = {
      {"header", none, [](Bytes& b) { b.data.erase(b.data.begin() + 8, b.data.end()); }, "shorter than its header"},
      {"no lumps", none, [](Bytes& b) { b.patch32(4, 0); }, "holds 0 lumps (1 to 10 expected)"},
      {"eleven lumps", none, [](Bytes& b) { b.patch32(4, 11); }, "holds 11 lumps"},
      {"directory", none, [](Bytes& b) { b.patch32(8, uint32_t(b.size())); }, "directory outside the file"},
      {"cut short", none, [](Bytes& b) { b.data.erase(b.data.end() - 20, b.data.end()); }, "directory outside the file"},
      {"lump", none, [](Bytes& b) { b.patch32(testsupport::RawWadRecord(b, 2) + 4, 1u << 20); },
       "lump GL_SEGS outside the file"},
      {"map vertex", [](GwaBuilder& g) { g.segs[0].v1 = 50; }, keep, "seg 0: vertex 50 out of range"},
      {"GL vertex", [](GwaBuilder& g) { g.segs[4].v2 = 3, g.segs[4].gl2 = true; }, keep,
       "seg 4: vertex 9 out of range"},
      {"line", [](GwaBuilder& g) { g.segs[2].line = 7; }, keep, "seg 2: line 7 out of range"},
      {"side", [](GwaBuilder& g) { g.segs[0].side = 1; }, keep, "seg 0: line 0 has no side 1"},
      {"side number", [](GwaBuilder& g) { g.segs[0].side = 2; }, keep, "seg 0: line 0 has no side 2"},
      {"subsector", [](GwaBuilder& g) { g.subsectors[1].second = 9; }, keep, "subsector 1: segs out of range"},
      {"empty subsector", [](GwaBuilder& g) { g.subsectors[0] = {0, 0}; }, keep,
       "subsector 0: segs out of range"},
      {"child", [](GwaBuilder& g) { g.nodes[0].child[1] = 0x80000002u; }, keep, "node 0: child out of range"},
      {"cycle", [](GwaBuilder& g) { g.nodes[0].child[1] = 0; }, keep, "node 0: child 0 out of range or reached twice"},
      {"no segs", [](GwaBuilder& g) { g.segs.clear(); }, keep, "no segs or no subsectors"},
      {"no nodes", [](GwaBuilder& g) { g.nodes.clear(); }, keep, "no nodes"},
  };
  LoadMap(testsupport::TwoRooms());
  const glmapinfo_t map = ND_MapInfo(W_GetNumForName("E1M1", 0));
  ASSERT_EQ(map.numvertexes, 6);
  ASSERT_EQ(map.linesides, (std::vector<uint8_t>{1, 1, 3, 1, 1, 1, 1}));
  for (const row_t& r : rows) {
    // Versions 2 and 5 encode vertex and child numbers in different widths, so each fault must
    // survive both encodings and give the same message.
    for (int version : {2, 5}) {
      GwaBuilder g = TwoRoomsGL();
      r.change(g);
      Bytes b = g.bytes(version);
      r.damage(b);
      TGWAFile f("bad.gwa", b.data);
      // Check() is asked only when the container could be read; otherwise the reason is in
      // Error(). A row whose damage goes unnoticed leaves an empty text here, and the search below
      // then fails.
      const std::string fault = f.Valid() ? f.Check(map) : f.Error();
      EXPECT_NE(fault.find(r.fault), std::string::npos) << r.what << " v" << version << ": " << fault;
    }
  }
  // The sound file passes.
  TGWAFile good("good.gwa", TwoRoomsGL().bytes(5).data);
  EXPECT_EQ(good.Check(map), "");
}

// The GL node file of a whole WAD: a set of GL lumps per map, each map's
// set behind its own marker, in any number.
TEST_F(GLNodesTest, AWholeWadsNodeFileIsCheckedByItsDirectory) {
  const GwaBuilder g = TwoRoomsGL();
  // One map's set is five lumps, the marker and the four GL lumps in their fixed order. The lump
  // numbers in the expected faults follow from this: the first set takes 0 to 4, so a stray lump
  // after it is number 5.
  const auto set = [&g](const std::string& marker, int version) {
    return testsupport::LumpList{{marker, ""},
                                 {"GL_VERT", g.vertLump(version).text()},
                                 {"GL_SEGS", g.segsLump(version).text()},
                                 {"GL_SSECT", g.ssectLump(version).text()},
                                 {"GL_NODES", g.nodesLump(version).text()}};
  };
  const auto wad = [](std::vector<testsupport::LumpList> sets) {
    testsupport::LumpList all;
    for (const auto& s : sets) all.insert(all.end(), s.begin(), s.end());
    return testsupport::RawWad("PWAD", all);
  };
  struct row_t {
    const char* what;
    Bytes file;
    const char* fault;  // "" when the file is sound
  };
  // Each variant breaks one rule of a set. Swapping entries 2 and 3 puts GL_SSECT where GL_SEGS
  // must be, dropping the last entry removes GL_NODES, one byte less leaves GL_SEGS with a broken
  // last record, and changing the magic's fourth character makes it gNd7. An extra GL_PVS after
  // the four lumps is allowed, and three such sets make 18 lumps, above the limit of 10 for a
  // single map's file.
  testsupport::LumpList withpvs = set("GL_E1M1", 2);
  withpvs.push_back({"GL_PVS", ""});
  testsupport::LumpList unordered = set("GL_E1M2", 2);
  std::swap(unordered[2], unordered[3]);
  testsupport::LumpList cut = set("GL_E1M2", 4);
  cut[2].second.pop_back();
  testsupport::LumpList three = set("GL_E1M2", 2);
  three.pop_back();
  testsupport::LumpList nomagic = set("GL_E1M3", 2);
  nomagic[1].second[3] = '7';
  std::vector<row_t> rows = {
      {"one map", wad({set("GL_E1M1", 2)}), ""},
      {"three maps", wad({set("GL_E1M1", 2), set("GL_E1M2", 3), set("GL_MAP01", 5)}), ""},
      {"empty visibility lumps", wad({withpvs, withpvs}), ""},
      {"eighteen lumps", wad({withpvs, withpvs, withpvs}), ""},
      {"no marker", wad({}), "holds no GL marker"},
      {"lumps of no marker", wad({set("GL_E1M1", 2), {{"GL_NODES", ""}}}), "lump 5 (GL_NODES) follows no GL marker"},
      {"lumps out of order", wad({set("GL_E1M1", 2), unordered}), "GL_E1M2 is not followed by GL_SEGS"},
      {"three lumps", wad({set("GL_E1M1", 2), three}),
       "GL_E1M2 is not followed by GL_NODES"},
      {"unknown version", wad({set("GL_E1M1", 2), set("GL_E1M2", 2), nomagic}), "GL_E1M3: GL_VERT names no known version"},
      {"part of a record", wad({set("GL_E1M1", 4), cut}), "GL_E1M2: GL_SEGS holds"},
      {"not a WAD", testsupport::RawWad("ZWAD", set("GL_E1M1", 2)), "not a WAD file"},
  };
  Bytes outside = wad({set("GL_E1M1", 2), set("GL_E1M2", 2)});
  // Lump 7 is the second set's GL_SEGS: five lumps of the first set, then the marker and GL_VERT.
  // This shows that sets after the first are checked too, and that faults count lumps through the
  // whole file.
  outside.patch32(testsupport::RawWadRecord(outside, 7) + 4, 1u << 20);
  rows.push_back({"lump outside the file", outside, "lump 7 (GL_SEGS) outside the file"});
  Bytes directory = wad({set("GL_E1M1", 2), set("GL_E1M2", 2)});
  // The file has ten lumps, so a count of 11 makes the directory one record longer than the bytes
  // that are there.
  directory.patch32(4, 11);
  rows.push_back({"directory cut short", directory, "directory outside the file"});
  for (const row_t& r : rows) {
    const std::string fault = ND_CheckGLNodeWad(r.file.data);
    if (*r.fault == 0)
      EXPECT_EQ(fault, "") << r.what;
    else
      EXPECT_NE(fault.find(r.fault), std::string::npos) << r.what << ": " << fault;
  }
}

TEST_F(GLNodesTest, TheChecksumIsAdler32OfTheVerticesThenTheLines) {
  // The directory lists LINEDEFS before VERTEXES, but the expected sum is that of "Wiki" followed
  // by "pedia". The result therefore shows that the vertices go first whatever the lumps' order.
  Directory(dir.write("sum.wad", testsupport::RawWad("PWAD", {{"E1M1", ""}, {"THINGS", "t"}, {"LINEDEFS", "pedia"},
                                                              {"SIDEDEFS", ""}, {"VERTEXES", "Wiki"}})
                                      .text()));
  EXPECT_EQ(ND_MapChecksum(W_GetNumForName("E1M1", 0)), 0x11E60398u);
  const auto sum = [this](const MapBuilder& m) {
    LoadMap(m);
    return ND_MapChecksum(W_GetNumForName("E1M1", 0));
  };
  // Moving a vertex must change the sum, while a new light level must not, because SECTORS has no
  // part in it. A cached node file so stays in use after edits that cannot affect the nodes.
  MapBuilder moved = testsupport::TwoRooms(), lit = testsupport::TwoRooms();
  moved.vertexes[4].x = 520;
  lit.sectors[1].light = 200;
  const uint32_t base = sum(testsupport::TwoRooms());
  EXPECT_NE(sum(moved), base);
  EXPECT_EQ(sum(lit), base);
}

// The node builder on disk: the test works in a folder of its own, where
// the program's DATA folder is made.
class NodeBuilderTest : public GLNodesTest {
 protected:
  // The skip leaves SetUp before saved is filled, and TearDown still runs after a skip, so an
  // empty saved is the sign that there is nothing to undo. The path cache is dropped after each
  // change of folder, since relative paths such as DATA then mean another place.
  void SetUp() override {
    GLNodesTest::SetUp();
    if (ND_NodeBuilderProgram().empty() || !FileExists(ND_NodeBuilderProgram())) GTEST_SKIP() << "no glbsp";
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    I_InvalidatePathCache();
    I_InitTempFiles();
  }
  void TearDown() override {
    if (!saved.empty()) {
      // Temporary files are shut down while the test's folder is still the current one, and only
      // then is the old folder restored. The base class comes last.
      I_ShutDownTempFiles();
      std::filesystem::current_path(saved);
      I_InvalidatePathCache();
    }
    GLNodesTest::TearDown();
  }
  // The map's resources, its marker and the map's lumps of those names, as
  // the whole lump directory.
  void MapDirectory(const MapBuilder& map, const std::vector<std::string>& names) {
    testsupport::WadBuilder wad;
    testsupport::AddMapResources(wad, map.flatNames(), map.textureNames());
    // The lumps keep the order that the map gives them; names only selects. The file name takes a
    // new number on each call, so a second directory in one test does not write over the WAD that
    // may still be open.
    for (const auto& [name, bytes] : map.lumps("E1M1"))
      if (name == "E1M1")
        wad.marker(name);
      else if (std::find(names.begin(), names.end(), name) != names.end())
        wad.lump(name, bytes);
    Directory(wad.save(dir, FormatText("dir%d.wad", ++wads)));
  }
  // A folder that was never made counts as empty, so tests can ask for "no files" whether or not
  // the program got as far as creating it. The order of the names is unspecified, so callers
  // compare only counts or single files.
  static std::vector<std::string> Files(const char* folder) {
    std::vector<std::string> out;
    const std::filesystem::path p = std::filesystem::path("DATA") / folder;
    if (!std::filesystem::exists(p)) return out;
    for (const auto& e : std::filesystem::directory_iterator(p)) out.push_back(e.path().filename().string());
    return out;
  }
  // The rebuilt maps (the builder's input files go at exit).
  static std::vector<std::string> Wads() {
    std::vector<std::string> out;
    for (const std::string& f : Files("WADS"))
      if (GetFileExt(f) == ".wad") out.push_back(f);
    return out;
  }
  std::filesystem::path saved;
};

const std::vector<std::string> kFive = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"};
const std::vector<std::string> kTen = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
                                       "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"};

TEST_F(NodeBuilderTest, TheGLNodeFileIsBuiltOnceCheckedAndReplacedWhenDamaged) {
  MapDirectory(testsupport::TwoRooms(), kTen);
  const std::string name = ND_GetCachedGWA("E1M1");
  const std::string built1 = Output();
  char expected[32];
  // The cache name is the map's name and its checksum as eight hex digits. A map with other
  // vertices or lines gets another name, so a file made for the earlier shape is not taken for it.
  std::snprintf(expected, sizeof expected, "E1M1_%08x.gwa", ND_MapChecksum(W_GetNumForName("E1M1", 0)));
  EXPECT_EQ(Files("BSP"), std::vector<std::string>{std::string(expected)});
  ASSERT_EQ(GetFileName(name), expected) << built1;
  EXPECT_NE(built1.find("glh_BuildNodes: Building GL-Friendly nodes for"), std::string::npos);
  TGWAFile built(name);
  EXPECT_EQ(built.Check(ND_MapInfo(W_GetNumForName("E1M1", 0))), "");
  EXPECT_GE(built.version, 2);
  // Again: the cached file, no builder.
  EXPECT_EQ(ND_GetCachedGWA("E1M1"), name);
  EXPECT_EQ(Output().find("Building"), std::string::npos);
  // Cut short: deleted with a warning that names it, and made again.
  std::filesystem::resize_file(name, std::filesystem::file_size(name) / 2);
  EXPECT_EQ(ND_GetCachedGWA("E1M1"), name);
  const std::string out = Output();
  EXPECT_NE(out.find(name + " is damaged"), std::string::npos) << out;
  EXPECT_NE(out.find("Building"), std::string::npos);
  EXPECT_TRUE(TGWAFile(name).Valid());
  // The map on its GL nodes.
  TGWAFile file(name);
  // This test set up the directory without loading a level, so it prepares the level memory, the
  // arrays and levelmapname itself before loading the map on the built nodes.
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitIntercepts();
  levelmapname = "E1M1";
  P_LoadLevelLumps(W_GetNumForName("E1M1", 0), &file);
  EXPECT_EQ(firstglvertex, 6);
  EXPECT_EQ(rendererhooks.R_PointInSubsector(400 * U, 100 * U)->sector, &sectors[1]);
  EXPECT_EQ(rendererhooks.R_PointInSubsector(100 * U, 100 * U)->sector, &sectors[0]);
}

// The level set-up's GL node file: read and checked once, when it is made
// and when it is found in the cache.
TEST_F(NodeBuilderTest, TheLevelSetUpReadsAndChecksTheGLNodeFileOnce) {
  MapDirectory(testsupport::TwoRooms(), kTen);
  for (const char* pass : {"built", "cached"}) {
    // The constructor logs one "GL v" line for each file it reads, so counting that line counts
    // the reads. The output is taken before the test does anything else with the file, and a
    // second match would mean that the file was opened once to check it and again to use it.
    const std::unique_ptr<TGWAFile> gwa = ND_OpenCachedGWA("E1M1");
    const std::string out = Output();
    ASSERT_TRUE(gwa && gwa->Valid()) << pass << out;
    EXPECT_EQ(gwa->Check(ND_MapInfo(W_GetNumForName("E1M1", 0))), "") << pass;
    const size_t first = out.find("TGWAFile.Create(): GL v");
    ASSERT_NE(first, std::string::npos) << pass << out;
    EXPECT_EQ(out.find("TGWAFile.Create(): GL v", first + 1), std::string::npos) << pass << out;
  }
}

// Both messages are expected: the cause, with the program's path, and the failed build that
// follows from it. The empty name is how a caller learns that there is no node file.
TEST_F(NodeBuilderTest, AMissingBuilderGivesNoFileAndSaysWhy) {
  MapDirectory(testsupport::TwoRooms(), kTen);
  nodebuilder = "/no/such/glbsp";
  EXPECT_EQ(ND_GetCachedGWA("E1M1"), "");
  const std::string out = Output();
  EXPECT_NE(out.find("The node builder \"/no/such/glbsp\" is missing"), std::string::npos) << out;
  EXPECT_NE(out.find("glh_BuildNodes(): Failed to build GL-Friendly nodes for"), std::string::npos);
  EXPECT_TRUE(Files("BSP").empty());
}

TEST_F(NodeBuilderTest, ABuilderThatFailsLeavesNothingBehind) {
  MapDirectory(testsupport::TwoRooms(), kTen);
  // This program exists and runs but exits with status 1 and writes nothing, which sets a failing
  // builder apart from a missing one.
  nodebuilder = "/bin/false";
  EXPECT_EQ(ND_GetCachedGWA("E1M1"), "");
  EXPECT_NE(Output().find("The node builder ended with status 1"), std::string::npos);
  EXPECT_TRUE(Files("BSP").empty());
}

// The start-up's GL node file of a WAD of several maps: one set per map,
// kept, and each map's set agrees with that map.
TEST_F(NodeBuilderTest, AWadOfSeveralMapsGetsOneNodeFile) {
  testsupport::WadBuilder wad;
  // The three maps have the same vertices and lines and thus the same checksum. Only the marker's
  // name can tell their sets apart, which is why the name is compared for each map below.
  const MapBuilder map = testsupport::TwoRooms();
  testsupport::AddMapWithResources(wad, map, "E1M1");
  map.addTo(wad, "E1M2");
  map.addTo(wad, "E1M3");
  const std::string input = wad.save(dir, "maps.wad");
  ASSERT_TRUE(glh_BuildNodes(input, "maps.GWA")) << Output();
  EXPECT_EQ(Output().find("damaged"), std::string::npos);
  const std::string text = testsupport::ReadFileBytes(dir.file("maps.GWA"));
  EXPECT_EQ(ND_CheckGLNodeWad(std::vector<uint8_t>(text.begin(), text.end())), "");
  // The maps WAD and its node file as the lump directory: each map has its
  // own GL nodes there, sound for its lines.
  W_ShutDown();
  FreeFiles();
  files.Add(input);
  files.Add(dir.file("maps.GWA"));
  // The flag makes the node file's lumps join the lump directory like those of a WAD. It is needed
  // only while the files are opened and is put back at once, so that later directories in the same
  // process are not affected.
  w_gwafilesaswads = true;
  W_InitMultipleFiles(&files);
  w_gwafilesaswads = false;
  for (const char* name : {"E1M1", "E1M2", "E1M3"}) {
    const int32_t m = W_GetNumForName(name, 0);
    const int32_t marker = ND_FindGLMarker(m);
    ASSERT_GE(marker, 0) << name;
    EXPECT_EQ(char8tostring(W_GetNameForNum(marker)), std::string("GL_") + name);
    EXPECT_NE(ND_DirectoryGLNodes(m), nullptr) << name << Output();
  }
}

TEST_F(NodeBuilderTest, NodesCheckRebuildsMapsWithoutNodes) {
  struct row_t {
    const char* what;
    std::vector<std::string> lumps;
    std::function<void(MapBuilder&)> change;
    bool rebuilt;
  };
  // The last row uses the convex room, where a single subsector needs no nodes, so an empty NODES
  // lump alone must not cause a rebuild. The third row has the same empty lump beside empty SEGS
  // and SSECTORS, and that does.
  const std::vector<row_t> rows = {
      {"complete", kTen, [](MapBuilder&) {}, false},
      {"five lumps", kFive, [](MapBuilder&) {}, true},
      {"empty nodes", kTen, [](MapBuilder& m) { m.segs.clear(), m.subsectors.clear(), m.nodes.clear(); }, true},
      {"one subsector, no nodes", kTen, [](MapBuilder&) {}, false},
  };
  for (const row_t& r : rows) {
    // The DATA folder keeps rebuilt maps between rows, and the rows share one map shape. Without
    // removing it a later row could take an earlier row's file, and the count of WADs would be
    // wrong.
    std::filesystem::remove_all("DATA");
    I_InvalidatePathCache();
    MapBuilder m = std::string(r.what) == "one subsector, no nodes" ? testsupport::ConvexRoom() : testsupport::TwoRooms();
    r.change(m);
    MapDirectory(m, r.lumps);
    const int32_t before = numlumps;
    EXPECT_TRUE(ND_NodesCheck("E1M1")) << r.what;
    EXPECT_EQ(numlumps > before, r.rebuilt) << r.what;
    EXPECT_EQ(Wads().size(), r.rebuilt ? 1u : 0u) << r.what;
    if (!r.rebuilt) continue;
    const int32_t marker = W_GetNumForName("E1M1", 0);
    // The rebuilt map's lumps are added behind the existing ones, and looking up E1M1 must now
    // find that later copy. Its lumps are found by distance from the marker: 5 is SEGS, which must
    // hold data, and 8 is SECTORS.
    EXPECT_GE(marker, before) << r.what;
    EXPECT_GT(W_LumpLength(marker + 5), 0) << r.what;
    EXPECT_EQ(char8tostring(W_GetNameForNum(marker + 8)), "SECTORS") << r.what;
    // A second start takes the rebuilt map without the builder.
    Output();
    // Writing the directory anew drops the added lumps, so numlumps falls back to before and can
    // only grow again if the cached rebuilt map is taken.
    MapDirectory(m, r.lumps);
    ND_NodesCheck("E1M1");
    EXPECT_GT(numlumps, before) << r.what;
    EXPECT_EQ(Output().find("Building"), std::string::npos) << r.what;
  }
}

// The rebuilt map holds the map's things: a thing added to the map gives
// another file, whose things are the new ones, not the old file again.
TEST_F(NodeBuilderTest, ARebuiltMapIsKeyedByItsThingsToo) {
  MapBuilder m = testsupport::TwoRooms();
  m.thing(64, 64, 1);
  MapDirectory(m, kFive);
  ASSERT_TRUE(ND_NodesCheck("E1M1"));
  ASSERT_EQ(Wads().size(), 1u);
  // A thing takes 10 bytes, so the THINGS lump directly after the marker is 10 long with one thing
  // and 20 with two. The checksum of vertices and lines is the same in both cases, so it could not
  // tell these maps apart by itself.
  EXPECT_EQ(W_LumpLength(W_GetNumForName("E1M1", 0) + 1), 10);
  m.thing(96, 96, 3004);
  MapDirectory(m, kFive);
  ASSERT_TRUE(ND_NodesCheck("E1M1"));
  EXPECT_EQ(Wads().size(), 2u);
  const int32_t marker = W_GetNumForName("E1M1", 0);
  EXPECT_EQ(char8tostring(W_GetNameForNum(marker + 1)), "THINGS");
  EXPECT_EQ(W_LumpLength(marker + 1), 20);
}

// A map without its sides, vertices and sectors gives the builder nothing to work on. The check
// has to answer false and write no file.
TEST_F(NodeBuilderTest, AMapWithTooFewLumpsIsNotRebuilt) {
  testsupport::WadBuilder wad;
  wad.marker("E1M1").lump("THINGS", "").lump("LINEDEFS", "");
  Directory(wad.save(dir, "short.wad"));
  EXPECT_FALSE(ND_NodesCheck("E1M1"));
  EXPECT_NE(Output().find("ND_NodesCheck(): Missing critical map data to play the map"), std::string::npos);
  EXPECT_TRUE(Wads().empty());
}


// GL nodes in the lump directory: the map, then its GL marker and the four
// GL lumps.
class DirectoryGLNodesTest : public GLNodesTest {
 protected:
  // These tests need no builder program, so nothing is skipped here and TearDown can restore the
  // folder without a test.
  void SetUp() override {
    GLNodesTest::SetUp();
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    I_InvalidatePathCache();
    I_InitTempFiles();
    // No node builder: a level without GL nodes in the directory falls back
    // to its own nodes.
    nodebuilder = "/nonexistent/glbsp";
  }
  void TearDown() override {
    // The hook is a global that tests in this class set to ND_DirectoryGLNodes. Left in place, it
    // would make level set-ups in later tests look for GL lumps.
    levelsetuphooks.directoryglnodes = nullptr;
    I_ShutDownTempFiles();
    std::filesystem::current_path(saved);
    I_InvalidatePathCache();
    GLNodesTest::TearDown();
  }
  static testsupport::LumpList GLLumps(const GwaBuilder& g, int version, const std::string& marker,
                                       const std::string& text) {
    return {{marker, text},
            {"GL_VERT", g.vertLump(version).text()},
            {"GL_SEGS", g.segsLump(version).text()},
            {"GL_SSECT", g.ssectLump(version).text()},
            {"GL_NODES", g.nodesLump(version).text()}};
  }
  // Loads the map as a side effect, replacing the lump directory, so it has to be called before
  // the directory under test is made. The returned line stays right afterwards, because GL lumps
  // beside the map do not enter its checksum.
  std::string Sum(const MapBuilder& m) {
    LoadMap(m);
    return FormatText("CHECKSUM=0x%x\n", ND_MapChecksum(W_GetNumForName("E1M1", 0)));
  }
  static int32_t Map() { return W_GetNumForName("E1M1", 0); }
  std::filesystem::path saved;
};

TEST_F(DirectoryGLNodesTest, TheVersionComesFromTheFourLumpsInOrder) {
  const GwaBuilder g = TwoRoomsGL();
  const std::string sum = Sum(testsupport::TwoRooms());
  for (int version : {2, 3, 4, 5}) {
    LoadMap(testsupport::TwoRooms(), GLLumps(g, version, "GL_E1M1", sum));
    const int32_t marker = ND_FindGLMarker(Map());
    ASSERT_EQ(marker, W_GetNumForName("GL_E1M1", 0));
    Output();
    EXPECT_EQ(glh_GetGLNodesVersion(marker), version);
    EXPECT_NE(Output().find(FormatText("glh_GetGLNodesVersion(): GL v%d nodes found.\r\n", version)),
              std::string::npos);
  }
  struct row_t {
    const char* what;
    std::function<void(testsupport::LumpList&)> change;
  };
  // Each row starts from a sound version 5 set, and a single fault must give version 0. gNd3 is a
  // magic of GL_SEGS and does not count in GL_VERT, and a GL_VERT of two bytes is too short to
  // hold a magic at all.
  const std::vector<row_t> rows = {
      {"three lumps", [](testsupport::LumpList& l) { l.pop_back(); }},
      {"order", [](testsupport::LumpList& l) { std::swap(l[3], l[4]); }},
      {"vertices marked gNd3", [](testsupport::LumpList& l) { l[1].second.replace(0, 4, "gNd3"); }},
      {"no magic", [](testsupport::LumpList& l) { l[1].second.replace(0, 4, "gNd1"); }},
      {"GL_VERT too short", [](testsupport::LumpList& l) { l[1].second = "gN"; }},
  };
  for (const row_t& r : rows) {
    testsupport::LumpList l = GLLumps(g, 5, "GL_E1M1", sum);
    r.change(l);
    LoadMap(testsupport::TwoRooms(), l);
    EXPECT_EQ(glh_GetGLNodesVersion(W_GetNumForName("GL_E1M1", 0)), 0) << r.what;
  }
  EXPECT_EQ(glh_GetGLNodesVersion(-1), 0);
  // The GL vertex marks by version.
  firstglvertex = 6;
  // Index 2 with the version's mark is 6 + 2 = 8, and the same 2 without a mark stays map vertex
  // 2.
  for (auto [version, number] : std::vector<std::pair<int, uint32_t>>{
           {5, 0x80000002u}, {4, 0x40000002u}, {3, 0x40000002u}, {2, 0x8002u}}) {
    glversion = version;
    EXPECT_EQ(P_TranslateGLVertexIndex(number), 8) << version;
    EXPECT_EQ(P_TranslateGLVertexIndex(2), 2) << version;
  }
}

TEST_F(DirectoryGLNodesTest, TheMarkerBelongsToTheMapByChecksumAndName) {
  struct row_t {
    const char *name, *text;
    uint32_t checksum;
  };
  // A result of 0 stands for no usable checksum. A marker named after the map is taken by its name
  // alone, while GL_LEVEL needs a MAPNAME that gives the map with or without the GL_ prefix. Keys
  // ignore case and surrounding blanks, values may be decimal or hex, and the last CHECKSUM wins.
  // In the ninth row the foreign E1M2 comes first, and the right name after it does not help.
  const std::vector<row_t> rows = {
      {"GL_E1M1", "CHECKSUM=0x1a2b\n", 0x1A2B},
      {"GL_E1M1", "level=x\r\n\r\n  checksum = 12345 \r\n", 12345},
      {"gl_e1m1", "CHECKSUM=1\nCHECKSUM=2", 2},
      {"GL_E1M1", "MAPNAME=E1M2\nCHECKSUM=7", 7},  // found by its name: MAPNAME not read
      {"GL_E1M1", "CHECKSUM=zz", 0},
      {"GL_LEVEL", "MAPNAME=E1M1\nCHECKSUM=7", 7},
      {"GL_LEVEL", "mapname=gl_e1m1\nCHECKSUM=7", 7},
      {"GL_LEVEL", "CHECKSUM=7", 0},
      {"GL_LEVEL", "CHECKSUM=7\nMAPNAME=E1M2\nMAPNAME=E1M1", 0},
      {"GL_LEVEL", "MAPNAME=E1M1\nCHECKSUM=7\nCHECKSUM=0X10", 16},
  };
  testsupport::LumpList lumps;
  for (const row_t& r : rows) lumps.push_back({r.name, r.text});
  Directory(dir.write("markers.wad", testsupport::RawWad("PWAD", lumps).text()));
  // The directory holds nothing but these markers, so row i is lump i.
  for (size_t i = 0; i < rows.size(); i++)
    EXPECT_EQ(ND_GLMarkerChecksum(int32_t(i), "GL_E1M1"), rows[i].checksum) << rows[i].name << " " << rows[i].text;
  EXPECT_EQ(ND_GLMarkerChecksum(-1, "GL_E1M1"), 0u);

  // Finding the map's marker: a wrong checksum or a foreign map name gives
  // none; a "GL_LEVEL" marker that names the map is found by the scan.
  const GwaBuilder g = TwoRoomsGL();
  const std::string sum = Sum(testsupport::TwoRooms());
  // Here the name is right and the sum wrong; in the next case the sum is right and the name
  // foreign. Either one alone must be enough to refuse the marker.
  LoadMap(testsupport::TwoRooms(), GLLumps(g, 4, "GL_E1M1", "CHECKSUM=12345\n"));
  EXPECT_EQ(ND_FindGLMarker(Map()), -1);
  LoadMap(testsupport::TwoRooms(), GLLumps(g, 4, "GL_LEVEL", "MAPNAME=E1M2\n" + sum));
  EXPECT_EQ(ND_FindGLMarker(Map()), -1);
  LoadMap(testsupport::TwoRooms(), GLLumps(g, 4, "GL_LEVEL", "MAPNAME=E1M1\n" + sum));
  EXPECT_EQ(ND_FindGLMarker(Map()), W_GetNumForName("GL_LEVEL", 0));
}

TEST_F(DirectoryGLNodesTest, TheLevelSetUpTakesTheDirectoryNodesOfEveryVersion) {
  const GwaBuilder g = TwoRoomsGL();
  const std::string sum = Sum(testsupport::TwoRooms());
  levelsetuphooks.directoryglnodes = ND_DirectoryGLNodes;
  for (int version : {2, 3, 4, 5}) {
    // The same nodes are loaded first from a node file, giving the expected arrays, and then
    // through the directory and the normal level set-up. Output() in between discards the log of
    // the loads, so the text searched below is that of P_SetupLevel alone.
    LoadOnGL(testsupport::TwoRooms(), g.bytes(version));
    const std::vector<int64_t> expected = Arrays();
    LoadMap(testsupport::TwoRooms(), GLLumps(g, version, "GL_E1M1", sum));
    Output();
    P_SetupLevel(1, 1);
    const std::string out = Output();
    EXPECT_NE(out.find(FormatText(" GL nodes v%d found (GL_E1M1)\r\n", version)), std::string::npos) << out;
    EXPECT_EQ(out.find("node builder"), std::string::npos) << out;
    EXPECT_EQ(glversion, version);
    EXPECT_EQ(glmarker, W_GetNumForName("GL_E1M1", 0));
    EXPECT_EQ(Arrays(), expected) << "version " << version;
  }
  // Without the OpenGL program's step the same WAD loads as Zorv3D loads it.
  levelsetuphooks.directoryglnodes = nullptr;
  P_SetupLevel(1, 1);
  EXPECT_EQ(glmarker, -1);
  EXPECT_EQ(Output().find("GL nodes"), std::string::npos);
}

TEST_F(DirectoryGLNodesTest, DamagedLumpsAreNamedAndTheMapsOwnNodesTakeOver) {
  struct row_t {
    const char* what;
    std::function<void(GwaBuilder&)> change;
    const char* fault;
  };
  // The faults carry the lump's name before the record, as the lumps lie in a larger directory. In
  // the row with segs cut to 8, GL_SEGS is still well formed; it is subsector 1 that now reaches
  // past its end.
  const std::vector<row_t> rows = {
      {"map vertex", [](GwaBuilder& g) { g.segs[0].v1 = 50; }, "GL_SEGS seg 0: vertex 50 out of range"},
      {"GL vertex", [](GwaBuilder& g) { g.segs[4].v2 = 3, g.segs[4].gl2 = true; }, "GL_SEGS seg 4: vertex 9 out of range"},
      {"line", [](GwaBuilder& g) { g.segs[2].line = 7; }, "GL_SEGS seg 2: line 7 out of range"},
      {"side", [](GwaBuilder& g) { g.segs[0].side = 1; }, "GL_SEGS seg 0: line 0 has no side 1"},
      {"subsector", [](GwaBuilder& g) { g.subsectors[1].second = 9; }, "GL_SSECT subsector 1: segs out of range"},
      {"segs cut short", [](GwaBuilder& g) { g.segs.resize(8); }, "GL_SSECT subsector 1: segs out of range"},
      {"child", [](GwaBuilder& g) { g.nodes[0].child[1] = 0x80000002u; }, "GL_NODES node 0: child out of range"},
      {"cycle", [](GwaBuilder& g) { g.nodes[0].child[1] = 0; }, "GL_NODES node 0: child 0 out of range or reached twice"},
      {"no nodes", [](GwaBuilder& g) { g.nodes.clear(); }, "no nodes"},
  };
  const std::string sum = Sum(testsupport::TwoRooms());
  levelsetuphooks.directoryglnodes = ND_DirectoryGLNodes;
  LoadMap(testsupport::TwoRooms());
  P_SetupLevel(1, 1);
  // The seg count of the map's own nodes, taken while no GL lumps are present. Every damaged set
  // must end with this same count, which shows that the standard nodes were really loaded.
  const int32_t standardsegs = numsegs;
  for (const row_t& r : rows) {
    for (int version : {2, 3, 5}) {
      GwaBuilder g = TwoRoomsGL();
      r.change(g);
      LoadMap(testsupport::TwoRooms(), GLLumps(g, version, "GL_E1M1", sum));
      Output();
      P_SetupLevel(1, 1);
      const std::string out = Output();
      EXPECT_NE(out.find(std::string("P_SetupLevel(): E1M1: the GL nodes of GL_E1M1 are damaged (") + r.fault),
                std::string::npos)
          << r.what << " v" << version << ": " << out;
      EXPECT_NE(out.find(" GL nodes not found, using standard nodes\r\n"), std::string::npos) << r.what;
      // A refused set must leave no trace: a version left over would have the standard seg numbers
      // decoded as GL ones, and a marker left over would claim GL nodes that are not in use.
      EXPECT_EQ(glversion, 0);
      EXPECT_EQ(glmarker, -1);
      EXPECT_EQ(numsegs, standardsegs) << r.what;
    }
  }
}

}  // namespace
