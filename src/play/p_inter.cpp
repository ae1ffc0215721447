#include "play/p_inter.h"

int32_t maxammo[NUMAMMO] = {200, 300, 200, 500, 300, 50, 50, 50, 50};
int32_t clipammo[NUMAMMO] = {10, 15, 10, 25, 15, 1, 5, 5, 5};

int32_t miscsettings[NUMMISCSETTINGS] = {
    999,  // maximum health
    100,  // soul sphere
    200,  // mega sphere
    25,   // medikit
    15,   // stimpack
    1,    // health bonus
    200,  // maximum armour
    1,    // green armour class
    2,    // blue armour class
    50,   // initial bullets
    200, 2, 200, 2,
};

// Stand-ins until damage and pick-ups are built: nothing is hurt and
// nothing is picked up.
void P_DamageMobj(mobj_t*, mobj_t*, mobj_t*, int32_t) {}
void P_TouchSpecialThing(mobj_t*, mobj_t*) {}
// Stand-in until pick-ups are built: the power's counter is set.
bool P_GivePower(player_t* player, int32_t power) {
  static const int32_t durations[NUMPOWERS] = {1050, 1, 2100, 2100, 1, 4200, 1};
  if (power < 0 || power >= NUMPOWERS) return false;
  if ((power == pw_allmap || power == pw_jetpack) && player->powers[power]) return false;
  player->powers[power] = durations[power];
  return true;
}
