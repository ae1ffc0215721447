#include "game/zorv_hud.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "actordef/info_h.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "game/hu_lib.h"
#include "play/d_player.h"
#include "play/p_pspr.h"
#include "play/p_tick.h"
#include "resources/r_2dservices.h"
#include "resources/screens_fixture.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// Every status picture a solid block of its own colour: name -> (w, h, colour).
std::map<std::string, std::array<int, 3>> StatusPictures() {
  std::map<std::string, std::array<int, 3>> m;
  m["STBAR"] = {320, 40, 20};
  for (int i = 0; i < 10; i++) {
    m["STGNUM" + std::to_string(i)] = {3, 5, 30 + i};
    m["STYSNUM" + std::to_string(i)] = {3, 5, 40 + i};
    m["WINUM" + std::to_string(i)] = {4, 6, 50 + i};
  }
  for (int i = 1; i <= 3; i++) m["STKEYS" + std::to_string(i)] = {5, 3, 60 + i};
  for (int i = 0; i < 8; i++) m["WILV0" + std::to_string(i)] = {6, 6, 70 + i};
  for (int i = 0; i < 5; i++) m["CROSS" + std::to_string(i)] = {1, 1, 80 + i};
  m["ST_EXTRA"] = {100, 20, 90};
  m["ST_SUIT"] = {8, 8, 91};
  m["ST_MAP"] = {8, 8, 92};
  m["ST_GLASS"] = {8, 8, 93};
  m["ST_JET"] = {8, 8, 94};
  m["HSP1A0"] = {10, 12, 95};
  m["TNT1A0"] = {7, 9, 96};
  m["GUN1A0"] = {9, 11, 97};  // the other ammunition icons are missing
  return m;
}

class StatusDisplay : public ::testing::Test {
 protected:
  void Load(const std::string& without = "") {
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    for (const auto& [name, p] : StatusPictures()) {
      if (name == without) continue;
      const int c = p[2];
      const std::vector<uint8_t> pic = screentest::SolidPicture(p[0], p[1], 0, 0, [&](int, int) { return uint8_t(c); });
      w.lump(name, std::string(pic.begin(), pic.end()));
    }
    list.Add(w.save(dir, "status.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
  }
  void SetUp() override {
    savedweapon = weaponinfo[wp_pistol];
    weaponinfo[wp_pistol].ammo = am_bullet;
    for (player_t& p : players) p = player_t();
    consoleplayer = 0;
    players[0].mo = &body;
    players[0].health = body.health = 50;
    screenblocks = 10;
    automapstate = 0;
    drawcrosshair = true;
    extendedstatusbar = false;
  }
  void TearDown() override {
    weaponinfo[wp_pistol] = savedweapon;
    ZORV_ShutDownHud();
    W_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    for (player_t& p : players) p = player_t();
    screenblocks = 10;
    automapstate = 0;
  }
  uint8_t At(int x, int y) const { return screens[ST_LAYER].data[y * 320 + x]; }
  bool LayerEmpty() const {
    for (int i = 0; i < 64000; i++)
      if (screens[ST_LAYER].data[i]) return false;
    return true;
  }
  screentest::Screens scr{320, 200};
  testsupport::TempDir dir;
  TKStringList list;
  weaponinfo_t savedweapon;
  mobj_t body;
};

TEST(StatusDisplayChoice, ByViewSizeAndAutomap) {
  struct Case {
    int32_t blocks, map;
    huddisplay_t display;
  };
  const Case cases[] = {{3, 0, hud_statusbar},    {10, 0, hud_statusbar}, {11, 0, hud_fullscreen},
                        {12, 0, hud_crosshaironly}, {13, 0, hud_none},     {13, 1, hud_statusbar},
                        {11, 1, hud_statusbar},   {12, 2, hud_crosshaironly}};
  for (const Case& c : cases) EXPECT_EQ(ZORV_HudDisplay(c.blocks, c.map), c.display) << c.blocks << " " << c.map;
}

TEST(StatusDisplayChoice, CompassHeadings) {
  struct Case {
    uint32_t angle;
    int32_t picture;  // 0 N, 1 NE, .. 7 NW
  };
  const Case cases[] = {{0x00000000u, 2}, {0x20000000u, 1}, {0x40000000u, 0}, {0x60000000u, 7},
                        {0x80000000u, 6}, {0xA0000000u, 5}, {0xC0000000u, 4}, {0xE0000000u, 3},
                        // each heading covers 45 degrees centred on it
                        {0x0FFFFFFFu, 2}, {0x10000000u, 1}, {0xF0000000u, 2}, {0xEFFFFFFFu, 3}};
  for (const Case& c : cases) EXPECT_EQ(ZORV_CompassHeading(c.angle), c.picture) << std::hex << c.angle;
}

TEST_F(StatusDisplay, StatusBarReadOuts) {
  Load();
  nearestblack = 0;
  ZORV_InitHud();
  ASSERT_TRUE(ZORV_HudLoaded());
  players[0].weaponowned[wp_pistol] = players[0].weaponowned[wp_missile] = 1;
  players[0].readyweapon = wp_pistol;
  players[0].ammo[am_bullet] = 123;
  players[0].cards[it_bluecard] = true;
  body.angle = 0x40000000u;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(0, 160), 20);                 // STBAR
  EXPECT_EQ(At(22, 179), 41);                // ready weapon 1 in yellow at (22, 19 + 160)
  EXPECT_EQ(At(44, 190), 38);                // weapon 8 in grey at (44, 30 + 160)
  EXPECT_EQ(At(99, 175), 53);                // ammunition 123, last digit ends at 99
  EXPECT_EQ(At(95, 175), 20);                // the gap between digits
  EXPECT_EQ(At(94, 175), 52);
  EXPECT_EQ(At(132, 167), 70);               // compass north
  EXPECT_EQ(At(291, 182), 50);               // health 50: '0' ends at 291
  EXPECT_EQ(At(286, 182), 55);
  EXPECT_EQ(At(209, 181), 62);               // blue key
  EXPECT_EQ(At(198, 181), 20);               // no red key
  EXPECT_EQ(At(160, 80), 80);                // crosshair without target

  // Negative health and ammunition show as 0; no compass when dead.
  body.health = players[0].health = -5;
  players[0].ammo[am_bullet] = -3;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(291, 182), 50);
  EXPECT_EQ(At(286, 182), 20);
  EXPECT_EQ(At(99, 175), 50);
  EXPECT_EQ(At(95, 175), 20);
  EXPECT_EQ(At(132, 167), 20);

