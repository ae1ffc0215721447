// The level of the play benchmarks: a map from the fixture builder written
// to a WAD in a temporary folder and loaded as E1M1, with an empty thinker
// ring and the level state.
#pragma once

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/g_game.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

inline void LoadBenchLevel(const testsupport::MapBuilder& map, const testsupport::TempDir& dir, TKStringList& wads) {
  testsupport::WadBuilder wad;
  testsupport::AddMapWithResources(wad, map, "E1M1");
  wads.Add(wad.save(dir, "grid.wad"));
  W_InitMultipleFiles(&wads);
  P_DefaultResetNameTables();
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitIntercepts();
  levelmapname = "E1M1";
  P_LoadLevelLumps(W_GetNumForName("E1M1"));
  P_InitThinkers();
  gamestate = gs_level;
}

// Frees what LoadBenchLevel set up, and the info tables.
inline void FreeBenchLevel() {
  P_InitThinkers();
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  W_ShutDown();
  P_ResetRendererHooks();
  Info_ShutDown();
}

// One benchmark level for the lifetime of the object: the info tables, the
// object list, the map loaded, medium skill at level time 0; the destructor
// frees it all and puts the tag index back on.
struct levelfixture_t {
  testsupport::TempDir dir;
  TKStringList wads;
  explicit levelfixture_t(const testsupport::MapBuilder& map) {
    I_InitInfo(true);
    if (!mobjlist) mobjlist = new TMobjList;
    LoadBenchLevel(map, dir, wads);
    gameskill = sk_medium;
    leveltime = 0;
  }
  ~levelfixture_t() {
    FreeBenchLevel();
    usetagindex = true;
  }
};
