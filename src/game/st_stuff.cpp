/*
 * Turns key presses into cheats and the player's condition into a screen palette. ST_Init builds
 * the scrambled cheat records, registers the console commands and hooks in ST_ResetForLevel, so it
 * has to run before keys can match. ST_HandleEvent passes a key through the records with
 * CHT_MatchKey, whose result decides which effect runs and whether the key is kept from the game.
 * Console commands reach their effects through the stricter ST_CommandAllowed. ST_UpdatePalette
 * sets a palette only when the wanted number or the gamma differs from the remembered pair, which
 * ST_ResetState spoils on purpose.
 */
#include "game/st_stuff.h"
#include "game/g_screenvariant.h"

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "game/am_map.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_enemy.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_pspr.h"
#include "play/p_setup.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/w_wad.h"
#include "sound/s_music.h"

int32_t st_godmodehealth = 100;

int32_t stPalette = -1, stPaletteGamma = -1;
bool stStopped = true;
player_t* stPlayer = nullptr;
int32_t stClock = 0, stOldHealth = -1;
uint8_t stMapShown = 1, stFirstTime = 1;
int32_t stPlaypal = -1;
bool st_statusbaron = true;
int32_t st_keyboxes[3] = {-1, -1, -1};

cheatseq_t cheats[NUMCHEATS];