  // A weapon without ammunition, and no weapon 1..9 owned, show no number.
  players[0].ammo[am_bullet] = 7;
  weaponinfo[wp_pistol].ammo = am_noammo;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(99, 175), 20);
  weaponinfo[wp_pistol].ammo = am_bullet;
  players[0].weaponowned[wp_pistol] = players[0].weaponowned[wp_missile] = 0;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(99, 175), 20);
}

TEST_F(StatusDisplay, ExtendedPanelCrosshairAndViewSizes) {
  Load();
  ZORV_InitHud();
  extendedstatusbar = true;
  players[0].powers[pw_allmap] = 1;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(22, 139), 90);
  EXPECT_EQ(At(44, 141), 92);
  EXPECT_EQ(At(24, 141), 90);  // no suit
  // With the full automap: the bar, without panel and crosshair, whatever the
  // view size.
  automapstate = 1;
  screenblocks = 13;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(0, 160), 20);
  EXPECT_EQ(At(22, 139), 0);
  EXPECT_EQ(At(160, 80), 0);
  automapstate = 0;
  ZORV_PaintHud(players[0]);
  EXPECT_TRUE(LayerEmpty());
  // 12: the crosshair alone, at the centre; with a target it animates.
  screenblocks = 12;
  mobj_t target;
  players[0].aimtarget = &target;
  players[0].aimtargettime = 10;
  leveltime = 10 + 8 * 5;  // (40 / 8) rem 4 = 1: CROSS2
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(160, 100), 82);
  EXPECT_EQ(At(0, 160), 0);
  leveltime = 0;
}

TEST_F(StatusDisplay, FullScreenDisplayAndTheAmmunitionIconFallback) {
  Load();
  ZORV_InitHud();
  screenblocks = 11;
  players[0].health = 7;
  players[0].readyweapon = wp_pistol;
  players[0].ammo[am_bullet] = 4;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(1, 199 - 12), 95);          // health icon, top-left (1, 199 - height)
  EXPECT_EQ(At(12, 199 - 6), 57);          // health 7 from x = 10 + 2
  EXPECT_EQ(At(319 - 9, 199 - 11), 97);    // bullet icon
  EXPECT_EQ(At(318 - 9 - 1, 199 - 6), 54); // ammunition 4 ends before the icon
  // Shock gun ammunition has no icon lump: TNT1A0 stands in.
  weaponinfo[wp_pistol].ammo = am_shockgunammo;
  players[0].ammo[am_shockgunammo] = 2;
  ZORV_PaintHud(players[0]);
  EXPECT_EQ(At(319 - 7, 199 - 9), 96);
}

TEST_F(StatusDisplay, PictureIndexZeroStaysVisible) {
  Load();
  nearestblack = 33;
  ZORV_InitHud();
  // A picture pixel of index 0 is drawn as the nearest black: the layer
  // keeps 0 for transparent.
  const std::vector<uint8_t> pic = screentest::SolidPicture(2, 2, 0, 0, [](int, int) { return uint8_t(0); });
  const uint8_t* saved = v_translation;
  v_translation = hud_translation;
  V_DrawPatch(5, 5, ST_LAYER, false, screentest::AsPatch(pic));
  v_translation = saved;
  EXPECT_EQ(At(5, 5), 33);
  nearestblack = 0;
}

TEST_F(StatusDisplay, AMissingStatusPictureIsFatalNamingIt) {
  Load("WINUM5");
  FatalErrorsThrow fatal;
  EXPECT_NE(FatalMessageOf([] { ZORV_InitHud(); }).find("WINUM5"), std::string::npos);
}

