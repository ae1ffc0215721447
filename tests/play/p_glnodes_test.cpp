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
#include "support/gwa.h"

namespace {

using testsupport::Bytes;
using testsupport::GwaBuilder;
using testsupport::GwaSeg;
using testsupport::MapBuilder;

constexpr fixed_t U = FRACUNIT;

// TwoRooms on GL nodes: the shared line is split at GL vertex 0 (256, 128),
// and the right room ends with a miniseg.
GwaBuilder TwoRoomsGL() {
  GwaBuilder g;
  g.vertexes = {{256 * U, 128 * U}};
  const auto seg = [](uint32_t v1, bool gl1, uint32_t v2, bool gl2, uint16_t line, uint16_t side) {
    GwaSeg s;
    s.v1 = v1, s.gl1 = gl1, s.v2 = v2, s.gl2 = gl2, s.line = line, s.side = side;
    return s;
  };
  g.segs = {seg(0, false, 1, false, 0, 0), seg(1, false, 2, false, 1, 0), seg(2, false, 0, true, 2, 0),
            seg(0, true, 3, false, 2, 0),  seg(3, false, 0, false, 3, 0),
            seg(3, false, 0, true, 2, 1),  seg(0, true, 2, false, 2, 1), seg(2, false, 4, false, 4, 0),
            seg(4, false, 5, false, 5, 0), seg(5, false, 3, false, 6, 0), seg(3, false, 2, false, 0xFFFF, 0)};
  g.subsectors = {{5, 0}, {6, 5}};
  testsupport::GwaNode n;
  n.x = 256, n.dy = 256;
  const int16_t rb[4] = {256, 0, 256, 512}, lb[4] = {256, 0, 0, 256};
  std::copy(rb, rb + 4, n.box[0]);
  std::copy(lb, lb + 4, n.box[1]);
  n.child[0] = 0x80000001u;
  n.child[1] = 0x80000000u;
  g.nodes = {n};
  return g;
}

class GLNodesTest : public MapPlayTest {
 protected:
  void TearDown() override {
    nodebuilder.clear();
    glversion = 0;
    MapPlayTest::TearDown();
  }
  // The map's level arrays loaded on the GL node file's bytes.
  void LoadOnGL(const MapBuilder& map, const Bytes& gwa) {
    LoadMap(map);
    TGWAFile file("test.gwa", gwa.data);
    ASSERT_TRUE(file.Valid()) << file.Error();
    ASSERT_EQ(file.Check(ND_MapInfo(W_GetNumForName("E1M1", 0))), "");
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    P_InitIntercepts();
    P_LoadLevelLumps(W_GetNumForName("E1M1", 0), &file);
  }
  // The file as the whole lump directory.
  void Directory(const std::string& path) {
    W_ShutDown();
    FreeFiles();
    files.Add(path);
    W_InitMultipleFiles(&files);
  }
  // What a level's arrays hold, as numbers.
  static std::vector<int64_t> Arrays() {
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
      EXPECT_EQ(segs[3].v1, &vertexes[6]);
      EXPECT_EQ(segs[3].offset, 128 * U);
      EXPECT_EQ(segs[6].offset, 128 * U);
      EXPECT_EQ(segs[5].offset, 0);
      EXPECT_EQ(segs[5].backsector, &sectors[0]);
      EXPECT_EQ(segs[10].miniseg, 1);
      EXPECT_EQ(segs[10].linedef, nullptr);
      EXPECT_EQ(segs[10].frontsector, nullptr);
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
  const auto length = [](const seg_t& s) {
    const float dx = float(s.v2->x - s.v1->x) / 65536.0f, dy = float(s.v2->y - s.v1->y) / 65536.0f;
    return std::sqrt(dx * dx + dy * dy);
  };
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
      if (!segs[i].miniseg) EXPECT_GT(segs[i].gllength, 0.0f);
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
    for (int version : {2, 5}) {
      GwaBuilder g = TwoRoomsGL();
      r.change(g);
      Bytes b = g.bytes(version);
      r.damage(b);
      TGWAFile f("bad.gwa", b.data);
      const std::string fault = f.Valid() ? f.Check(map) : f.Error();
      EXPECT_NE(fault.find(r.fault), std::string::npos) << r.what << " v" << version << ": " << fault;
    }
  }
  // The sound file passes.
  TGWAFile good("good.gwa", TwoRoomsGL().bytes(5).data);
  EXPECT_EQ(good.Check(map), "");
}

TEST_F(GLNodesTest, TheChecksumIsAdler32OfTheVerticesThenTheLines) {
  Directory(dir.write("sum.wad", testsupport::RawWad("PWAD", {{"E1M1", ""}, {"THINGS", "t"}, {"LINEDEFS", "pedia"},
                                                              {"SIDEDEFS", ""}, {"VERTEXES", "Wiki"}})
                                      .text()));
  EXPECT_EQ(ND_MapChecksum(W_GetNumForName("E1M1", 0)), 0x11E60398u);
  const auto sum = [this](const MapBuilder& m) {
    LoadMap(m);
    return ND_MapChecksum(W_GetNumForName("E1M1", 0));
  };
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
    for (const auto& [name, bytes] : map.lumps("E1M1"))
      if (name == "E1M1")
        wad.marker(name);
      else if (std::find(names.begin(), names.end(), name) != names.end())
        wad.lump(name, bytes);
    Directory(wad.save(dir, FormatText("dir%d.wad", ++wads)));
  }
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
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitIntercepts();
  levelmapname = "E1M1";
  P_LoadLevelLumps(W_GetNumForName("E1M1", 0), &file);
  EXPECT_EQ(firstglvertex, 6);
  EXPECT_EQ(rendererhooks.R_PointInSubsector(400 * U, 100 * U)->sector, &sectors[1]);
  EXPECT_EQ(rendererhooks.R_PointInSubsector(100 * U, 100 * U)->sector, &sectors[0]);
}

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
  nodebuilder = "/bin/false";
  EXPECT_EQ(ND_GetCachedGWA("E1M1"), "");
  EXPECT_NE(Output().find("The node builder ended with status 1"), std::string::npos);
  EXPECT_TRUE(Files("BSP").empty());
}

