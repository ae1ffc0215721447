// The level of the play benchmarks: a map from the fixture builder written
// to a WAD in a temporary folder and loaded as E1M1, with an empty thinker
// ring and the level state.
#pragma once

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "game/g_game.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_rendererhooks.h"
#include "play/p_setup.h"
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
