// Loading hand-made maps into the lump directory and the level records.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_argv.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_rendererhooks.h"
#include "play/p_secnode.h"
#include "play/p_setup.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

class LevelTest : public testing::Test {
 protected:
  void TearDown() override {
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    W_ShutDown();
    FreeList();
    P_ResetRendererHooks();
    M_ResetArgvForTesting();
    myargc = 0;
  }
  void FreeList() {
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
  }
  // Puts the WAD in the lump directory.
  void LoadWad(const testsupport::WadBuilder& wad) {
    W_ShutDown();
    FreeList();
    list.Add(wad.save(dir, FormatText("level%d.wad", ++wads)));
    W_InitMultipleFiles(&list);
    P_DefaultResetNameTables();
  }
  // The map with its flats and textures as E1M1, loaded through the
  // level lumps (no things spawned).
  void LoadLumps(const testsupport::MapBuilder& map, const std::vector<std::string>* textures = nullptr) {
    testsupport::WadBuilder wad;
    testsupport::AddMapResources(wad, map.flatNames(), textures ? *textures : map.textureNames());
    map.addTo(wad, "E1M1");
    LoadWad(wad);
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    P_InitIntercepts();
    levelmapname = "E1M1";
    P_LoadLevelLumps(W_GetNumForName("E1M1"));
  }
  // The fatal message of f, or "<no error>".
  static std::string Fatal(const std::function<void()>& f) { return FatalMessageOf(f); }
  // Command-line switches for the next load.
  static void Args(std::vector<std::string> args) {
    myargv[0] = "ZORV3D";
    myargc = 1;
    for (std::string& a : args) myargv[myargc++] = UpperCaseText(a);
  }
  PrintCapture cap;
  testsupport::TempDir dir;
  TKStringList list;
  int wads = 0;
};
