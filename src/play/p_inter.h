// Damage and pick-ups: the gifts of items (ammunition, weapons, health,
// armour, keys, powers), damage with its kinds, skill factors, kick-back,
// armour, pain and infighting, deaths with their counts, dropped items and
// obituaries, and the "suicide" console command. Also the ammunition limits
// and the play settings that patches may change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "play/d_player.h"

// Per ammunition kind (am_bullet .. am_trackingmisl).
extern int32_t maxammo[NUMAMMO];
extern int32_t clipammo[NUMAMMO];

enum miscsetting_t : int32_t {
  ms_maxhealth,
  ms_soulspherehealth,
  ms_megaspherehealth,
  ms_medikithealth,
  ms_stimpackhealth,
  ms_healthbonushealth,
  ms_maxarmor,
  ms_greenarmorclass,
  ms_bluearmorclass,
  ms_initialbullets,
  ms_weaponscheatarmor,       // weapons and ammunition cheat
  ms_weaponscheatarmorclass,
  ms_keyscheatarmor,          // weapons, ammunition and keys cheat
  ms_keyscheatarmorclass,
  NUMMISCSETTINGS
};

extern int32_t miscsettings[NUMMISCSETTINGS];

// Damage factors by skill (16.16): taken by players, dealt by players.
extern const fixed_t damagetoplayer[5];
extern const fixed_t damagebyplayer[5];
// Tics a monster keeps its new attacker as target.
constexpr int32_t BASETHRESHOLD = 100;
// The palette flash of one pick-up.
constexpr int32_t BONUSADD = 6;

// The messages of the pick-ups, by the table of sprites.
extern std::string GOTREDCARD_MSG, GOTBLUECARD_MSG, GOTGOLDCARD_MSG;
extern std::string GOTPISTOL_MSG, GOTSHOCKGUN_MSG, GOTNERVEGUN_MSG, GOTFREEZEGUN_MSG, GOTFLAMEGUN_MSG;
extern std::string GOTGRENADELAUNCHER_MSG, GOTBOOMERANGGUN_MSG, GOTMISSILELAUNCHER_MSG, GOTTRACKINGLAUNCHER_MSG;
extern std::string GOTPISTOLCLIP_MSG, GOTMISSILEBOX_MSG, GOTTRACKINGMISSILES_MSG, GOTFREEZEAMMO_MSG, GOTSHOCKAMMO_MSG;
extern std::string GOTBULLETBOX_MSG, GOTGRENADES_MSG, GOTDISK_MSG, GOTDISKBOX_MSG;
extern std::string GOTMEDKITPACK_MSG, GOTMEDKITPOTION_MSG, GOTGANODERMA_MSG;
extern std::string GOTAREAMAP_MSG, GOTSUIT_MSG, GOTVISOR_MSG, GOTJETPACK_MSG;
extern std::string GOTSHIELD_MSG, GOTVEST_MSG, GOTARMORBONUS_MSG;

// The player message: a length byte, then at most 255 characters.
void P_SetPlayerMessage(player_t* player, std::string_view text);
std::string P_PlayerMessage(const player_t* player);

bool P_GiveAmmo(player_t* player, int32_t ammo, int32_t num, bool exact = false);
bool P_GiveWeapon(player_t* player, int32_t weapon, bool dropped);
bool P_GiveBody(player_t* player, int32_t num);
bool P_GiveArmor(player_t* player, int32_t armortype);
void P_GiveCard(player_t* player, int32_t card);
bool P_GivePower(player_t* player, int32_t power);

// Forgets which types warned about an unknown pick-up (a new table set).
void P_ClearPickupWarnings();
// An object that picks up touched an item.
void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher);
// Damage from an inflictor (what hit) and a source (who is responsible);
// either may be nil.
void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int32_t damage);
void P_KillMobj(mobj_t* source, mobj_t* target);
mobj_t* P_SpawnDroppedItem(fixed_t x, fixed_t y, fixed_t z, int32_t type);
// The text of an obituary key ("$OB_...") in an OBITUARY lump's text: the
// lump upper-cased, the first KEY=text line of the key without its "$";
// the key itself when no line matches.
std::string P_ObituaryFromText(std::string_view lumptext, const std::string& key);
// The obituary of a player's death, into the victim's message.
void P_Obituary(mobj_t* victim, mobj_t* inflictor, mobj_t* source);

// The console command "suicide".
void P_CmdSuicide(const std::string& parm1, const std::string& parm2);
// The console's suicide in a network game waits here for the next tic
// command, which carries it to every machine (BT2_SUICIDE).
extern bool sendsuicide;
// The suicide itself: a living player's body takes deadly damage.
void P_PlayerSuicide(player_t* p);
