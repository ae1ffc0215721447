#include "play/p_pspr.h"

#include "actordef/info.h"

weaponinfo_t weaponinfo[NUMWEAPONS] = {
    {am_noammo, 0, 0, 0, 0, 0, 0, 3},         // wp_fist
    {am_bullet, 0, 0, 0, 0, 0, 0, 3},         // wp_pistol
    {am_shockgunammo, 0, 0, 0, 0, 0, 0, 3},   // wp_shockgun
    {am_nervegunammo, 0, 0, 0, 0, 0, 0, 1},   // wp_nervegun
    {am_freezegunammo, 0, 0, 0, 0, 0, 0, 1},  // wp_freezegun
    {am_flamegunammo, 0, 0, 0, 0, 0, 0, 1},   // wp_flamegun
    {am_grenades, 0, 0, 0, 0, 0, 0, 0},       // wp_grenades
    {am_disk, 0, 0, 0, 0, 0, 0, 3},           // wp_boomerang
    {am_misl, 0, 0, 0, 0, 0, 0, 3},           // wp_missile
    {am_trackingmisl, 0, 0, 0, 0, 0, 0, 3},   // wp_trackingmissile
    {am_noammo, 0, 0, 0, 0, 0, 0, 0},         // wp_redcard
    {am_noammo, 0, 0, 0, 0, 0, 0, 0},         // wp_bluecard
    {am_noammo, 0, 0, 0, 0, 0, 0, 0},         // wp_yellowcard
};

// Stand-in until the weapon sprites are built: there is no weapon sprite
// to lower yet.
void P_DropWeapon(player_t*) {}

// Stand-in until the weapon sprites are built: the overlay takes the state
// and its tics; the chain and its routines do not run yet.
void P_SetPsprite(player_t* player, int32_t position, int32_t stnum) {
  psprite_t& psp = player->psprites[position];
  psp.state = stnum > 0 && stnum < numstates ? &states[stnum] : nullptr;
  if (psp.state) psp.tics = psp.state->tics;
}