TEST_F(NodeBuilderTest, NodesCheckRebuildsMapsWithoutNodes) {
  struct row_t {
    const char* what;
    std::vector<std::string> lumps;
    std::function<void(MapBuilder&)> change;
    bool rebuilt;
  };
  const std::vector<row_t> rows = {
      {"complete", kTen, [](MapBuilder&) {}, false},
      {"five lumps", kFive, [](MapBuilder&) {}, true},
      {"empty nodes", kTen, [](MapBuilder& m) { m.segs.clear(), m.subsectors.clear(), m.nodes.clear(); }, true},
      {"one subsector, no nodes", kTen, [](MapBuilder&) {}, false},
  };
  for (const row_t& r : rows) {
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
    EXPECT_GE(marker, before) << r.what;
    EXPECT_GT(W_LumpLength(marker + 5), 0) << r.what;
    EXPECT_EQ(char8tostring(W_GetNameForNum(marker + 8)), "SECTORS") << r.what;
    // A second start takes the rebuilt map without the builder.
    Output();
    MapDirectory(m, r.lumps);
    ND_NodesCheck("E1M1");
    EXPECT_GT(numlumps, before) << r.what;
    EXPECT_EQ(Output().find("Building"), std::string::npos) << r.what;
  }
}

TEST_F(NodeBuilderTest, AMapWithTooFewLumpsIsNotRebuilt) {
  testsupport::WadBuilder wad;
  wad.marker("E1M1").lump("THINGS", "").lump("LINEDEFS", "");
  Directory(wad.save(dir, "short.wad"));
  EXPECT_FALSE(ND_NodesCheck("E1M1"));
  EXPECT_NE(Output().find("ND_NodesCheck(): Missing critical map data to play the map"), std::string::npos);
  EXPECT_TRUE(Wads().empty());
}

}  // namespace
