// Saved games: each input is a whole saved-game file, loaded over a fresh
// copy of its map as the load command would, with the script overlay of the
// program; a refused file goes back to the title loop.
#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "fuzz.h"
#include "game/g_game.h"
#include "game/g_save.h"
#include "game/psi_overlay.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_tick.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// Makes one saved game from a small map of two rooms and feeds altered copies of it to the loader.
// Setup opens that map's WAD and starts the script overlay before the seeds are made, since the
// seed starts a game, spawns a monster and draws on the overlay before it is written. Each run
// then hands the whole input to G_LoadGameFromBuffer. The game's state is global and outlives a
// run; Teardown takes down what Setup and the runs built.
std::unique_ptr<testsupport::TempDir> g_dir;
TKStringList g_wads;

void Setup() {
  g_dir = std::make_unique<testsupport::TempDir>();
  I_InitInfo(true);
  if (!mobjlist) mobjlist = new TMobjList;
  testsupport::MapBuilder rooms = testsupport::TwoRooms();
  rooms.thing(64, 64, 1);
  rooms.thing(96, 96, 24);
  testsupport::WadBuilder wad;
  wad.lump("PLAYPAL", std::string(768, '\0'));
  testsupport::AddMapResources(wad, rooms.flatNames(), rooms.textureNames());
  rooms.addTo(wad, "E1M1");
  g_wads.Add(wad.save(*g_dir, "rooms.wad"));
  W_InitMultipleFiles(&g_wads);
  P_DefaultResetNameTables();
  PS_InitOverlay();
  playeringame[0] = true;
}

void Teardown() {
  PS_ShutDownOverlay();
  P_InitThinkers();
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  W_ShutDown();
  // The streams hang on the list as bare objects, so they are deleted here, after W_ShutDown and
  // before Clear drops the entries that point to them.
  for (int32_t i = 0; i < g_wads.Count(); i++) delete static_cast<TKStream*>(g_wads.GetObject(i));
  g_wads.Clear();
  Info_ShutDown();
  gamestate = gs_none;
  g_dir.reset();
}

}  // namespace

ZORV_FUZZ_TARGET(saved_games) {
  target.setup = Setup;
  target.teardown = Teardown;
  target.maxsize = 1 << 16;
  // The last two words are given with their length, since a plain literal would end at its first
  // zero byte. Read as little-endian integers they are 1 and -1.
  target.dictionary = {"version 206", "MENUSCREENSHOT", "E1M1", "FLOOR0", "WALL0", "\x1D", "RNDS",
                       std::string("\x01\0\0\0", 4), std::string("\xFF\xFF\xFF\xFF", 4)};
  target.seeds = [] {
    G_StartNewGame(sk_medium, 1, 1);
    mobj_t* a = P_SpawnMobj(100 * FRACUNIT, 100 * FRACUNIT, ONFLOORZ, MT_DOGS);
    // Monster and player point at each other, so the save holds references in both directions for
    // the loader to restore.
    a->target = players[0].mo;
    players[0].aimtarget = a;
    overlaydrawer->DrawText(350, "fuzz", 2, 160, 100);
    overlaydrawer->DrawRect(350, 1, 2, 3, 10, 10, 40, 30);
    const std::vector<uint8_t> save = G_BuildSaveGame("fuzz");
    // Cleared once the save is built, so that the seed's text and rectangle do not stay on the
    // overlay for the runs.
    overlaydrawer->Clear();
    return std::vector<bytes_t>{bytes_t(save.begin(), save.end())};
  };
  target.run = [](const uint8_t* data, size_t size) {
    // Set before each load, so that what an earlier input left in these globals does not decide
    // how this one loads.
    playeringame[0] = true;
    consoleplayer = 0;
    if (G_LoadGameFromBuffer(data, int32_t(size), "fuzz.sav", {})) zfuzz::Accepted();
  };
}
