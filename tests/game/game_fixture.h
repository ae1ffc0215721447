// A loaded WAD of map markers for the game-flow tests, and the game state
// put back to a quiet single-player start around each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/i_system.h"
#include "Base/d_pelkor_streams.h"
#include "actordef/info.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/e_enhekt.h"
#include "game/g_game.h"
#include "game/zorv_briefing.h"
#include "Base/z_zone.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

// Makes a folder the current one while it lives: saved games and demos are
// files of the current folder.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : old(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(old); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path old;
};

class GameFlow : public ::testing::Test {
 protected:
  // The WAD holds a palette and the named maps, each a room with the first
  // player's start.
  void LoadMaps(const std::vector<std::string>& maps) {
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    testsupport::MapBuilder room = testsupport::ConvexRoom();
    room.thing(128, 128, 1);
    testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
    for (const std::string& m : maps) room.addTo(w, m);
    list.Add(w.save(dir, "maps.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
  }

  void SetUp() override {
    // Level starts spawn the players' bodies from the info tables.
    Info_ShutDown();
    I_InitInfo(true);
    D_ResetNetState();
    nodeingame[0] = true;
    numnetnodes = 1;
    ticdup = 1;
    netgame = false;
    deathmatch = 0;
    demoplayback = demorecording = false;
    consoleplayer = displayplayer = 0;
    playeringame[0] = true;
    for (int i = 1; i < MAXPLAYERS; i++) playeringame[i] = false;
    for (player_t& p : players) p = player_t();
    gamestate = gs_none;
    gameaction = ga_nothing;
    gameskill = sk_medium;
    advancedemo = false;
    demosequence = -1;
    wipegamestate = -1;
  }

  void TearDown() override {
    // The end screen a quit opened holds its font, a lump of this test's
    // WAD: it goes before the WAD does.
    E_ShutDown();
    // The ring goes with the level's blocks.
    P_InitThinkers();
    Z_FreeTags(ZT_LEVEL, 99);
    P_ClearLevelArrays();
    W_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    gamestate = gs_none;
    gameaction = ga_nothing;
    for (player_t& p : players) p = player_t();
    Info_ShutDown();
    // A briefing's pictures are lumps of this test's WAD.
    ZORV_ShutDownBriefing();
  }

  testsupport::TempDir dir;
  TKStringList list;
};
