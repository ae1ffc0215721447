// Binary maps: each input is a WAD holding a map (its flats and textures
// first, then the marker and the ten map lumps), loaded into the level
// records; the loaded level is then used by a few point look-ups and a
// trace, so that a bad index that slipped through shows.
#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "fuzz.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

std::unique_ptr<testsupport::TempDir> g_dir;

bool Ignore(intercept_t*) { return true; }

void LoadMap(const uint8_t* data, size_t size) {
  TKStringList list;
  list.Add(g_dir->write("map.wad", std::string_view(reinterpret_cast<const char*>(data), size)));
  struct Close {
    TKStringList& l;
    ~Close() {
      Z_FreeTags(ZT_LEVEL, 99);
      P_ClearLevelArrays();
      W_ShutDown();
      for (int32_t i = 0; i < l.Count(); i++) delete static_cast<TKStream*>(l.GetObject(i));
    }
  } close{list};
  if (W_InitMultipleFiles(&list) <= 0) return;
  P_DefaultResetNameTables();
  const int32_t marker = W_CheckNumForName("E1M1");
  if (marker < 0) return;
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitIntercepts();
  levelmapname = "E1M1";
  P_LoadLevelLumps(marker);
  zfuzz::Accepted();
  for (int32_t i = 0; i < 8; i++) rendererhooks.R_PointInSubsector((i * 70 - 60) * FRACUNIT, (i * 37) * FRACUNIT);
  P_PathTraverse(-50 * FRACUNIT, 10 * FRACUNIT, 600 * FRACUNIT, 200 * FRACUNIT, PT_ADDLINES | PT_ADDTHINGS, Ignore);
}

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
