// A whole level set-up from a map: the map's lumps, its THINGS spawned, and
// everything P_SetupLevel does around them; and a UDMF map, converted to
// the binary lumps (and written into the program's folders as the program
// does), given nodes by the installed node builder as the program does, and
// then set up the same way. For binary maps no node builder runs: one
// without nodes is refused as the program refuses it without one.
#include <filesystem>
#include <memory>

#include "Base/i_tmp.h"
#include "fuzz.h"
#include "platform/i_path.h"
#include "play/mapplay_fixture.h"
#include "play/p_glnodes.h"
#include "play/p_setup.h"

using zfuzz::bytes_t;

namespace levelfuzz {

// The play tests' world (info tables, thinkers, hooks), run in a folder of
// its own.
struct World : MapPlayTest {
  void TestBody() override {}
  void Start() {
    SetUp();
    saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    I_InvalidatePathCache();
    I_InitTempFiles();
    nodebuilder = "/nonexistent/glbsp";
  }
  void Stop() {
    I_ShutDownTempFiles();
    nodebuilder.clear();
    TearDown();
    std::filesystem::current_path(saved);
    I_InvalidatePathCache();
  }
  // The WAD as the lump directory, then the level E1M1 set up on it.
  void Setup(const std::string& wad) {
    // The node builder's files of the input before go now, not at the end of
    // the run: a run of many inputs would otherwise keep a file an input in
    // the folders that every file lookup reads.
    I_ShutDownTempFiles();
    I_InitTempFiles();
    W_ShutDown();
    FreeFiles();
    files.Add(dir.write("level.wad", wad));
    if (W_InitMultipleFiles(&files) <= 0) return;
    // The level goes with the input, also when it is refused.
    struct Clear {
      ~Clear() {
        P_InitThinkers();
        Z_FreeTags(ZT_LEVEL, ZT_LEVELTHINKER);
        P_ClearSecnodes();
        P_ClearLevelArrays();
      }
    } clear;
    P_DefaultResetNameTables();
    P_SetupLevel(1, 1);
    zfuzz::Accepted();
    for (int32_t i = 0; i < 8; i++) rendererhooks.R_PointInSubsector((i * 70 - 60) * FRACUNIT, (i * 37) * FRACUNIT);
  }
  std::filesystem::path saved;
};

std::unique_ptr<World> g_world;

void Start() {
  g_world = std::make_unique<World>();
  g_world->Start();
}
void Stop() {
  g_world->Stop();
  g_world.reset();
}

std::string MapWad(testsupport::MapBuilder map) {
  testsupport::WadBuilder wad;
  testsupport::AddMapWithResources(wad, map, "E1M1");
  const std::vector<unsigned char> b = wad.bytes();
  return std::string(b.begin(), b.end());
}

// Things of many kinds on the map: a player start, monsters, items,
// decorations, a teleport target, a deathmatch start and types no table
// has, with every option bit.
testsupport::MapBuilder WithThings(testsupport::MapBuilder map) {
  const uint16_t types[] = {1, 2, 11, 3004, 9, 2001, 2011, 2035, 14, 48, 5, 65535, 0, 4000};
  int16_t x = 32;
  for (uint16_t t : types) {
    map.things.push_back({x, 64, int16_t(x * 3), t, uint16_t(x & 0x1F)});
    x = int16_t(x + 16);
  }
  return map;
}

}  // namespace levelfuzz

ZORV_FUZZ_TARGET(level_setup) {
  target.setup = levelfuzz::Start;
  target.teardown = levelfuzz::Stop;
  target.dictionary = {std::string("\xFF\xFF", 2), std::string("\x00\x80", 2), std::string("\xB8\x0B", 2),
                       std::string("\x01\x00", 2), std::string("\x00\x00\x00\x80", 4), "THINGS", "E1M1"};
  target.maxsize = 1 << 16;
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(levelfuzz::MapWad(levelfuzz::WithThings(testsupport::TwoRooms()))),
                                zfuzz::Bytes(levelfuzz::MapWad(levelfuzz::WithThings(testsupport::ConvexRoom()))),
                                zfuzz::Bytes(levelfuzz::MapWad(testsupport::TwoRooms()))};
  };
  target.run = [](const uint8_t* data, size_t size) { levelfuzz::g_world->Setup(zfuzz::Text(data, size)); };
}

// The input is the TEXTMAP of E1M1.
ZORV_FUZZ_TARGET(udmf_level) {
  target.setup = [] {
    levelfuzz::Start();
    nodebuilder.clear();  // the installed one
  };
  target.teardown = levelfuzz::Stop;
  target.dictionary = {"namespace", "thing", "linedef", "sidedef", "vertex", "sector", "{", "}", "=", ";", "\"",
                       "x", "y", "v1", "v2", "sidefront", "sideback", "type", "heightfloor", "heightceiling",
                       "texturefloor", "textureceiling", "FLOOR0", "CEIL0", "WALL0", "skill1", "1e9", "-32769", "65536"};
  target.maxsize = 1 << 13;
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes("namespace = \"zorv3d\";\nthing { x = 32.5; y = 16.5; type = 1; skill1 = true; }\n"
                     "thing { x = 100; y = 100; type = 3004; skill2 = true; dm = true; }\n"
                     "vertex { x = 0; y = 0; }\nvertex { x = 0; y = 256; }\nvertex { x = 256; y = 256; }\n"
                     "vertex { x = 256; y = 0; }\n"
                     "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
                     "linedef { v1 = 1; v2 = 2; sidefront = 1; }\nlinedef { v1 = 2; v2 = 3; sidefront = 2; }\n"
                     "linedef { v1 = 3; v2 = 0; sidefront = 3; special = 11; }\n"
                     "sidedef { sector = 0; texturemiddle = \"WALL0\"; }\nsidedef { sector = 0; }\n"
                     "sidedef { sector = 0; }\nsidedef { sector = 0; offsetx = -3; }\n"
                     "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0\"; textureceiling = \"CEIL0\"; "
                     "lightlevel = 160; }\n")};
  };
  target.run = [](const uint8_t* data, size_t size) {
    testsupport::WadBuilder wad;
    const testsupport::MapBuilder room = testsupport::ConvexRoom();
    testsupport::AddMapResources(wad, room.flatNames(), room.textureNames());
    wad.marker("E1M1").lump("TEXTMAP", zfuzz::Text(data, size)).lump("ENDMAP", "");
    const std::vector<unsigned char> b = wad.bytes();
    levelfuzz::g_world->Setup(std::string(b.begin(), b.end()));
    // The converted WADs and built nodes of earlier inputs are not kept.
    std::error_code ec;
    std::filesystem::remove_all("DATA/WADS", ec);
    std::filesystem::remove_all("DATA/BSP", ec);
  };
}
