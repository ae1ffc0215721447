#include <gtest/gtest.h>

#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "actordef/info_common.h"
#include "play/p_pspr.h"
#include "play/p_rendererhooks.h"
#include "world_fixture.h"

namespace {

using pstest::ScriptWorldTest;

class PlayerScriptTest : public ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    OneRoom();
    body = PlayerBody(100, 100, 0);
    // Bit 1 of the flags decides whether a script can give the weapon. Setting it on one and
    // clearing it on the other covers both outcomes, whatever the table held before.
    weaponinfo[wp_shockgun].flags |= 1;
    weaponinfo[wp_boomerang].flags &= ~1;
    rendererhooks_t hooks;
    // Knows a single texture, BRICK, as number 1. Names starting with '-' give 0 and others, the
    // empty name included, give -1; scripts must see both results as no valid texture.
    hooks.R_CheckTextureNumForName = [](std::string_view name) -> int32_t {
      if (!name.empty() && name[0] == '-') return 0;
      return name == "BRICK" ? 1 : -1;
    };
    hooks.R_TextureWidth = [](int32_t n) -> int32_t { return n == 1 ? 64 : 0; };
    // Height is fixed point while width is a plain integer, so GetTextureHeight has to scale down
    // to report 128.
    hooks.R_TextureHeight = [](int32_t n) -> fixed_t { return n == 1 ? 128 * FRACUNIT : 0; };
    P_SetRendererHooks(hooks);
  }
  void TearDown() override {
    weaponinfo[wp_shockgun].flags = shockgun;
    weaponinfo[wp_boomerang].flags = boomerang;
    ScriptWorldTest::TearDown();
  }
  mobj_t* body = nullptr;
  // These initialisers run when the fixture is constructed, before SetUp alters the flags, so they
  // hold the values that TearDown puts back.
  int32_t shockgun = weaponinfo[wp_shockgun].flags, boomerang = weaponinfo[wp_boomerang].flags;
};

TEST_F(PlayerScriptTest, PlayerRoutinesTestTheNumberAndTheIndex) {
  struct case_t {
    const char* statements;
    const char* out;
  };
  // Rows share the state of player 0 and run in order; nothing is reset between them. Index 9 for
  // ammo, 6 for cards and 7 for powers lie outside their tables, so those writes are dropped and
  // reads give 0. Ammo within the table is not capped: 100000 is kept.
  const case_t cases[] = {
      {"WritelnFmt('%d %d %d', [Ord(PlayerInGame(0)), Ord(PlayerInGame(4)), Ord(PlayerInGame(-1))]);", "1 0 0\r\n"},
      {"WritelnFmt('%d %d', [Ord(PlayerInGame(1)), GetPlayerActor(1)]);", "0 2147483647\r\n"},
      {"SetPlayerAmmo(0, 0, 100000); SetPlayerAmmo(0, 9, 5); WritelnFmt('%d %d', [GetPlayerAmmo(0, 0), "
       "GetPlayerAmmo(0, 9)]);",
       "100000 0\r\n"},
      {"SetPlayerHasKey(0, 2, true); WritelnFmt('%d %d', [Ord(GetPlayerHasCard(0, 2)), Ord(GetPlayerHasCard(0, 6))]);",
       "1 0\r\n"},
      {"SetPlayerHasWeapon(0, wp_shockgun, true); SetPlayerHasWeapon(0, wp_boomerang, true); WritelnFmt('%d %d', "
       "[Ord(GetPlayerHasWeapon(0, wp_shockgun)), Ord(GetPlayerHasWeapon(0, wp_boomerang))]);",
       "1 0\r\n"},
      {"SetPlayerHasWeapon(0, wp_shockgun, false); WritelnFmt('%d', [Ord(GetPlayerHasWeapon(0, wp_shockgun))]);",
       "0\r\n"},
      {"SetPlayerPowerTicks(0, pw_jetpack, 70); SetPlayerPowerTicks(0, 7, 1); WritelnFmt('%d %d', "
       "[GetPlayerPowerTicks(0, pw_jetpack), GetPlayerPowerTicks(0, 7)]);",
       "70 0\r\n"},
      {"SetPlayerExtraLight(0, 3); SetPlayerExtraLight(2, 3); WritelnFmt('%d %d', [GetPlayerExtraLight(0), "
       "GetPlayerExtraLight(2)]);",
       "3 0\r\n"},
      {"WritelnFmt('%d %d', [GetPlayerActor(0) - Actors[GetPlayerActor(0)].key, ConsolePlayer]);", "0 0\r\n"},
      {"WritelnFmt('%d %d %d', [Ord(IsValidTexture('-')), Ord(IsValidTexture('')), GetTextureWidth('NOSUCH')]);",
       "0 0 0\r\n"},
      {"WritelnFmt('%d %d %d', [Ord(IsValidTexture('BRICK')), GetTextureWidth('BRICK'), GetTextureHeight('BRICK')]);",
       "1 64 128\r\n"},
  };
  for (const case_t& c : cases) EXPECT_EQ(Run(c.statements), c.out) << c.statements;
  EXPECT_EQ(players[0].ammo[0], 100000);
  EXPECT_EQ(players[0].weaponowned[wp_boomerang], 0);
  // A message is cut to 255 characters, so 300 go in and 255 come back.
  const std::string text(300, 'm');
  EXPECT_EQ(Run("SetPlayerMessage(0, '" + text + "'); WritelnFmt('%d', [Length(GetPlayerMessage(0))]);"), "255\r\n");
}

