// Maps without nodes and UDMF text maps in the real program: the node
// builder makes the rebuilt map and the GL node file once, a second start
// uses them, a damaged node file is made again, and a missing builder or a
// bad UDMF value refuses the map with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

bool HaveBuilder() { return std::filesystem::exists(ZORV_GLBSP); }

// A palette and E1M1 of only THINGS, LINEDEFS, SIDEDEFS, VERTEXES and SECTORS.
// With `more`, a thing of an unknown type that the level's set-up names.
void WriteFiveLumpMap(const TempDir& d, bool more = false) {
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  testsupport::AddRendererLumps(w);
  testsupport::MapBuilder map = testsupport::TwoRooms();
  map.thing(64, 64, 1);
  if (more) map.thing(100, 100, 12345);
  testsupport::AddMapResources(w, map.flatNames(), map.textureNames());
  for (const auto& [name, bytes] : map.lumps("E1M1")) {
    if (name == "E1M1")
      w.marker(name);
    else if (name == "THINGS" || name == "LINEDEFS" || name == "SIDEDEFS" || name == "VERTEXES" || name == "SECTORS")
      w.lump(name, bytes);
  }
  w.save(d, "maps.wad");
}

void WriteUdmfMap(const TempDir& d, const std::string& extra = "") {
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  testsupport::AddRendererLumps(w);
  testsupport::AddMapResources(w, {"FLOOR0", "CEIL0"}, {"WALL0"});
  std::string text = "namespace = \"zorv3d\";\nthing { x = 64; y = 64; type = 1; skill1 = true; skill3 = true; skill4 = true; single = true; }\n";
  const int xs[4] = {0, 0, 256, 256}, ys[4] = {0, 256, 256, 0};
  for (int i = 0; i < 4; i++) text += "vertex { x = " + std::to_string(xs[i]) + "; y = " + std::to_string(ys[i]) + "; }\n";
  for (int i = 0; i < 4; i++)
    text += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
            "; sidefront = " + std::to_string(i) + "; blocking = true; }\nsidedef { sector = 0; texturemiddle = \"WALL0\"; }\n";
  text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0\"; textureceiling = \"CEIL0\"; }\n";
  text += extra;
  w.marker("E1M1").lump("TEXTMAP", text).marker("ENDMAP");
  w.save(d, "maps.wad");
}

std::vector<std::string> Files(const TempDir& d, const char* folder) {
  std::vector<std::string> out;
  const std::filesystem::path p = std::filesystem::path(d.path()) / "DATA" / folder;
  if (std::filesystem::exists(p))
    for (const auto& e : std::filesystem::directory_iterator(p)) out.push_back(e.path().filename().string());
  return out;
}

e2e::programrun_t Play(const TempDir& d) {
  return e2e::RunProgramIn(d, "-warp 1 1 -singletics -nodraw -nosound -nomusic", "ZORV_TEST_EXIT_TIC=5");
}

TEST(Geometry, AMapWithoutNodesIsRebuiltOnceAndPlays) {
  if (!HaveBuilder()) GTEST_SKIP() << "no glbsp";
  TempDir d;
  WriteFiveLumpMap(d);
  e2e::programrun_t r = Play(d);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", "  ND_NodesCheck: Building GL-Friendly nodes for E1M1",
                                          "  glh_BuildNodes: Building GL-Friendly nodes for", "gametic 5"}))
      << r.out;
  EXPECT_EQ(Files(d, "WADS").size(), 1u);
  const std::vector<std::string> gwa = Files(d, "BSP");
  ASSERT_EQ(gwa.size(), 1u);

  // A second start runs no builder.
  r = Play(d);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Building GL-Friendly nodes"), std::string::npos) << r.out;

  // A damaged node file is replaced.
  const std::filesystem::path file = std::filesystem::path(d.path()) / "DATA" / "BSP" / gwa[0];
  std::filesystem::resize_file(file, 20);
  r = Play(d);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("is damaged"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("glh_BuildNodes: Building GL-Friendly nodes for"), std::string::npos) << r.out;
  EXPECT_GT(std::filesystem::file_size(file), 20u);
}

TEST(Geometry, AMissingBuilderRefusesAMapWithoutNodes) {
  TempDir d;
  WriteFiveLumpMap(d);
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nnodebuilder=/no/such/glbsp\r\n");
  const e2e::programrun_t r = Play(d);
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("The node builder \"/no/such/glbsp\" is missing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("P_SetupLevel(): E1M1 has no nodes"), std::string::npos) << r.out;
}

TEST(Geometry, AUdmfMapIsConvertedAndPlays) {
  if (!HaveBuilder()) GTEST_SKIP() << "no glbsp";
  TempDir d;
  WriteUdmfMap(d);
  const e2e::programrun_t r = Play(d);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", "W_RuntimeLoad(): adding", "  glh_BuildNodes: Building",
                                          "gametic 5"}))
      << r.out;
  // The converted map is played on its GL nodes: it is not rebuilt.
  EXPECT_EQ(r.out.find("ND_NodesCheck: Building"), std::string::npos) << r.out;
  EXPECT_EQ(Files(d, "WADS").size(), 1u);
}

// A modder adds a thing to a map and starts again: the map of the cached
// files is not the old one. For a map without nodes (rebuilt) and a UDMF
// map (converted) alike.
TEST(Geometry, AThingAddedToAMapIsThereInTheNextStart) {
  if (!HaveBuilder()) GTEST_SKIP() << "no glbsp";
  const std::string added = "I_Warning: P_SpawnMapThing(): Unknown type 12345 at (100, 100)";
  struct case_t {
    const char* what;
    std::function<void(const TempDir&, bool)> write;
  } cases[] = {
      {"without nodes", [](const TempDir& d, bool more) { WriteFiveLumpMap(d, more); }},
      {"UDMF", [](const TempDir& d, bool more) {
         WriteUdmfMap(d, more ? "thing { x = 100; y = 100; type = 12345; skill1 = true; skill3 = true; skill4 = true; single = true; }\n" : "");
       }},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    c.write(d, false);
    e2e::programrun_t r = Play(d);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(added), std::string::npos) << r.out;
    c.write(d, true);
    r = Play(d);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(added), std::string::npos) << r.out;
  }
}

TEST(Geometry, AUdmfValueOutOfRangeRefusesTheMap) {
  TempDir d;
  WriteUdmfMap(d, "vertex { x = 40000; y = 0; }\n");
  const e2e::programrun_t r = Play(d);
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("P_TranslateUDMFMap(): E1M1 TEXTMAP vertex 4: X = 40000 out of range"), std::string::npos)
      << r.out;
  EXPECT_TRUE(Files(d, "WADS").empty());
}

}  // namespace
