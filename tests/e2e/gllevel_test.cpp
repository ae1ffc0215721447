// Levels in the OpenGL program: a map that carries GL nodes in the lump
// directory (in its own WAD, or in a GL node file named on the command line)
// loads on them in every version; without them the program takes the GL node
// file the node builder makes, and without a builder the map's own nodes.
// A game saved in either program loads in the other.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "Base/d_pelkor_text.h"
#include "e2e/e2e_run.h"
#include "support/gwa.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

// The map's GL marker text: the Adler-32 of its VERTEXES and LINEDEFS lumps.
std::string MarkerText(const testsupport::MapBuilder& map) {
  uLong sum = adler32(0L, Z_NULL, 0);
  for (const char* wanted : {"VERTEXES", "LINEDEFS"})
    for (const auto& [name, bytes] : map.lumps("E1M1"))
      if (name == wanted) sum = adler32(sum, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
  return FormatText("LEVEL=E1M1\r\nCHECKSUM=0x%08x\r\n", unsigned(sum));
}

void AddGLLumps(testsupport::WadBuilder& w, const testsupport::MapBuilder& map, int version) {
  const testsupport::GwaBuilder g = testsupport::TwoRoomsGL();
  w.lump("GL_E1M1", MarkerText(map)).lump("GL_VERT", g.vertLump(version)).lump("GL_SEGS", g.segsLump(version));
  w.lump("GL_SSECT", g.ssectLump(version)).lump("GL_NODES", g.nodesLump(version));
}

// The TwoRooms map with a player start; GL lumps of the version follow it
// when one is given.
// With `maps` above 1 the WAD holds E1M2 and on as copies of E1M1.
testsupport::MapBuilder WriteMap(const TempDir& d, int version = 0, int maps = 1) {
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  testsupport::AddRendererLumps(w);
  testsupport::MapBuilder map = testsupport::TwoRooms();
  map.thing(64, 64, 1);
  testsupport::AddMapWithResources(w, map, "E1M1");
  for (int m = 2; m <= maps; m++) map.addTo(w, FormatText("E1M%d", m));
  if (version) AddGLLumps(w, map, version);
  w.save(d, "maps.wad");
  return map;
}

e2e::programrun_t Play(const TempDir& d, const std::string& args = "", const std::string& warp = "1 1") {
  return e2e::RunProgramIn(d, "-warp " + warp + " -singletics -nosound -nomusic " + args, "ZORV_TEST_EXIT_TIC=5",
                           "GLZorv3D");
}

TEST(GLLevels, GLNodesInTheDirectoryLoadInEveryVersion) {
  for (int version : {2, 3, 4, 5}) {
    TempDir d;
    // No node builder: the directory holds the fixture's GL lumps alone.
    d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nnodebuilder=/no/such/glbsp\r\n");
    // Versions 4 and 5 come in a GL node file added as a WAD.
    const bool file = version >= 4;
    const testsupport::MapBuilder map = WriteMap(d, file ? 0 : version);
    if (file) {
      testsupport::WadBuilder w;
      AddGLLumps(w, map, version);
      w.save(d, "nodes.gwa");
    }
    const e2e::programrun_t r = Play(d, file ? "-file nodes.gwa" : "");
    ASSERT_EQ(r.code, 0) << version << r.out << r.err;
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", FormatText("glh_GetGLNodesVersion(): GL v%d nodes found.", version),
                                            FormatText(" GL nodes v%d found (GL_E1M1)", version), "gametic 5"}))
        << version << r.out;
    EXPECT_EQ(r.out.find("GL nodes not found"), std::string::npos) << r.out;
  }
}

TEST(GLLevels, WithoutGLNodesTheNodeFileOrTheMapsOwnNodesServe) {
  if (std::filesystem::exists(ZORV_GLBSP)) {
    // The node builder makes the WAD's GL node file at start-up; it joins
    // the directory as a WAD and the level takes its GL nodes.
    TempDir d;
    WriteMap(d);
    const e2e::programrun_t r = Play(d);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"  glh_BuildNodes: Building GL-Friendly nodes for maps.wad",
                                            " adding maps.GWA", "Loading E1M1", " GL nodes v", "gametic 5"}))
        << r.out;
    EXPECT_EQ(r.out.find("GL nodes not found"), std::string::npos) << r.out;
  }
  if (std::filesystem::exists(ZORV_GLBSP)) {
    // A WAD of several maps: its GL node file holds a marker and the GL
    // lumps for each, and every level finds its own.
    TempDir d;
    WriteMap(d, 0, 3);
    const e2e::programrun_t r = Play(d, "", "1 3");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {" adding maps.GWA", "Loading E1M3", " GL nodes v2 found (GL_E1M3)", "gametic 5"}))
        << r.out;
    EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
  }
  // No node builder: a warning, and the level plays on its own nodes.
  TempDir d;
  WriteMap(d);
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nnodebuilder=/no/such/glbsp\r\n");
  const e2e::programrun_t r = Play(d);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", " GL nodes not found, using standard nodes", "gametic 5"}))
      << r.out;
  EXPECT_NE(r.out.find("The node builder \"/no/such/glbsp\" is missing"), std::string::npos) << r.out;
}

// Saved games are one file for both programs: a game saved in one loads in
// the other with the play state it was saved with, and plays on there as in
// the program that saved it.
std::string AfterText(const e2e::programrun_t& r, const std::string& start) {
  for (const std::string& l : r.lines)
    if (l.rfind(start, 0) == 0) return l.substr(start.size());
  return "";
}

TEST(GLLevels, AGameSavedInOneProgramLoadsInTheOther) {
  const std::string quiet = " -singletics -nodraw -nosound -nomusic";
  for (const auto& [saver, loader] : {std::pair<std::string, std::string>{"Zorv3D", "GLZorv3D"}, {"GLZorv3D", "Zorv3D"}}) {
    TempDir d;
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
    // Walk and turn for 30 tics, saving from the console on the way.
    d.write("save.con", "save 3 Cross\r\n");
    const e2e::programrun_t saved =
        e2e::RunProgramIn(d, "-warp 1 1 -con save.con" + quiet,
                          "ZORV_TEST_TICINPUT='12:25,0,300,1;18:-10,20,-200,0' ZORV_TEST_INPUT_EVENT=20 "
                          "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=30",
                          saver);
    ASSERT_EQ(saved.code, 0) << saver << saved.out << saved.err;
    const std::string crc = AfterText(saved, "G_DoSaveGame: crc ");
    ASSERT_FALSE(crc.empty()) << saver << saved.out;
    // Loaded in each program, it plays on for 40 tics alike.
    std::string end[2];
    for (int i = 0; i < 2; i++) {
      const std::string program = i ? saver : loader;
      const e2e::programrun_t r =
          e2e::RunProgramIn(d, "-loadgame 3" + quiet, "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=40", program);
      ASSERT_EQ(r.code, 0) << program << r.out << r.err;
      EXPECT_EQ(AfterText(r, "G_DoLoadGame: loaded crc "), crc) << saver << " to " << program << r.out;
      end[i] = AfterText(r, "gametic 40 gamestate gs_level map E1M1 ");
    }
    EXPECT_FALSE(end[0].empty());
    EXPECT_EQ(end[0], end[1]) << saver << " to " << loader;
  }
}

}  // namespace
