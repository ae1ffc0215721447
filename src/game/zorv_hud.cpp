/*
 * Paints the player's status into a separate 320 x 200 layer and copies that layer over the frame.
 * A paint first condenses everything it would draw from into a small array of integers; if that
 * state, the translation table and the layer's pixels all equal those of the last paint, it does
 * nothing. Otherwise the layer is cleared and redrawn in the form chosen by view size and automap
 * state. The boss to show is found while the state is gathered and handed to the drawing code in a
 * shared variable, so the state must be gathered first. Nothing is painted until the pictures have
 * been loaded.
 */
#include "game/zorv_hud.h"

#include <array>
#include <cstring>
#include <string>

#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "actordef/info_h.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "game/hu_lib.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_pspr.h"
#include "play/p_sight.h"
#include "play/p_tick.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

uint8_t hud_translation[256];

namespace {

bool loaded = false;
patch_t* stbar = nullptr;
patch_t* greynum[10] = {};
patch_t* yellownum[10] = {};
patch_t* winum[10] = {};
patch_t* keys[3] = {};
patch_t* compass[8] = {};
patch_t* cross[5] = {};
patch_t* extra = nullptr;
patch_t* powericons[4] = {};  // suit, map, glass, jet
patch_t* healthicon = nullptr;
patch_t* ammoicons[NUMAMMO] = {};

const char* const ammoiconnames[NUMAMMO] = {"GUN1A0", "ELESA0", "FUZSA0", "FRESA0", "FLASA0",
                                            "BOMSA0", "CDR1A0", "MIS2A0", "MIS1A0"};
const int32_t powerslots[4] = {pw_ironfeet, pw_allmap, pw_infrared, pw_jetpack};
const int32_t powerx[4] = {24, 44, 64, 84};
// Indexed by weapon number minus one, since the weapon in slot 0 has no place on the bar; y counts
// from the bar's top at 160.
const int32_t weaponpos[9][2] = {{22, 19}, {33, 19}, {44, 19}, {55, 19}, {11, 30},
                                 {22, 30}, {33, 30}, {44, 30}, {55, 30}};

patch_t* Load(const std::string& name) { return static_cast<patch_t*>(W_CacheLumpName(name, ZT_STATIC)); }

// A patch with its top-left corner at (x, y), its offsets ignored.
void DrawAtCorner(int32_t x, int32_t y, const patch_t* p) {
  if (p) V_DrawPatch(x + p->leftoffset, y + p->topoffset, ST_LAYER, false, p);
}

// Works from the last digit to the first, with x as the column just right of the number and one
// empty column between digits. The loop tests at its end so that 0 still draws one digit; negative
// values show as 0.
void DrawNumberRight(int32_t x, int32_t y, int32_t n) {
  if (n < 0) n = 0;
  do {
    const patch_t* d = winum[n % 10];
    x -= d->width;
    DrawAtCorner(x, y, d);
    x -= 1;
    n /= 10;
  } while (n > 0);
}

void DrawNumberLeft(int32_t x, int32_t y, int32_t n) {
  if (n < 0) n = 0;
  const std::string digits = std::to_string(n);
  for (char c : digits) {
    const patch_t* d = winum[c - '0'];
    DrawAtCorner(x, y, d);
    x += d->width + 1;
  }
}

int32_t ReadyAmmo(const player_t& p) {
  return p.readyweapon < NUMWEAPONS ? weaponinfo[p.readyweapon].ammo : int32_t(am_noammo);
}

// The crosshair's picture, or -1 for none.
int32_t CrosshairPicture(const player_t& p) {
  if (!drawcrosshair || automapstate != 0 || p.playerstate == PST_DEAD) return -1;
  int32_t k = 0;
  if (p.aimtarget) {
    // While a target is aimed at, pictures 1 to 4 take turns, 8 tics each: 20 tics after the
    // target time gives 20 / 8 % 4 = 2, so picture 3.
    int32_t r = (leveltime - p.aimtargettime) / 8 % 4;
    if (r < 0) r += 4;  // a target time past the level clock
    k = 1 + r;
  }
  return k;
}

void DrawCrosshair(const player_t& p) {
  const int32_t k = CrosshairPicture(p);
  if (k >= 0) V_DrawPatch(160, screenblocks > 10 ? 100 : 80, ST_LAYER, false, cross[k]);
}

mobj_t* foundboss = nullptr;

// Returning false ends the block's iteration at its first boss, which is passed back through
// foundboss.
bool PIT_FindBoss(mobj_t* thing) {
  if (!(thing->flags_ex & MF_EX_BOSS)) return true;
  foundboss = thing;
  return false;
}

// The boss whose bar shows, if any.
const mobj_t* ShownBoss(const player_t& p) {
  mobj_t* boss = ZORV_FindBoss(p);
  if (!boss || boss->health <= 0 || !p.mo) return nullptr;
  // A boss in sight shows at any distance the search covers. One out of sight shows only after the
  // player has once aimed at a boss, which sets the encounter flag, and only within about 1024 map
  // units.
  const bool seen = P_CheckSight(p.mo, boss);
  if (!seen && (!(p.mo->flags4_ex & MF4_EX_BOSSENCOUNTER) ||
                P_AproxDistance(boss->x - p.mo->x, boss->y - p.mo->y) > 1024 * FRACUNIT))
    return nullptr;
  return boss;
}

const mobj_t* shownboss = nullptr;  // found once a paint, by PaintState

void DrawBoss(const player_t&) {
  if (shownboss) ZORV_DrawBossBar(shownboss->health, shownboss->info ? shownboss->info->spawnhealth : 0);
}

void DrawStatusBar(const player_t& p) {
  DrawCrosshair(p);
  DrawBoss(p);
  DrawAtCorner(0, 160, stbar);
  const int32_t ammo = ReadyAmmo(p);
  for (int32_t w = wp_pistol; w <= wp_trackingmissile; w++) {
    if (!p.weaponowned[w]) continue;
    DrawAtCorner(weaponpos[w - 1][0], weaponpos[w - 1][1] + 160, w == p.readyweapon ? yellownum[w] : greynum[w]);
    if (ammo >= 0 && ammo < NUMAMMO) DrawNumberRight(100, 175, p.ammo[ammo]);
  }
  if (p.health > 0 && p.mo) DrawAtCorner(132, 167, compass[ZORV_CompassHeading(p.mo->angle)]);
  if (p.mo) DrawNumberRight(292, 182, p.mo->health);
  const int32_t keyx[3] = {198, 209, 220};
  const int32_t keycard[3] = {it_redcard, it_bluecard, it_yellowcard};
  for (int32_t i = 0; i < 3; i++)
    if (p.cards[keycard[i]]) DrawAtCorner(keyx[i], 181, keys[i]);
  if (extendedstatusbar && automapstate != 1) {
    DrawAtCorner(22, 139, extra);
    for (int32_t i = 0; i < 4; i++)
      if (p.powers[powerslots[i]]) DrawAtCorner(powerx[i], 141, powericons[i]);
  }
}

void DrawFullScreen(const player_t& p) {
  DrawCrosshair(p);
  DrawBoss(p);
  const int32_t numy = 199 - winum[0]->height;
  DrawAtCorner(1, 199 - healthicon->height, healthicon);
  DrawNumberLeft(healthicon->width + 2, numy, p.health);
  const int32_t ammo = ReadyAmmo(p);
  if (ammo >= 0 && ammo < NUMAMMO) {
    const patch_t* icon = ammoicons[ammo];
    DrawAtCorner(319 - icon->width, 199 - icon->height, icon);
    DrawNumberRight(318 - icon->width, numy, p.ammo[ammo]);
  }
}

// Everything the layer's picture is drawn from. A paint with the same
// state over a layer that still holds the last picture would draw it
// again pixel for pixel, so it is skipped.
using paintstate_t = std::array<int32_t, 64>;

// Also sets shownboss, which the drawing code reads. Whatever a drawing function starts to depend
// on must be put here too, or the layer would keep an outdated picture while the state compares
// equal. Values past the array's 64 entries are dropped silently; the longest path now uses 14.
paintstate_t PaintState(const player_t& p) {
  paintstate_t k{};
  size_t n = 0;
  auto put = [&k, &n](int64_t v) {
    if (n < k.size()) k[n++] = int32_t(v);
  };
  const huddisplay_t display = ZORV_HudDisplay(screenblocks, automapstate);
  shownboss = display == hud_none ? nullptr : ShownBoss(p);
  put(display);
  put(CrosshairPicture(p));
  // Decides the crosshair's height, 100 or 80, so it belongs to the state even where the display
  // type is the same.
  put(screenblocks > 10);
  put(shownboss ? shownboss->health : -1);
  put(shownboss && shownboss->info ? shownboss->info->spawnhealth : -1);
  const int32_t ammo = ReadyAmmo(p);
  put(ammo);
  put(ammo >= 0 && ammo < NUMAMMO ? p.ammo[ammo] : 0);
  if (display == hud_statusbar) {
    int32_t owned = 0;
    for (int32_t w = wp_pistol; w <= wp_trackingmissile; w++)
      if (p.weaponowned[w]) owned |= 1 << w;
    put(owned);
    put(p.readyweapon);
    put(p.health > 0 && p.mo ? ZORV_CompassHeading(p.mo->angle) : -1);
    put(p.mo ? 1 : 0);
    put(p.mo ? p.mo->health : 0);
    put(p.cards[it_redcard] | p.cards[it_bluecard] << 1 | p.cards[it_yellowcard] << 2);
    const bool extra = extendedstatusbar && automapstate != 1;
    // Bit 0 says the extra strip is shown, bits 1 to 4 its icons: strip, suit and jet give 1 + 2 +
    // 16 = 19.
    int32_t powers = extra;
    for (int32_t i = 0; i < 4; i++)
      if (extra && p.powers[powerslots[i]]) powers |= 2 << i;
    put(powers);
  } else if (display == hud_fullscreen) {
    put(p.health);
  }
  return k;
}

bool painted = false;         // the layer held `paintedlayer` when it was last painted
paintstate_t paintedstate{};  // drawn from this state
// A copy of the finished layer, compared before a paint is skipped, so that anything else written
// into the layer forces a repaint.
std::array<uint8_t, 320 * 200> paintedlayer;
uint8_t paintedtranslation[256];
int32_t tichud = -1;  // the game tic ZORV_PaintHudForTic painted the layer for

}  // namespace