namespace {

constexpr uint32_t CF_NOCLIP = 1;
constexpr uint32_t CF_GODMODE = 2;
constexpr uint32_t CF_LOWGRAVITY = 8;

// The plain key texts of the cheats, in cheatnum_t order. A key that
// advances a cheat is taken from the game, so every cheat starts with "x",
// which no preset layout gives a control: the first letter of a cheat would
// otherwise never reach the game in a level.
const char* const cheattexts[NUMCHEATS] = {
    "xtune\1\0\0", "xgod", "xloaded", "xammo", "xkeys", "xghost", "xwalls",
    "xpowerv", "xpowers", "xpoweri", "xpowerr", "xpowera", "xpowerl", "xpower",
    "xwarp\1\0\0", "xwhere",
};
// The lengths of the texts above (they hold zero bytes).
const size_t cheatlengths[NUMCHEATS] = {8, 4, 7, 5, 5, 6, 6, 7, 7, 7, 7, 7, 7, 6, 8, 6};

player_t& ConsolePlayer() { return players[consoleplayer]; }

// A dead player is set to PST_REBORN without touching the flag, so god mode keeps the state it
// had. Switching it off leaves the health as it is.
void ToggleGod(player_t& p) {
  if (p.playerstate == PST_DEAD) {
    C_ExecuteCmd("closeconsole");
    p.playerstate = PST_REBORN;
    return;
  }
  p.cheats ^= CF_GODMODE;
  if (p.cheats & CF_GODMODE) {
    if (p.mo) p.mo->health = st_godmodehealth;
    p.health = st_godmodehealth;
    SetPlayerMessage(p, "God Mode On");
  } else {
    SetPlayerMessage(p, "God Mode Off");
  }
}

void GiveWeaponsAndAmmo(player_t& p, int32_t armor, int32_t armorclass) {
  p.armorpoints = armor;
  p.armortype = armorclass;
  for (int32_t w = 0; w < NUMWEAPONS; w++)
    if (weaponinfo[w].flags & 1) p.weaponowned[w] = 1;
  for (int32_t a = 0; a < NUMAMMO; a++) p.ammo[a] = p.maxammo[a];
}

void GiveKeys(player_t& p) {
  for (bool& c : p.cards) c = true;
}

void GiveFullAmmo(player_t& p) {
  GiveWeaponsAndAmmo(p, miscsettings[ms_weaponscheatarmor], miscsettings[ms_weaponscheatarmorclass]);
  SetPlayerMessage(p, "Ammo (no keys) Added");
}

void GiveFullAmmoAndKeys(player_t& p) {
  GiveWeaponsAndAmmo(p, miscsettings[ms_keyscheatarmor], miscsettings[ms_keyscheatarmorclass]);
  GiveKeys(p);
  SetPlayerMessage(p, "Very Happy Ammo Added");
}

void GiveAllKeys(player_t& p) {
  GiveKeys(p);
  SetPlayerMessage(p, "Keys Added");
}

void ToggleNoClip(player_t& p) {
  p.cheats ^= CF_NOCLIP;
  SetPlayerMessage(p, p.cheats & CF_NOCLIP ? "No Clipping Mode ON" : "No Clipping Mode OFF");
}

void RevealMap() { am_reveal = (am_reveal + 1) % 3; }

void ShowPosition(player_t& p) {
  if (p.mo) SetPlayerMessage(p, ST_PositionText(p));
}

void Cmd_god(const std::string&, const std::string&) {
  if (ST_CommandAllowed()) ToggleGod(ConsolePlayer());
}

void Cmd_massacre(const std::string&, const std::string&) {
  if (!ST_CommandAllowed()) return;
  P_Massacre();
  SetPlayerMessage(ConsolePlayer(), "Massacre");
}

void Cmd_lowgravity(const std::string&, const std::string&) {
  if (!ST_CommandAllowed()) return;
  player_t& p = ConsolePlayer();
  p.cheats ^= CF_LOWGRAVITY;
  SetPlayerMessage(p, p.cheats & CF_LOWGRAVITY ? "Low Gravity Mode On" : "Low Gravity Mode Off");
}

void Cmd_givefullammo(const std::string&, const std::string&) {
  if (ST_CommandAllowed()) GiveFullAmmo(ConsolePlayer());
}

void Cmd_givefullammoandkeys(const std::string&, const std::string&) {
  if (ST_CommandAllowed()) GiveFullAmmoAndKeys(ConsolePlayer());
}

void Cmd_giveallkeys(const std::string&, const std::string&) {
  if (ST_CommandAllowed()) GiveAllKeys(ConsolePlayer());
}

void Cmd_revealmap(const std::string&, const std::string&) {
  if (ST_CommandAllowed()) RevealMap();
}

void Cmd_noclip(const std::string&, const std::string&) {
  if (ST_CommandAllowed()) ToggleNoClip(ConsolePlayer());
}

void Cmd_showposition(const std::string&, const std::string&) {
  if (ST_CommandAllowed()) ShowPosition(ConsolePlayer());
}

// Matches the key against one cheat, raising the progress flag on the first
// advance; true when the cheat completed.
bool CheckCheatKey(cheatseq_t& cheat, uint8_t key, bool& progress) {
  const int32_t r = CHT_MatchKey(cheat, key);
  if (r != 0) progress = true;
  return r == 2;
}

bool CheckCheatKey(cheatnum_t n, uint8_t key, bool& progress) { return CheckCheatKey(cheats[n], key, progress); }

void ChangeMusicCheat(player_t& p) {
  SetPlayerMessage(p, "Music Change");
  const std::string param = CHT_GetParam(cheats[cht_music]);
  if (param.size() < 2) return;
  // The first digit picks a group of nine, the second a track in it: "21" gives (2 - 1) * 9 + 1 =
  // 10, and "39" gives 27, the highest accepted. A second digit of 0 is refused because "20" would
  // land on 9, the same as "19".
  const int32_t n = (param[0] - '0' - 1) * 9 + (param[1] - '0');
  if (n > 0 && param[1] != '0' && n < 28)
    S_ChangeMusic(n, true);
  else
    SetPlayerMessage(p, "IMPOSSIBLE SELECTION");
}

void TogglePower(player_t& p, int32_t power) {
  // Strength goes to 0 where the other powers drop to 1, because ST_PaletteNumber reads a low
  // non-zero strength as fresh: 1 would give 12 - 0 = 12, the strongest tint it can cause.
  if (p.powers[power])
    p.powers[power] = power == pw_strength ? 0 : 1;
  else
    P_GivePower(&p, power);
  SetPlayerMessage(p, "Power-up Toggled");
}

// The level warp; false when the typed pair lies outside the episodes'
// ranges.
bool WarpCheat(player_t& p) {
  // The failure text is set first and replaced only when the map's lump exists. A pair in range
  // without a lump keeps this message yet returns true, so the key is still kept from the game.
  SetPlayerMessage(p, "Level specified not found");
  const std::string param = CHT_GetParam(cheats[cht_warp]);
  if (param.size() < 2) return false;
  const int32_t e = param[0] - '0', m = param[1] - '0';
  if (!ST_WarpInRange(e, m)) return false;
  if (W_CheckNumForName(P_GetMapName(e, m), 0) >= 0) {
    SetPlayerMessage(p, "Changing Level...");
    G_RequestWarp(e, m);
  }
  return true;
}

}  // namespace

