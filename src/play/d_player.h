// The four players: everything about a player that is not its body. Fields
// keep the order of the saved-game record.
#pragma once

#include <cstdint>

#include "Base/d_gamestate.h"
#include "Base/m_fixed.h"
#include "play/d_ticcmd.h"
#include "play/p_mobj_h.h"

// These values index weaponowned. NUMWEAPONS is 13, the number of slots; wp_nochange is 14 and has
// no slot, so it must not be used as an index. A new weapon goes before NUMWEAPONS and shifts the
// values after it.
enum weapontype_t : int32_t {
  wp_fist, wp_pistol, wp_shockgun, wp_nervegun, wp_freezegun, wp_flamegun,
  wp_grenades, wp_boomerang, wp_missile, wp_trackingmissile, wp_redcard,
  wp_bluecard, wp_yellowcard,
  NUMWEAPONS,
  wp_nochange
};

// am_noammo is 10, beyond the nine slots of ammo and maxammo, so test for it before indexing.
enum ammotype_t : int32_t {
  am_bullet, am_shockgunammo, am_nervegunammo, am_freezegunammo, am_flamegunammo,
  am_grenades, am_disk, am_misl, am_trackingmisl,
  NUMAMMO,
  am_noammo
};

enum powertype_t : int32_t {
  pw_invulnerability, pw_strength, pw_invisibility, pw_ironfeet, pw_allmap,
  pw_infrared, pw_jetpack,
  NUMPOWERS
};

enum card_t : int32_t {
  it_redcard, it_bluecard, it_yellowcard, it_redskull, it_blueskull, it_yellowskull,
  NUMCARDS
};

enum playerstate_t : uint8_t { PST_LIVE, PST_DEAD, PST_REBORN };

enum psprnum_t : int32_t { ps_weapon, ps_flash, NUMPSPRITES };

// One of a player's two weapon overlays.
struct psprite_t {
  state_t* state = nullptr;  // nil when the overlay is off
  int32_t tics = 0;
  fixed_t sx = 0, sy = 0;
};

// A sound origin that is not a map object: three reserved words, then x, y, z.
struct soundorigin_t {
  // Twelve bytes that come before x, y and z and keep their offsets fixed.
  int32_t reserved[3] = {0, 0, 0};
  fixed_t x = 0, y = 0, z = 0;
};

// The defaults describe a live player without a body, with wp_fist ready and no weapon change
// pending. The mobj_t pointers are plain addresses: the struct does not own or free what they
// point to.
struct player_t {
  mobj_t* mo = nullptr;
  // Holds a playerstate_t value in one byte, the enum's own underlying type.
  uint8_t playerstate = PST_LIVE;
  fixed_t viewz = 0;
  fixed_t viewheight = 0;
  fixed_t deltaviewheight = 0;
  fixed_t bob = 0;
  int32_t lookdir = 0;
  uint8_t centerview = 0;
  int8_t lookdir2 = 0;
  int32_t oldlook2 = 0;
  uint8_t centerview2 = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t lastongroundtic = 0;
  int32_t lastforcedcrouchtic = 0;
  fixed_t crouchheight = 0;
  int32_t flyheight = 0;
  int32_t health = 0;
  int32_t armorpoints = 0;
  int32_t armortype = 0;
  int32_t powers[NUMPOWERS] = {};
  bool cards[NUMCARDS] = {};
  int32_t frags[MAXPLAYERS] = {};
  uint8_t readyweapon = wp_fist;
  // Starts as wp_nochange because 0 would already ask for wp_fist.
  uint8_t pendingweapon = uint8_t(wp_nochange);
  int32_t weaponowned[NUMWEAPONS] = {};
  int32_t ammo[NUMAMMO] = {};
  int32_t maxammo[NUMAMMO] = {};
  uint8_t attackdown = 0;
  uint8_t usedown = 0;
  uint32_t cheats = 0;
  int32_t refire = 0;
  int32_t killcount = 0, itemcount = 0, secretcount = 0;
  // Not a zero-terminated string: "Hi" is stored as 2, 'H', 'i'. Where char is signed, a length
  // above 127 reads as negative unless it is cast to uint8_t first.
  char message[256] = {};  // length byte, then at most 255 characters
  int32_t damagecount = 0;
  int32_t bonuscount = 0;
  mobj_t* attacker = nullptr;
  int32_t extralight = 0;
  int32_t fixedcolormap = 0;
  uint32_t colormap = 0;
  // Indexed by psprnum_t: the weapon first, then its flash.
  psprite_t psprites[NUMPSPRITES];
  uint8_t didsecret = 0;
  fixed_t deathx = 0, deathy = 0;
  int32_t reserved3[2] = {0, 0};
  int32_t lastbreathtic = 0;
  int32_t hardbreathtics = 0;
  fixed_t facex = 0, facey = 0;
  int32_t facetics = 0;
  int32_t jumptics = 0;
  fixed_t viewbob = 0;
  int32_t slopetics = 0;
  fixed_t oldviewz = 0;
  fixed_t teleporttics = 0;
  fixed_t quaketics = 0;
  int32_t lookdir16 = 0;
  ticcmd_t cmd;
  int32_t nextlandsound = 0;
  fixed_t quakeintensity = 0;
  mobj_t* aimtarget = nullptr;
  int32_t aimtargettime = 0;
  soundorigin_t jetsoundorigin;
  int32_t jetsoundend = 0;
  int32_t underwatertics = 0;
  int32_t poisoned = 0;
  int32_t surfacetic = 0;
  fixed_t flylookmomz = 0;
  uint8_t lastweapon = 0;
  int32_t pendingdoorline = 0;
  int32_t pendingdoortype = 0;
  uint8_t pendingdoorreuse = 0;
};
using Pplayer_t = player_t*;

// All MAXPLAYERS slots exist whether used or not, and mo is null by default, so check it before
// following it.
extern player_t players[MAXPLAYERS];