void ZORV_InitHud() {
  painted = false;
  tichud = -1;
  for (int32_t i = 0; i < 256; i++) hud_translation[i] = uint8_t(i);
  // Colour 0 is transparent when the layer is laid over the frame, so patch pixels of that colour
  // are drawn as the nearest black to stay solid.
  hud_translation[0] = nearestblack;
  loaded = false;
  if (W_CheckNumForName("STBAR", 0) < 0) {
    PrintText("ZORV_InitHud: no STBAR picture, the status display is off.\r\n");
    return;
  }
  stbar = Load("STBAR");
  for (int32_t i = 0; i < 10; i++) {
    greynum[i] = Load(FormatText("STGNUM%d", i));
    yellownum[i] = Load(FormatText("STYSNUM%d", i));
    winum[i] = Load(FormatText("WINUM%d", i));
  }
  for (int32_t i = 0; i < 3; i++) keys[i] = Load(FormatText("STKEYS%d", i + 1));
  for (int32_t i = 0; i < 8; i++) compass[i] = Load(FormatText("WILV0%d", i));
  for (int32_t i = 0; i < 5; i++) cross[i] = Load(FormatText("CROSS%d", i));
  extra = Load("ST_EXTRA");
  const char* const powernames[4] = {"ST_SUIT", "ST_MAP", "ST_GLASS", "ST_JET"};
  for (int32_t i = 0; i < 4; i++) powericons[i] = Load(powernames[i]);
  healthicon = Load("HSP1A0");
  // An ammo type whose icon lump is absent gets TNT1A0 instead, so the full-screen display has a
  // picture for each type.
  for (int32_t i = 0; i < NUMAMMO; i++)
    ammoicons[i] = Load(W_CheckNumForName(ammoiconnames[i], 0) >= 0 ? ammoiconnames[i] : "TNT1A0");
  loaded = true;
}

