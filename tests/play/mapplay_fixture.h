// Play tests on a map loaded through the level loader (real BSP, REJECT and
// block map): the info tables and thinker ring of PlayTest, and the map's
// lumps in the directory.
#pragma once

#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "play/p_setup.h"
#include "play_fixture.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

class MapPlayTest : public PlayTest {
 protected:
  void TearDown() override {
    PlayTest::TearDown();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    W_ShutDown();
    FreeFiles();
  }
  void FreeFiles() {
    for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
    files.Clear();
  }
  // Loads the map as E1M1 (no things spawned) and makes it the level; extra
  // lumps follow the map in the WAD.
  void LoadMap(const testsupport::MapBuilder& map, const testsupport::LumpList& extra = {}) {
    testsupport::WadBuilder wad;
    testsupport::AddMapWithResources(wad, map, "E1M1");
    for (const auto& [name, bytes] : extra) wad.lump(name, bytes);
    W_ShutDown();
    FreeFiles();
    files.Add(wad.save(dir, FormatText("map%d.wad", ++wads)));
    W_InitMultipleFiles(&files);
    P_DefaultResetNameTables();
    P_InitThinkers();
    P_ClearSecnodes();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    P_ResetRendererHooks();
    P_InitIntercepts();
    levelmapname = "E1M1";
    P_LoadLevelLumps(W_GetNumForName("E1M1"));
  }
  testsupport::TempDir dir;
  TKStringList files;
  int wads = 0;
};
