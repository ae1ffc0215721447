/*
 * Name tables that turn the numbers of built-in states, map-object types and sounds into the
 * identifiers used for them in source text, plus a function that builds sprite identifiers. Each
 * table is indexed directly by the enumeration value, so its order has to follow the enumeration
 * exactly. A reader of the tables must check the range first, while the sprite function checks it
 * itself.
 */
#include "actordef/info_names.h"

#include "actordef/info.h"

// Entry n is the name of state n, from S_NULL at 0 to S_NONE at 136. The compiler rejects surplus
// entries but fills absent ones with null pointers, so a state added to statenum_t needs its name
// at the same position here.
const char* const statenum_names[HK_NUMSTATES] = {
    "S_NULL", "S_BLOOD1", "S_BLOOD2", "S_BLOOD3", "S_PUFF1", "S_PUFF2", "S_PUFF3", "S_PUFF4",
    "S_TFOG", "S_TFOG01", "S_TFOG02", "S_TFOG2", "S_TFOG3", "S_TFOG4", "S_TFOG5", "S_TFOG6",
    "S_TFOG7", "S_TFOG8", "S_TFOG9", "S_TFOG10", "S_IFOG", "S_IFOG01", "S_IFOG02", "S_IFOG2",
    "S_IFOG3", "S_IFOG4", "S_IFOG5", "S_PLAY", "S_PLAY_RUN1", "S_PLAY_RUN2", "S_PLAY_RUN3",
    "S_PLAY_RUN4", "S_PLAY_ATK1", "S_PLAY_ATK2", "S_PLAY_PAIN", "S_PLAY_PAIN2", "S_PLAY_DIE1",
    "S_PLAY_DIE2", "S_PLAY_DIE3", "S_PLAY_DIE4", "S_PLAY_DIE5", "S_PLAY_DIE6", "S_PLAY_DIE7",
    "S_PLAY_XDIE1", "S_PLAY_XDIE2", "S_PLAY_XDIE3", "S_PLAY_XDIE4", "S_PLAY_XDIE5", "S_PLAY_XDIE6",
    "S_PLAY_XDIE7", "S_PLAY_XDIE8", "S_PLAY_XDIE9", "S_CPLAY", "S_CPLAY_RUN1", "S_CPLAY_RUN2",
    "S_CPLAY_RUN3", "S_CPLAY_RUN4", "S_CPLAY_ATK1", "S_CPLAY_ATK2", "S_CPLAY_PAIN", "S_CPLAY_PAIN2",
    "S_CPLAY_DIE1", "S_CPLAY_DIE2", "S_CPLAY_DIE3", "S_CPLAY_DIE4", "S_CPLAY_DIE5", "S_CPLAY_DIE6",
    "S_CPLAY_DIE7", "S_CPLAY_XDIE1", "S_CPLAY_XDIE2", "S_CPLAY_XDIE3", "S_CPLAY_XDIE4",
    "S_CPLAY_XDIE5", "S_CPLAY_XDIE6", "S_CPLAY_XDIE7", "S_CPLAY_XDIE8", "S_CPLAY_XDIE9", "S_FPLAY",
    "S_FPLAY_RUN1", "S_FPLAY_RUN2", "S_FPLAY_RUN3", "S_FPLAY_RUN4", "S_FPLAY_ATK1", "S_FPLAY_ATK2",
    "S_FPLAY_PAIN", "S_FPLAY_PAIN2", "S_FPLAY_DIE1", "S_FPLAY_DIE2", "S_FPLAY_DIE3", "S_FPLAY_DIE4",
    "S_FPLAY_DIE5", "S_FPLAY_DIE6", "S_FPLAY_DIE7", "S_FPLAY_XDIE1", "S_FPLAY_XDIE2",
    "S_FPLAY_XDIE3", "S_FPLAY_XDIE4", "S_FPLAY_XDIE5", "S_FPLAY_XDIE6", "S_FPLAY_XDIE7",
    "S_FPLAY_XDIE8", "S_FPLAY_XDIE9", "S_SMOKE1", "S_SMOKE2", "S_SMOKE3", "S_SMOKE4", "S_SMOKE5",
    "S_GIBS", "S_TNT1", "S_DOGS_STND", "S_DOGS_STND2", "S_DOGS_RUN1", "S_DOGS_RUN2", "S_DOGS_RUN3",
    "S_DOGS_RUN4", "S_DOGS_RUN5", "S_DOGS_RUN6", "S_DOGS_RUN7", "S_DOGS_RUN8", "S_DOGS_ATK1",
    "S_DOGS_ATK2", "S_DOGS_ATK3", "S_DOGS_PAIN", "S_DOGS_PAIN2", "S_DOGS_DIE1", "S_DOGS_DIE2",
    "S_DOGS_DIE3", "S_DOGS_DIE4", "S_DOGS_DIE5", "S_DOGS_DIE6", "S_DOGS_RAISE1", "S_DOGS_RAISE2",
    "S_DOGS_RAISE3", "S_DOGS_RAISE4", "S_DOGS_RAISE5", "S_DOGS_RAISE6", "S_NONE",
};

// Runs parallel to mobjtype_t: MT_PLAYER is entry 0 and MT_NONE entry 11.
const char* const mobjtype_names[HK_NUMMOBJTYPES] = {
    "MT_PLAYER", "MT_SMOKE", "MT_PUFF", "MT_BLOOD", "MT_TFOG", "MT_IFOG",
    "MT_TELEPORTMAN", "MT_MISC71", "MT_PUSH", "MT_PULL", "MT_DOGS", "MT_NONE"};

// The last entry, index 23, names the count and not a sound, so real sounds end at index 22.
const char* const sfxenum_names[24] = {
    "sfx_None",  "sfx_pistol", "sfx_stnmov", "sfx_swtchn", "sfx_swtchx", "sfx_plpain",
    "sfx_slop",  "sfx_itemup", "sfx_oof",    "sfx_pldeth", "sfx_noway",  "sfx_hoof",
    "sfx_tink",  "sfx_itmbk",  "sfx_dgsit",  "sfx_dgatk",  "sfx_dgact",  "sfx_dgdth",
    "sfx_dgpain", "sfx_gloop", "sfx_burn",   "sfx_sgloop", "sfx_sgloo2", "HK_NUMSFX"};

// Sprite 8, for instance, is SPR_SP00 in the enumeration; numbers below 0 or from 109 up give an
// empty text instead of reading past the table.
std::string Info_SpriteEnumName(int32_t n) {
  if (n < 0 || n >= HK_NUMSPRITES) return {};
  return std::string("SPR_") + sprnames_builtin[n];
}