// Only the flags are cleared; the picture pointers stay set but go unused until ZORV_InitHud loads
// them again.
void ZORV_ShutDownHud() {
  loaded = false;
  painted = false;
}

bool ZORV_HudLoaded() { return loaded; }

// An open automap in state 1 brings the status bar whatever the view size, so this test comes
// before the larger sizes.
huddisplay_t ZORV_HudDisplay(int32_t blocks, int32_t mapstate) {
  if (mapstate == 1 || blocks <= 10) return hud_statusbar;
  if (blocks == 11) return hud_fullscreen;
  if (blocks == 12) return hud_crosshaironly;
  return hud_none;
}

// Subtracting 0x50000000 centres each 45 degree sector on its direction, and the top three bits
// then number the sectors anticlockwise, which 7 minus turns clockwise. East, angle 0, wraps to
// 0xB0000000, top bits 5, picture 2; north, 0x40000000, wraps to 0xF0000000, top bits 7, picture
// 0.
int32_t ZORV_CompassHeading(uint32_t angle) { return 7 - int32_t(uint32_t(angle - 0x50000000u) >> 29); }

// A boss under the player's aim wins at once and marks the player's object with the encounter
// flag, a lasting change although the player is passed as const. Otherwise the blockmap around the
// player is searched.
mobj_t* ZORV_FindBoss(const player_t& p) {
  if (!p.mo) return nullptr;
  if (p.aimtarget && (p.aimtarget->flags_ex & MF_EX_BOSS)) {
    p.mo->flags4_ex |= MF4_EX_BOSSENCOUNTER;
    return p.aimtarget;
  }
  if (!blockthings) return nullptr;
  constexpr int64_t reach = 0x10000000;
  // The reach is 4096 map units each way. The sums are 64-bit because a position near the edge of
  // the fixed-point range plus the reach would overflow 32 bits.
  const int64_t xl = (int64_t(p.mo->x) - reach - bmaporgx) >> MAPBLOCKSHIFT;
  const int64_t xh = (int64_t(p.mo->x) + reach - bmaporgx) >> MAPBLOCKSHIFT;
  const int64_t yl = (int64_t(p.mo->y) - reach - bmaporgy) >> MAPBLOCKSHIFT;
  const int64_t yh = (int64_t(p.mo->y) + reach - bmaporgy) >> MAPBLOCKSHIFT;
  mobj_t* boss = nullptr;
  for (int64_t by = yl < 0 ? 0 : yl; by <= yh && by < bmapheight; by++)
    for (int64_t bx = xl < 0 ? 0 : xl; bx <= xh && bx < bmapwidth; bx++) {
      foundboss = nullptr;
      P_BlockThingsIterator(int32_t(bx), int32_t(by), PIT_FindBoss);
      // A later block replaces an earlier find, so with several bosses the last in row order is
      // returned, not the nearest.
      if (foundboss) boss = foundboss;
    }
  return boss;
}