TEST_F(PlayerScriptTest, TypeTableByNumberAndThroughTheClasses) {
  const int32_t type = NewType();
  Info_SetMobjName(type, "TESTER");
  // A type without a parent holds -1 here, which scripts see as 2147483647.
  mobjinfo[type].inheritsfrom = -1;
  mobjinfo[type].spriteDX = 7;
  mobjinfo[type].gravity = FRACUNIT / 2;
  const std::string t = std::to_string(type);
  // One past the last valid type, used to probe the upper bound.
  const std::string count = std::to_string(nummobjtypes);
  struct case_t {
    std::string statements, out;
  };
  // Past the end, a state reads as 2147483647, health as 0 and a name as empty. In the row that
  // prints "0", the two counts cancel out and both names add nothing.
  const case_t cases[] = {
      {"WritelnFmt('%d %d', [GetMobjTypeFromEditorNumber(-5), GetMobjInfoInheritsFrom(" + t + ")]);",
       "2147483647 2147483647\r\n"},
      {"Writeln(GetMobjInfoName(" + t + ") + MobjInfo[" + t + "].Name + '|' + MobjInfo[" + t + "].Name2);",
       "TESTERTESTER|\r\n"},
      {"WritelnFmt('%d %d', [GetMobjInfoSpriteDX(" + t + "), MobjInfo[" + t + "].SpriteDX]);", "7 7\r\n"},
      {"WritelnFmt('%d %d', [MobjInfo[" + t + "].Gravity, MobjInfo[" + t + "].MissileHeight div FRACUNIT]);",
       FormatText("%d 56\r\n", FRACUNIT / 2)},
      {"WritelnFmt('%d %d', [Ord(MobjInfo[" + t + "].Flag[MF_SOLID]), Ord(GetMobjInfoFlag(" + t + ", 200))]);",
       "1 0\r\n"},
      {"WritelnFmt('%d %d %d', [MobjInfo[" + count + "].SpawnState, MobjInfo[" + count + "].SpawnHealth, "
       "GetMobjInfoSpawnState(" + count + ")]);",
       "2147483647 0 2147483647\r\n"},
      {"Writeln(IntToStr(MobjInfo.Count - GetMobjInfoCount) + MobjInfo[" + count + "].Name + GetMobjInfoSeeSound(-1));",
       "0\r\n"},
      {"WritelnFmt('%d', [Ord(IsValidMobjType(" + count + "))]);", "0\r\n"},
  };
  for (const case_t& c : cases) EXPECT_EQ(Run(c.statements), c.out) << c.statements;
  EXPECT_EQ(Run("WritelnFmt('%d %d', [MobjInfo[0].HektEdNum, GetEditorNumberFromMobjType(0)]);"),
            FormatText("%d %d\r\n", mobjinfo[0].hektednum, mobjinfo[0].hektednum));
}