uint8_t CHT_Scramble(uint8_t key) {
  static uint8_t table[256];
  static bool built = false;
  if (!built) {
    // Bit i of a key moves to bit (3i + 1) mod 8.
    for (int32_t k = 0; k < 256; k++) {
      uint8_t s = 0;
      // 3 and 8 share no factor, so each bit gets a place of its own and no two keys share a code.
      // For example 'x' is 0x78, bits 3 to 6, which move to 2, 5, 0 and 3, giving 0x2D.
      for (int32_t i = 0; i < 8; i++)
        if (k & (1 << i)) s |= uint8_t(1 << ((3 * i + 1) % 8));
      table[k] = s;
    }
    built = true;
  }
  return table[key];
}

cheatseq_t CHT_MakeCheat(const std::string& plain) {
  cheatseq_t c;
  // Bytes 0 and 1 stay unscrambled so that CHT_MatchKey can recognise them. A space scrambles to 1
  // as well, so a cheat text must not contain one, or it would be read as the marker.
  for (char ch : plain) c.sequence += ch == 0 || ch == 1 ? ch : char(CHT_Scramble(uint8_t(ch)));
  return c;
}

// Matched keys are cut from the front of remaining, and a mismatch refills it. The mismatching key
// is not tried as a first letter, so "xxgod" does not complete. An empty sequence, as ST_ShutDown
// leaves, matches nothing.
int32_t CHT_MatchKey(cheatseq_t& cheat, uint8_t key) {
  std::string& rem = cheat.remaining;
  if (cheat.completed) rem.clear();
  cheat.completed = false;
  if (rem.empty()) rem = cheat.sequence;
  int32_t result = 0;
  if (rem.empty()) return 0;
  // The first parameter key fills slot 0 and yields 0, the next fills slot 1 and yields 2: after
  // "xwarp", typing 2 and 3 leaves "23" in remaining for CHT_GetParam.
  if (rem[0] == 0) {
    rem[0] = char(key);
  } else if (rem.size() > 1 && rem[1] == 0) {
    rem[1] = char(key);
    result = 2;
  } else if (uint8_t(rem[0]) == CHT_Scramble(key)) {
    rem.erase(0, 1);
    result = 1;
  } else {
    rem = cheat.sequence;
  }
  if (rem.empty()) {
    result = 2;
  } else if (rem[0] == 1) {
    // Until its last letter is matched, the marker keeps the slots from sitting right behind that
    // letter, where the rem[1] test above would take any key as a parameter.
    rem.erase(0, 1);
  } else if (uint8_t(rem[0]) == 255) {
    rem = cheat.sequence;
    result = 2;
  }
  cheat.completed = result == 2;
  return result;
}

std::string CHT_GetParam(const cheatseq_t& cheat) { return cheat.remaining; }

std::string get_cheatseq_string(int32_t n) {
  if (n != 0) I_Error("get_cheatseq_string(): invalid parameter: %d", n);
  return "";
}