void ZORV_DrawBossBar(int32_t health, int32_t spawnhealth) {
  if (spawnhealth <= 0) return;
  hufont_t font = hu_fonts[fnt_SFNTD];
  int32_t x = 13;
  // A character without a glyph in the font only moves x on by 4.
  for (char ch : std::string("ALIEN BOSS")) {
    const uint8_t c = uint8_t(ch);
    const patch_t* g = c >= HU_FONTSTART && c <= 127 ? font[c - HU_FONTSTART] : nullptr;
    if (g) {
      V_DrawPatch(x, 10, ST_LAYER, false, g);
      x += g->width;
    } else {
      x += 4;
    }
  }
  const int32_t b = x;
  // The bar ends at column 270 wherever the label ends. With b = 90, e is 176, and 50 health of
  // 100 gives d = 88: columns 94 to 182 are filled and 183 to 270 are empty. Clamping d keeps
  // health above the spawn value or below zero inside the bar.
  const int32_t e = 266 - b;
  if (e < 0) return;
  int64_t d = int64_t(e) * health / spawnhealth;
  if (d < 0) d = 0;
  if (d > e) d = e;
  uint8_t* layer = screens[ST_LAYER].data;
  if (!layer) return;
  for (int32_t y = 10; y <= 17; y++)
    for (int32_t c = b + 4; c <= b + 4 + e; c++)
      if (c >= 0 && c < 320) layer[y * 320 + c] = c <= b + 4 + d ? 176 : 232;
}

void ZORV_PaintHud(const player_t& p) {
  if (!loaded || !screens[ST_LAYER].data) return;
  uint8_t* layer = screens[ST_LAYER].data;
  // Has to precede the skip test and the drawing, as both read the shownboss it sets.
  const paintstate_t state = PaintState(p);
  // The boss bar's lettering comes from a font that may change: it is
  // always drawn afresh.
  if (painted && !shownboss && state == paintedstate &&
      std::memcmp(paintedtranslation, hud_translation, sizeof(paintedtranslation)) == 0 &&
      std::memcmp(paintedlayer.data(), layer, paintedlayer.size()) == 0)
    return;
  // 64000 bytes: cleared sooner by the caller than by waking the pool.
  std::memset(layer, 0, 320 * 200);
  // The translation table is shared by all patch drawing, so the caller's table is put back after
  // the switch.
  const uint8_t* saved = v_translation;
  v_translation = hud_translation;
  switch (ZORV_HudDisplay(screenblocks, automapstate)) {
    case hud_statusbar: DrawStatusBar(p); break;
    case hud_fullscreen: DrawFullScreen(p); break;
    case hud_crosshaironly:
      DrawCrosshair(p);
      DrawBoss(p);
      break;
    default: break;
  }
  v_translation = saved;
  std::memcpy(paintedlayer.data(), layer, paintedlayer.size());
  std::memcpy(paintedtranslation, hud_translation, sizeof(paintedtranslation));
  paintedstate = state;
  painted = true;
}

void ZORV_PaintHudForTic() {
  if (!loaded || !screens[ST_LAYER].data) return;
  ZORV_PaintHud(players[consoleplayer]);
  // Recording the tic keeps ZORV_HudDrawer from painting again from interpolated positions within
  // the same tic.
  tichud = gametic;
}

void ZORV_HudDrawer() {
  if (!loaded || !screens[ST_LAYER].data) return;
  if (newtic && tichud != gametic) ZORV_PaintHud(players[consoleplayer]);
  V_CopyRectTransparent(0, 0, ST_LAYER, 320, 200, 0, 0, 0, true);
}