TEST_F(StatusDisplay, BossBar) {
  struct Case {
    const char* name;
    int32_t health, spawnhealth;
    int32_t lastfull;  // last column of colour 176, -1 no bar
  };
  // Without label glyphs the ten characters advance 4 each: b = 53, the bar
  // runs from 57 to 270.
  const Case cases[] = {
      {"half", 50, 100, 57 + 106}, {"full", 100, 100, 270}, {"above spawn health clamps", 500, 100, 270},
      {"spawn health 0", 10, 0, -1}, {"negative spawn health", 10, -5, -1}, {"negative health", -20, 100, 57},
  };
  patch_t* saved[HU_FONTSIZE];
  std::memcpy(saved, hu_fonts[fnt_SFNTD], sizeof(saved));
  std::memset(hu_fonts[fnt_SFNTD], 0, sizeof(saved));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(screens[ST_LAYER].data, 0, 64000);
    ZORV_DrawBossBar(c.health, c.spawnhealth);
    if (c.lastfull < 0) {
      EXPECT_TRUE(LayerEmpty());
      continue;
    }
    for (int y : {10, 17}) {
      EXPECT_EQ(At(56, y), 0);
      EXPECT_EQ(At(57, y), 176);
      EXPECT_EQ(At(c.lastfull, y), 176);
      if (c.lastfull < 270) {
        EXPECT_EQ(At(c.lastfull + 1, y), 232);
      }
      EXPECT_NE(At(270, y), 0);
      EXPECT_EQ(At(271, y), 0);
    }
    EXPECT_EQ(At(100, 9), 0);
    EXPECT_EQ(At(100, 18), 0);
  }
  std::memcpy(hu_fonts[fnt_SFNTD], saved, sizeof(saved));
}

}  // namespace

// The layer is drawn again only when what it shows changed: after each
// change below, the picture is the one a first paint of the same state
// draws, and a paint with nothing changed leaves it as it is, also after
// something else drew over the layer.
TEST_F(StatusDisplay, EachChangeRedrawsAndNoChangeKeepsThePicture) {
  Load();
  ZORV_InitHud();
  player_t& p = players[0];
  p.weaponowned[wp_pistol] = p.weaponowned[wp_missile] = 1;
  p.readyweapon = wp_pistol;
  p.ammo[am_bullet] = 123;
  body.angle = 0x40000000u;
  auto layer = [] { return std::vector<uint8_t>(screens[ST_LAYER].data, screens[ST_LAYER].data + 64000); };
  auto fresh = [&] {
    ZORV_InitHud();
    std::memset(screens[ST_LAYER].data, 7, 64000);
    ZORV_PaintHud(p);
    return layer();
  };
  ZORV_PaintHud(p);
  std::vector<uint8_t> last = layer();
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"ammunition", [&] { p.ammo[am_bullet] = 45; }},
      {"health", [&] { body.health = 7; }},
      {"ready weapon", [&] { p.readyweapon = wp_missile; }},
      {"weapon owned", [&] { p.weaponowned[wp_pistol] = 0; }},
      {"key", [&] { p.cards[it_yellowcard] = true; }},
      {"compass", [&] { body.angle = 0xC0000000u; }},
      {"extended panel", [&] { extendedstatusbar = true; }},
      {"power", [&] { p.powers[pw_jetpack] = 1; }},
      {"crosshair target", [&] { p.aimtarget = &body; }},
      {"crosshair off", [&] { drawcrosshair = false; }},
      {"full screen", [&] { screenblocks = 11; }},
      {"full-screen health", [&] { p.health = 99; }},
      {"nothing shown", [&] { screenblocks = 13; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    ZORV_PaintHud(p);
    const std::vector<uint8_t> now = layer();
    EXPECT_NE(now, last);
    last = fresh();
    EXPECT_EQ(now, last);
    screens[ST_LAYER].data[100 * 320 + 5] = 99;
    screens[ST_LAYER].data[190 * 320 + 300] = 98;
    ZORV_PaintHud(p);
    EXPECT_EQ(layer(), last);
  }
}

// The layer painted for a tic, before the frames between tics write
// in-between angles into the play state, is what those frames show; the
// next tic's first frame paints afresh.
TEST_F(StatusDisplay, TheLayerPaintedForATicStaysThroughItsFrames) {
  Load();
  ZORV_InitHud();
  const int32_t savedtic = gametic;
  const bool savednewtic = newtic;
  body.angle = 0x40000000u;  // north
  ZORV_PaintHudForTic();
  EXPECT_EQ(At(132, 167), 70);
  body.angle = 0xC0000000u;  // south, as a frame between tics may write
  newtic = true;
  ZORV_HudDrawer();
  EXPECT_EQ(At(132, 167), 70) << "the first frame of the tic repainted from in-between values";
  gametic++;
  ZORV_HudDrawer();
  EXPECT_EQ(At(132, 167), 74) << "the next tic's first frame kept the old picture";
  gametic = savedtic;
  newtic = savednewtic;
}