void ST_Init() {
  for (int32_t i = 0; i < NUMCHEATS; i++) cheats[i] = CHT_MakeCheat(std::string(cheattexts[i], cheatlengths[i]));
  stPalette = 0;
  stStopped = true;
  stPlaypal = W_CheckNumForName("PLAYPAL", 0);
  C_AddCmd("god", Cmd_god);
  C_AddCmd("massacre", Cmd_massacre);
  C_AddCmd("lowgravity", Cmd_lowgravity);
  C_AddCmd("givefullammo, rambo", Cmd_givefullammo);
  C_AddCmd("givefullammoandkeys", Cmd_givefullammoandkeys);
  C_AddCmd("giveallkeys", Cmd_giveallkeys);
  C_AddCmd("revealmap", Cmd_revealmap);
  C_AddCmd("noclip", Cmd_noclip);
  C_AddCmd("showposition", Cmd_showposition);
  playhooks.resetstatusbar = ST_ResetForLevel;
}

void ST_ShutDown() {
  for (cheatseq_t& c : cheats) c = cheatseq_t();
}

void ST_ResetForLevel() {
  // The base palette goes back while stStopped is still false, since ST_InitPalette does nothing
  // once it is true. That call sets the flag, so it is cleared again at the end.
  if (!stStopped) ST_InitPalette();
  ST_ResetState();
  stStopped = false;
}

void ST_InitPalette() {
  if (stStopped) return;
  if (stPlaypal >= 0 && W_LumpLength(stPlaypal) >= 768) {
    const auto* palette = static_cast<const uint8_t*>(W_CacheLumpNum(stPlaypal, ZT_CACHE));
    if (screenvariant.setpalette)
      screenvariant.setpalette(palette, 0, true);
    else
      I_SetPalette(palette);
  }
  stStopped = true;
}

void ST_ResetState() {
  stFirstTime = 1;
  stPlayer = &players[consoleplayer];
  stClock = 0;
  stMapShown = 1;
  stPalette = -1;
  stOldHealth = -1;
  st_statusbaron = true;
  for (int32_t& k : st_keyboxes) k = -1;
}

void ST_Tick() {
  stClock++;
  if (stPlayer) stOldHealth = stPlayer->health;
}

// Damage and strength win over pick-ups, and pick-ups over the suit. Positive counts give 2 to 8
// for damage, 15 to 21 when poisoned is 1, and 10 to 12 for pick-ups; water adds 14 to the result.
// A damagecount of 20 gives (20 + 7) >> 3 = 3, plus 1 = 4.
int32_t ST_PaletteNumber(const player_t& p) {
  int32_t c = p.damagecount;
  if (p.powers[pw_strength]) {
    // Strength contributes 12 at first and one less per 64 units, reaching 0 at 768.
    const int32_t b = 12 - (p.powers[pw_strength] >> 6);
    if (b > c) c = b;
  }
  int32_t pal;
  if (c != 0) {
    pal = (c + 7) >> 3;
    if (pal > 7) pal = 7;
    pal += p.poisoned == 1 ? 14 : 1;
  } else if (p.bonuscount != 0) {
    pal = (p.bonuscount + 7) >> 3;
    if (pal > 3) pal = 3;
    pal += 9;
  } else {
    // Above 128 the suit tint is steady; from there down bit 3 makes it blink, on for 8 to 15 and
    // off for 0 to 7 of each 16.
    pal = p.powers[pw_ironfeet] > 128 || (p.powers[pw_ironfeet] & 8) ? 13 : 0;
  }
  if (p.mo && p.mo->subsector && p.mo->subsector->sector && (p.mo->subsector->sector->flags & SF_UNDERWATER))
    pal += 14;
  return pal;
}

void ST_UpdatePalette() {
  if (!stPlayer) return;
  const int32_t pal = ST_PaletteNumber(*stPlayer);
  if (pal == stPalette && usegamma == stPaletteGamma) return;
  // The wanted number is remembered, not the one shown. With a 14-palette lump, 14 falls back to
  // 0, and remembering 0 would make each later call see a change and set the palette again.
  stPalette = pal;
  stPaletteGamma = usegamma;
  if (stPlaypal < 0) return;
  // A short PLAYPAL falls back to its first palette.
  const int32_t count = W_LumpLength(stPlaypal) / 768;
  if (count <= 0) return;
  const int32_t shown = pal < count ? pal : 0;
  const auto* palette = static_cast<const uint8_t*>(W_CacheLumpNum(stPlaypal, ZT_CACHE)) + 768 * shown;
  if (screenvariant.setpalette) {
    screenvariant.setpalette(palette, shown, false);
    return;
  }
  R_SetPaletteEffect32(shown);
  I_SetPalette(palette);
}

