// Binary maps: each input is a WAD holding a map (its flats and textures
// first, then the marker and the ten map lumps), loaded into the level
// records; the loaded level is then used by a few point look-ups and a
// trace, so that a bad index that slipped through shows.
#include <zlib.h>

#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "fuzz.h"
#include "Base/d_pelkor_text.h"
#include "play/p_glnodes.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "resources/w_wad.h"
#include "support/gwa.h"
#include "support/maps.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

std::unique_ptr<testsupport::TempDir> g_dir;

bool Ignore(intercept_t*) { return true; }

// The WAD's E1M1 loaded into the level records; with `glnodes`, only when
// GL nodes in the directory beside it pass their checks, and on them.
void LoadMapWith(const uint8_t* data, size_t size, bool glnodes) {
  TKStringList list;
  list.Add(g_dir->write("map.wad", std::string_view(reinterpret_cast<const char*>(data), size)));
  struct Close {
    TKStringList& l;
    ~Close() {
      Z_FreeTags(ZT_LEVEL, 99);
      P_ClearLevelArrays();
      W_ShutDown();
      glversion = 0;
      glmarker = -1;
      for (int32_t i = 0; i < l.Count(); i++) delete static_cast<TKStream*>(l.GetObject(i));
    }
  } close{list};
  if (W_InitMultipleFiles(&list) <= 0) return;
  P_DefaultResetNameTables();
  const int32_t marker = W_CheckNumForName("E1M1");
  if (marker < 0) return;
  std::unique_ptr<TGWAFile> nodes;
  if (glnodes && !(nodes = ND_DirectoryGLNodes(marker))) return;
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitIntercepts();
  levelmapname = "E1M1";
  P_LoadLevelLumps(marker, nodes.get());
  zfuzz::Accepted();
  for (int32_t i = 0; i < 8; i++) rendererhooks.R_PointInSubsector((i * 70 - 60) * FRACUNIT, (i * 37) * FRACUNIT);
  P_PathTraverse(-50 * FRACUNIT, 10 * FRACUNIT, 600 * FRACUNIT, 200 * FRACUNIT, PT_ADDLINES | PT_ADDTHINGS, Ignore);
}

void LoadMap(const uint8_t* data, size_t size) { LoadMapWith(data, size, false); }
void LoadGLMap(const uint8_t* data, size_t size) { LoadMapWith(data, size, true); }

bytes_t MapWad(const testsupport::MapBuilder& map) {
  testsupport::WadBuilder wad;
  testsupport::AddMapWithResources(wad, map, "E1M1");
  return zfuzz::Bytes(wad.bytes());
}

}  // namespace

ZORV_FUZZ_TARGET(binary_map) {
  target.setup = [] { g_dir = std::make_unique<testsupport::TempDir>(); };
  target.teardown = [] { g_dir.reset(); };
  target.dictionary = {std::string("\xFF\xFF", 2), std::string("\x00\x80", 2), std::string("\x05\x80", 2),
                       std::string("\xFE\xFF", 2), "-NO-FLAT", "FLOOR0"};
  target.maxsize = 1 << 17;
  target.seeds = [] {
    std::vector<bytes_t> s;
    s.push_back(MapWad(testsupport::ConvexRoom()));
    s.push_back(MapWad(testsupport::TwoRooms()));
    testsupport::MapBuilder withblockmap = testsupport::ConvexRoom(100);
    withblockmap.blockmap.i16(-8).i16(-8).i16(1).i16(1).u16(5).u16(0).u16(0).u16(1).u16(2).u16(3).u16(0xFFFF);
    s.push_back(MapWad(withblockmap));
    s.push_back(MapWad(testsupport::LargeGrid(3)));
    return s;
  };
  target.run = LoadMap;
}

// GL nodes in the lump directory: the TwoRooms map followed by its GL marker
// and the four GL lumps of one version.
namespace {

// The map's WAD once more with the GL lumps after it, the marker carrying
// the map's checksum (the sum of its VERTEXES and LINEDEFS lumps).
bytes_t GLMapWad(int version) {
  const testsupport::MapBuilder map = testsupport::TwoRooms();
  uLong sum = adler32(0L, Z_NULL, 0);
  for (const char* wanted : {"VERTEXES", "LINEDEFS"}) {
    for (const auto& [name, bytes] : map.lumps("E1M1")) {
      if (name == wanted) sum = adler32(sum, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    }
  }
  const testsupport::GwaBuilder g = testsupport::TwoRoomsGL();
  testsupport::WadBuilder wad;
  testsupport::AddMapWithResources(wad, map, "E1M1");
  wad.lump("GL_E1M1", FormatText("LEVEL=E1M1\nCHECKSUM=0x%08x\n", unsigned(sum)));
  wad.lump("GL_VERT", g.vertLump(version)).lump("GL_SEGS", g.segsLump(version));
  wad.lump("GL_SSECT", g.ssectLump(version)).lump("GL_NODES", g.nodesLump(version));
  return zfuzz::Bytes(wad.bytes());
}

}  // namespace

ZORV_FUZZ_TARGET(glnodes_directory) {
  target.setup = [] { g_dir = std::make_unique<testsupport::TempDir>(); };
  target.teardown = [] { g_dir.reset(); };
  target.dictionary = {"gNd2", "gNd3", "gNd4", "gNd5", "GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES", "GL_LEVEL",
                       "CHECKSUM=", "MAPNAME=", std::string("\xFF\xFF", 2), std::string("\x05\x80", 2),
                       std::string("\x00\x00\x00\x80", 4), std::string("\x00\x00\x00\x40", 4)};
  target.maxsize = 1 << 17;
  target.seeds = [] {
    std::vector<bytes_t> s;
    for (int version : {2, 3, 4, 5}) s.push_back(GLMapWad(version));
    return s;
  };
  target.run = LoadGLMap;
}