TEST_F(PlayerScriptTest, InputIsGuardedInDemosAndNetGames) {
  key_fire = 157;
  mouseb_fire = 2;
  gamekeydown[157] = true;
  joybuttons[11] = true;
  mousebuttons[2] = true;
  // Nine values in one line: the states and bindings first, then unpressed buttons and the key
  // indices 256 and -1, which lie outside the key table.
  const std::string probe =
      "WritelnFmt('%d %d %d %d %d %d %d %d %d', [Ord(gamekeydown(key_fire)), key_fire, mousebfire, "
      "Ord(mousebuttons(2)), Ord(joybuttons(11)), Ord(joybuttons(12)), Ord(gamekeydown(256)), Ord(gamekeydown(-1)), "
      "Ord(mousebuttons(3))]);";
  EXPECT_EQ(Run(probe), "1 157 2 1 1 0 0 0 0\r\n");
  // Any one of the three flags is enough to hide the input. Key and button states read as 0, and
  // so does the key_fire binding, while mousebfire still gives 2.
  for (bool* flag : {&demoplayback, &demorecording, &netgame}) {
    *flag = true;
    EXPECT_EQ(Run(probe), "0 0 2 0 0 0 0 0 0\r\n");
    *flag = false;
  }
  // The input arrays are globals and would otherwise still show pressed buttons to later tests.
  gamekeydown[157] = joybuttons[11] = mousebuttons[2] = false;
}

TEST_F(PlayerScriptTest, EarthquakesAndTheGameState) {
  // Placed 600 units from the first body, beyond the 512 radius of the local quake below.
  mobj_t* far = PlayerBody(100 + 600, 100, 1);
  players[1].mo = far;
  playeringame[2] = true;  // a player without a map object
  // A global quake sets the intensity outright: this 5 * FRACUNIT drops to FRACUNIT. It also
  // reaches player 2, who has no map object.
  players[0].quakeintensity = 5 * FRACUNIT;
  EXPECT_EQ(Run("GlobalEarthQuake(35);"), "");
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(players[i].quaketics, 35 * FRACUNIT) << i;
    EXPECT_EQ(players[i].quakeintensity, FRACUNIT) << i;
  }
  for (player_t& p : players) p.quaketics = p.quakeintensity = 0;
  const std::string quake =
      FormatText("LocalEarthQuake(%d, %d, %d, 35, 131072, 512 * FRACUNIT);", body->x, body->y, body->z);
  EXPECT_EQ(Run(quake), "");
  EXPECT_EQ(players[0].quaketics, 35 * FRACUNIT);
  // Slightly under the 131072 asked for, even though the player stands at the centre of the quake.
  EXPECT_EQ(players[0].quakeintensity, 131070);
  EXPECT_EQ(players[1].quaketics, 0);
  // Without a map object there is no distance to measure, so a local quake passes this player by.
  EXPECT_EQ(players[2].quaketics, 0);
  // Both values now exceed what the quake would set, 70 against 35 tics and 4 against about 2 in
  // strength.
  players[0].quaketics = 70 * FRACUNIT;
  players[0].quakeintensity = 4 * FRACUNIT;
  EXPECT_EQ(Run(quake), "");
  EXPECT_EQ(players[0].quaketics, 70 * FRACUNIT);  // never shortened or weakened
  EXPECT_EQ(players[0].quakeintensity, 4 * FRACUNIT);

  gameskill = 3;
  gamemap = 7;
  gameepisode = 2;
  EXPECT_EQ(Run("WritelnFmt('%s %d %d %d', [_GAME, GameSkill, GameMap, GameEpisode]);"), "Zorv3D 3 7 2\r\n");
}

}  // namespace