bool ST_CommandAllowed() {
  if (ConsolePlayer().mo && gamestate == gs_level && !demoplayback && !netgame) return true;
  PrintText("You can't specify the command at this time.\r\n");
  return false;
}

std::string ST_PositionText(const player_t& p) {
  // The body must exist, which ShowPosition checks. A full circle is 2^32, so the division gives
  // whole degrees: 0x40000000 prints as 90. Coordinates are 16.16 fixed point and lose their
  // fraction toward zero, so -98304 prints as -1.
  const mobj_t& mo = *p.mo;
  return FormatText("ang = %d, (x, y, z) = (%d, %d, %d)", int32_t(uint32_t(mo.angle) / 11930464u), mo.x / 65536,
                    mo.y / 65536, mo.z / 65536);
}

bool ST_WarpInRange(int32_t e, int32_t m) {
  if (e < 1 || m < 1) return false;
  switch (e) {
    case 1: return m <= 7;
    case 2: return m <= 9;
    case 3: return m <= 4;
    default: return false;
  }
}

bool ST_HandleEvent(const event_t& ev) {
  if (ev.type == ev_keyup && (ev.data1 & int32_t(0xFFFF0000u)) == AM_MSGHEADER) {
    if (ev.data1 == AM_MSGENTERED) {
      stMapShown = 0;
      stFirstTime = 1;
    } else if (ev.data1 == AM_MSGEXITED) {
      stMapShown = 1;
    }
    return false;
  }
  if (ev.type != ev_keydown || ev.data1 < 0 || ev.data1 > 255) return false;
  player_t& p = ConsolePlayer();
  if (!p.mo) return false;
  const uint8_t key = uint8_t(ev.data1);
  bool progress = false;

  // The key goes down this chain until one cheat completes, and the cheats after that one do not
  // see it. A cheat that merely advances lets the key pass on, so several can share the opening
  // "x".
  if (!netgame) {
    if (CheckCheatKey(cht_god, key, progress)) {
      ToggleGod(p);
    } else if (CheckCheatKey(cht_ammo, key, progress)) {
      GiveFullAmmo(p);
    } else if (CheckCheatKey(cht_keys, key, progress)) {
      GiveAllKeys(p);
    } else if (CheckCheatKey(cht_ammokeys, key, progress)) {
      GiveFullAmmoAndKeys(p);
    } else if (CheckCheatKey(cheat_amap, key, progress)) {
      RevealMap();
    } else if (CheckCheatKey(cht_music, key, progress)) {
      ChangeMusicCheat(p);
    } else if (CheckCheatKey(cht_noclip, key, progress) || CheckCheatKey(cht_noclip2, key, progress)) {
      ToggleNoClip(p);
    }
    // The six records run alongside the bare "xpower": typing "xpowerv" shows the list at the r,
    // while the six wait for their last letters, and the v then toggles power 0.
    for (int32_t i = 0; i < 6; i++)
      if (CheckCheatKey(cheatnum_t(cht_powerfirst + i), key, progress)) TogglePower(p, i);
    if (CheckCheatKey(cht_powerlist, key, progress))
      SetPlayerMessage(p, "inVuln, Str, Inviso, Rad, Allmap, or Lite-amp");
    else if (CheckCheatKey(cht_position, key, progress))
      ShowPosition(p);
  }
  // This stands outside the netgame test, so the warp is matched in network games too. A pair out
  // of range lets its last key through to the game.
  if (CheckCheatKey(cht_warp, key, progress) && !WarpCheat(p)) return false;
  return progress;
}
