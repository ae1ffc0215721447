/*
 * Checks the status bar code: matching typed cheat sequences, choosing and setting the palette,
 * and the cheats given as console commands or as keys. Keys go through ST_HandleEvent, which
 * answers whether it consumed them, and commands go through C_ExecuteCmd; both change players[0]
 * and leave a message there, which the tests read back. The palette is seen through basepalette32,
 * using a PLAYPAL whose entry 1 tells the palettes apart. LoadPalettes has to come first in a
 * StatusBar test, since it opens the WAD and then starts the status bar.
 */
#include "game/st_stuff.h"

#include <gtest/gtest.h>

#include <string>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "game/am_map.h"
#include "game/m_keys.h"
#include "game_fixture.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_pspr.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "support/capture.h"

namespace {

// The message is a short string: byte 0 is its length and the text follows. The cast keeps a
// length above 127 from turning negative where char is signed.
std::string Message(const player_t& p) { return std::string(p.message + 1, uint8_t(p.message[0])); }

// Feeds the characters as key-down events; returns what each was answered.
std::string Type(const std::string& keys) {
  // One digit per key, so "110" means the first two keys were consumed and the third was passed
  // on. The matcher's progress lives on between calls, so a cheat may be typed in several pieces.
  std::string eaten;
  for (char c : keys) {
    event_t ev;
    ev.data1 = uint8_t(c);
    eaten += ST_HandleEvent(ev) ? '1' : '0';
  }
  return eaten;
}

TEST(CheatMatcher, RestartsFillsSlotsAndCompletes) {
  struct Step {
    char key;
    int32_t result;
  };
  struct Case {
    const char* name;
    std::string plain;
    std::vector<Step> steps;
    std::string param;
  };
  // A result of 1 is a matched letter and 2 a completed cheat; 0 is a mismatch, but also a
  // parameter key that leaves a slot open. Byte 1 opens the parameter and each zero byte after it
  // is a slot. Those strings need an explicit length, as a plain literal would end at its first
  // zero. In the repeated parameter cheat the second round's "34" must replace "12".
  const Case cases[] = {
      {"complete", "abc", {{'a', 1}, {'b', 1}, {'c', 2}}, ""},
      {"wrong key restarts", "abc", {{'a', 1}, {'x', 0}, {'b', 0}, {'a', 1}, {'b', 1}, {'c', 2}}, ""},
      {"again after completion", "ab", {{'a', 1}, {'b', 2}, {'a', 1}, {'b', 2}}, ""},
      {"a parameter cheat right after its completion",
       std::string("ab\1\0\0", 5),
       {{'a', 1}, {'b', 1}, {'1', 0}, {'2', 2}, {'a', 1}, {'b', 1}, {'3', 0}, {'4', 2}},
       "34"},
      {"two slots", std::string("ab\1\0\0", 5), {{'a', 1}, {'b', 1}, {'4', 0}, {'2', 2}}, "42"},
      {"slots take any key", std::string("a\1\0\0", 4), {{'a', 1}, {'a', 0}, {'\xF0', 2}}, "a\xF0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The matcher keeps its position and parameter in the cheat itself, so each case makes its
    // own.
    cheatseq_t cheat = CHT_MakeCheat(c.plain);
    for (size_t i = 0; i < c.steps.size(); i++)
      EXPECT_EQ(CHT_MatchKey(cheat, uint8_t(c.steps[i].key)), c.steps[i].result) << "step " << i;
    EXPECT_EQ(CHT_GetParam(cheat), c.param);
  }
  // The stored form is scrambled, and the scramble is a permutation.
  EXPECT_NE(CHT_MakeCheat("xgod").sequence, "xgod");
  std::vector<bool> seen(256);
  // 256 inputs marking 256 different places means no two keys share a scrambled value, so a wrong
  // key cannot pass for the right one.
  for (int k = 0; k < 256; k++) seen[CHT_Scramble(uint8_t(k))] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

TEST(CheatMatcher, OnlyZeroNamesTheEmptyString) {
  FatalErrorsThrow fatal;
  EXPECT_EQ(get_cheatseq_string(0), "");
  EXPECT_EQ(FatalMessageOf([] { get_cheatseq_string(3); }), "get_cheatseq_string(): invalid parameter: 3");
}

TEST(StatusPalette, NumberFromThePlayersState) {
  sector_t water;
  water.flags = SF_UNDERWATER;
  subsector_t wet;
  // The water is found through the body, its subsector and then the sector; all three must outlive
  // the loop, as only pointers link them.
  wet.sector = &water;
  mobj_t body;
  body.subsector = &wet;
  struct Case {
    const char* name;
    int32_t damage, bonus, strength, suit, poisoned;
    bool underwater;
    int32_t palette;
  };
  // The damage results fit (count + 7) / 8, at most 7, plus 1: 40 gives 5 + 1 = 6. Strength acts
  // as a damage of 12 - strength / 64: 255 gives 9 and so palette 3, 768 gives 0. The bigger of
  // the two wins. Pick-ups fit the same eighths, at most 3, plus 9. The alternate tint adds 13 to
  // a damage palette and water adds 14 to whatever was chosen, so both at full damage give 8 + 13
  // + 14 = 35.
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0, 0, false, 0},
      {"light damage", 1, 0, 0, 0, 0, false, 2},
      {"full damage", 100, 0, 0, 0, 0, false, 8},
      {"full damage, alternate tint", 100, 0, 0, 0, 1, false, 21},
      {"strength below 256", 0, 0, 255, 0, 0, false, 3},
      {"strength 256", 0, 0, 256, 0, 0, false, 2},
      {"strength 767", 0, 0, 767, 0, 0, false, 2},
      {"strength 768 no longer tints", 0, 0, 768, 0, 0, false, 0},
      {"strength under bigger damage", 40, 0, 10, 0, 0, false, 6},
      {"pick-up", 0, 1, 0, 0, 0, false, 10},
      {"big pick-up", 0, 100, 0, 0, 0, false, 12},
      {"suit", 0, 0, 0, 129, 0, false, 13},
      {"suit blinking on", 0, 0, 0, 8, 0, false, 13},
      {"suit blinking off", 0, 0, 0, 7, 0, false, 0},
      {"under water", 0, 0, 0, 0, 0, true, 14},
      {"under water, full damage", 100, 0, 0, 0, 0, true, 22},
      {"under water, alternate tint", 100, 0, 0, 0, 1, true, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_t p;
    p.damagecount = c.damage;
    p.bonuscount = c.bonus;
    p.powers[pw_strength] = c.strength;
    p.powers[pw_ironfeet] = c.suit;
    p.poisoned = c.poisoned;
    // Outside the water cases the player has no body, so the palette choice must cope with a null
    // mo.
    p.mo = c.underwater ? &body : nullptr;
    EXPECT_EQ(ST_PaletteNumber(p), c.palette);
  }
}

class StatusBar : public GameFlow {
 protected:
  void SetUp() override {
    GameFlow::SetUp();
    // Linked both ways after the base set-up. The body is a member of the fixture, so the global
    // player points into the test object.
    players[0].mo = &body;
    body.player = &players[0];
    gamestate = gs_level;
    C_ClearCommandsForTesting();
  }
  void TearDown() override {
    C_ClearCommandsForTesting();
    usegamma = 0;
    GameFlow::TearDown();
  }
  // A WAD with a PLAYPAL of `count` palettes, palette n's entry 1 green n,
  // and the named maps.
  void LoadPalettes(int count, const std::vector<std::string>& maps = {}) {
    testsupport::WadBuilder w;
    std::string pal(size_t(768 * count), '\0');
    // Each palette takes 768 bytes at 3 per colour, so entry 1 starts at byte 3 and its green is
    // byte 4.
    for (int n = 0; n < count; n++) pal[size_t(768 * n + 4)] = char(n);
    w.lump("PLAYPAL", pal);
    testsupport::MapBuilder room = testsupport::ConvexRoom();
    room.thing(128, 128, 1);
    testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
    for (const std::string& m : maps) room.addTo(w, m);
    list.Add(w.save(dir, "st.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    // Has to wait until the WAD is open.
    ST_Init();
    ST_ResetForLevel();
  }
  // The palette number shown, read back through the gamma row.
  int32_t ShownPalette() {
    // Green sits in bits 8 to 15. It has passed through the gamma table, so the search looks for
    // the n that the current row maps to it; usegamma must still be what it was when the palette
    // was set. -1 means no match below 64.
    const uint8_t g = uint8_t((basepalette32[1] >> 8) & 255);
    for (int n = 0; n < 64; n++)
      if (V_GammaRow()[n] == g) return n;
    return -1;
  }
  mobj_t body;
  PrintCapture out;
};

TEST_F(StatusBar, PaletteSetOnlyOnChangeAndClampedToThePalettesPresent) {
  LoadPalettes(14);
  players[0].bonuscount = 1;
  ST_UpdatePalette();
  EXPECT_EQ(ShownPalette(), 10);
  EXPECT_EQ(r_currentpalette, 10);
  // Unchanged number and gamma: nothing is set again.
  r_currentpalette = -7;
  ST_UpdatePalette();
  EXPECT_EQ(r_currentpalette, -7);
  // The palette number is still 10, so only the gamma change can cause the new setting.
  usegamma = 1;
  ST_UpdatePalette();
  EXPECT_EQ(r_currentpalette, 10);
  // Palette 22 lies past a 14-palette PLAYPAL: palette 0 instead.
  usegamma = 0;
  players[0].bonuscount = 0;
  players[0].damagecount = 100;
  sector_t water;
  water.flags = SF_UNDERWATER;
  subsector_t wet;
  wet.sector = &water;
  body.subsector = &wet;
  ST_UpdatePalette();
  // stPalette keeps the number asked for, 8 for full damage plus 14 for water, while the palette
  // in use falls back to 0.
  EXPECT_EQ(stPalette, 22);
  EXPECT_EQ(ShownPalette(), 0);
  EXPECT_EQ(r_currentpalette, 0);
}

TEST_F(StatusBar, CheatCommandsAndTheirRefusal) {
  LoadPalettes(1);
  struct Case {
    const char* command;
    const char* message;
  };
  // The order counts. Each toggle appears twice, so god mode is off again when the loop ends and
  // the next god command turns it on.
  const Case cases[] = {
      {"god", "God Mode On"},
      {"god", "God Mode Off"},
      {"noclip", "No Clipping Mode ON"},
      {"noclip", "No Clipping Mode OFF"},
      {"lowgravity", "Low Gravity Mode On"},
      {"lowgravity", "Low Gravity Mode Off"},
      {"giveallkeys", "Keys Added"},
      {"rambo", "Ammo (no keys) Added"},
      {"givefullammoandkeys", "Very Happy Ammo Added"},
      {"massacre", "Massacre"},
  };
  for (const Case& c : cases) {
    // Emptied first, so a message left by the command before cannot pass for this one's.
    SetPlayerMessage(players[0], "");
    ASSERT_TRUE(C_ExecuteCmd(c.command));
    EXPECT_EQ(Message(players[0]), c.message) << c.command;
  }
  C_ExecuteCmd("god");
  EXPECT_EQ(players[0].health, st_godmodehealth);
  EXPECT_EQ(body.health, st_godmodehealth);
  EXPECT_EQ(players[0].cheats & 2u, 2u);
  // The card comes from the key-giving commands in the loop, since players[0] carries its state
  // through the whole test.
  EXPECT_TRUE(players[0].cards[it_yellowskull]);
  EXPECT_EQ(players[0].armorpoints, miscsettings[ms_keyscheatarmor]);

  // 2 is the last step of the cycle, so the command wraps to 0.
  am_reveal = 2;
  C_ExecuteCmd("revealmap");
  EXPECT_EQ(am_reveal, 0);

  // A quarter of the 32-bit circle. Positions have 16 fraction bits and are cut toward zero: x is
  // just below -3 and shows -3, where a plain shift would give -4, and z is just below 1 and shows
  // 0.
  body.angle = 0x40000000u;  // 90 degrees
  body.x = -3 * 65536 - 5;   // toward zero: -3
  body.y = 70 * 65536;
  body.z = 65535;
  C_ExecuteCmd("showposition");
  EXPECT_EQ(Message(players[0]), "ang = 90, (x, y, z) = (-3, 70, 0)");
  // The 360 fits a division by 0x40000000 / 90 = 11930464 in whole numbers: 360 times that is
  // 4294967040, still below 0xFFFFFFFF.
  body.angle = 0xFFFFFFFFu;  // unsigned: never negative
  EXPECT_EQ(ST_PositionText(players[0]).substr(0, 9), "ang = 360");

  // A dead player's god command asks for rebirth.
  players[0].playerstate = PST_DEAD;
  C_ExecuteCmd("god");
  EXPECT_EQ(players[0].playerstate, PST_REBORN);

  // Refused outside a level, in a demo and in a network game.
  players[0].playerstate = PST_LIVE;
  const uint32_t before = players[0].cheats;
  for (int when = 0; when < 3; when++) {
    // Each pass sets all three conditions, so exactly one reason for refusal holds at a time.
    gamestate = when == 0 ? gs_demoscreen : gs_level;
    demoplayback = when == 1;
    netgame = when == 2;
    // Taking the output empties it, so the comparison below sees this command's text alone.
    out.take();
    C_ExecuteCmd("god");
    EXPECT_EQ(out.take(), "You can't specify the command at this time.\r\n");
    EXPECT_EQ(players[0].cheats, before);
  }
  demoplayback = netgame = false;
}

TEST_F(StatusBar, TypedCheats) {
  LoadPalettes(1);
  // A key that matches nothing resets the partial cheats and goes on.
  EXPECT_EQ(Type("xgo"), "111");
  EXPECT_EQ(Type("q"), "0");
  EXPECT_EQ(Type("d"), "0");
  EXPECT_EQ(players[0].cheats & 2u, 0u);
  EXPECT_EQ(Type("xgod"), "1111");
  EXPECT_EQ(Message(players[0]), "God Mode On");

  // "xpower" is a cheat of its own that lists the choices. The full word passes through it, and
  // the s then replaces that message with the toggle's.
  EXPECT_EQ(Type("xpowers"), "1111111");
  EXPECT_EQ(Message(players[0]), "Power-up Toggled");
  EXPECT_GT(players[0].powers[pw_strength], 0);
  Type("xpowers");
  EXPECT_EQ(players[0].powers[pw_strength], 0);
  Type("xpower");
  EXPECT_EQ(Message(players[0]), "inVuln, Str, Inviso, Rad, Allmap, or Lite-amp");

  struct Music {
    const char* digits;
    const char* message;
  };
  // The digits are an episode from 1 to 3 and a map from 1 to 9. Both keys complete the cheat
  // either way; only the message tells a bad selection.
  const Music music[] = {{"11", "Music Change"}, {"39", "Music Change"}, {"31", "Music Change"},
                         {"41", "IMPOSSIBLE SELECTION"}, {"30", "IMPOSSIBLE SELECTION"},
                         {"01", "IMPOSSIBLE SELECTION"}};
  for (const Music& m : music) {
    Type(std::string("xtune") + m.digits);
    EXPECT_EQ(Message(players[0]), m.message) << m.digits;
  }

  // Automap notices come as key-up events and are not consumed.
  event_t ev;
  ev.type = ev_keyup;
  ev.data1 = AM_MSGENTERED;
  EXPECT_FALSE(ST_HandleEvent(ev));
  // stMapShown reads 0 while the automap is open and 1 after it closes.
  EXPECT_EQ(stMapShown, 0);
  ev.data1 = AM_MSGEXITED;
  EXPECT_FALSE(ST_HandleEvent(ev));
  EXPECT_EQ(stMapShown, 1);
}

// No cheat starts with a key that a preset layout gives a control: pressed
// in a level, in a single-player or a network game, the key reaches the
// game.
TEST_F(StatusBar, NoCheatTakesTheKeyOfAControl) {
  LoadPalettes(1);
  int32_t saved[NUMKEYCONTROLS];
  // The key fields point at the live settings, which M_SetKeyboardLayout overwrites, so the values
  // themselves are copied and put back at the end.
  for (int32_t c = 0; c < NUMKEYCONTROLS; c++) saved[c] = *keycontrols[c].key;
  for (int32_t layout : {KL_ARROWS, KL_WASD, KL_ESDF}) {
    M_SetKeyboardLayout(layout);
    // The set of active cheats differs in a network game, so a key could be free in one kind of
    // game and taken in the other.
    for (bool net : {false, true}) {
      netgame = net;
      for (const keycontrol_t& c : keycontrols) {
        Type("\x01");  // matches nothing: every cheat starts again
        EXPECT_EQ(Type(std::string(1, char(*c.key))), "0")
            << keyboardlayoutnames[layout] << " " << c.variable << (net ? " in a network game" : "");
      }
    }
  }
  netgame = false;
  for (int32_t c = 0; c < NUMKEYCONTROLS; c++) *keycontrols[c].key = saved[c];
}

TEST_F(StatusBar, LevelWarpRanges) {
  // Only three maps exist, chosen so that a number out of range and a missing lump can be told
  // apart.
  LoadPalettes(1, {"E2M9", "E3M5", "E1M1"});
  struct Case {
    const char* digits;
    bool lastkey;  // what the last key was answered
    const char* message;
    bool requested;
  };
  // "35" is refused although the WAD has E3M5, so the range is checked apart from the lumps. "13"
  // is in range and its last key is consumed, but without an E1M3 no game is requested.
  const Case cases[] = {
      {"29", true, "Changing Level...", true},
      {"35", false, "Level specified not found", false},
      {"18", false, "Level specified not found", false},
      {"13", true, "Level specified not found", false},  // in range, no lump
      {"11", true, "Changing Level...", true},
      {"50", false, "Level specified not found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    // Cleared so that a request from the case before does not count for this one.
    gameaction = ga_nothing;
    const std::string eaten = Type(std::string("xwarp") + c.digits);
    EXPECT_EQ(eaten.back() == '1', c.lastkey);
    EXPECT_EQ(Message(players[0]), c.message);
    EXPECT_EQ(gameaction == ga_newgame, c.requested);
  }
  // The warp works in network games too, the other cheats do not.
  netgame = true;
  Type("xgod");
  EXPECT_EQ(players[0].cheats & 2u, 0u);
  gameaction = ga_nothing;
  Type("xwarp29");
  EXPECT_EQ(Message(players[0]), "Changing Level...");
  // There it waits for the next tic command, which takes it to every
  // machine, instead of starting a game of this machine alone.
  EXPECT_EQ(gameaction, ga_nothing);
  // Maps are numbered from 0 with nine to an episode, so E2M9 is 9 + 9 - 1 = 17. -1 then means
  // that no warp is waiting.
  EXPECT_EQ(sendwarp, (2 - 1) * 9 + 9 - 1);
  sendwarp = -1;
  netgame = false;
}

}  // namespace
