#include "game/g_game.h"

#include "Base/m_defaults.h"
#include "Base/m_misc.h"

int32_t consoleplayer = 0;
bool netgame = false;
int32_t deathmatch = 0;
bool playeringame[MAXPLAYERS] = {};
bool demorecording = false, demoplayback = false;
gamestate_t gamestate = gs_none;
bool paused = false, respawnmonsters = false;
int32_t totalkills = 0, totalitems = 0;
int32_t gameepisode = 1, gamemap = 1, gameskill = 2;

namespace {
bool screenshotrequested = false;
}

void G_ScreenShot() { screenshotrequested = true; }
bool G_ScreenShotRequested() { return screenshotrequested; }

void G_Ticker() {
  if (screenshotrequested) {
    screenshotrequested = false;
    M_ScreenShot("", false);
  }
}

void G_SetKeyDefaults(int layout) {
  if (layout != 0 && layout != 1) return;
  key_right = 174;
  key_left = 172;
  key_fire = 157;
  key_use = 32;
  key_strafe = 184;
  key_speed = 182;
  key_lookup = 197;
  key_lookdown = 202;
  key_lookcenter = 199;
  key_lookright = 198;
  key_lookleft = 200;
  key_lookforward = 13;
  int32_t* weapons[10] = {&key_weapon0, &key_weapon1, &key_weapon2, &key_weapon3, &key_weapon4,
                          &key_weapon5, &key_weapon6, &key_weapon7, &key_weapon8, &key_weapon9};
  for (int i = 0; i < 10; i++) *weapons[i] = '0' + i;
  key_am_gobigkey = 'o';
  key_am_followkey = 'f';
  key_am_gridkey = 'g';
  key_am_rotatekey = 'r';
  key_am_texturedautomap = 't';
  key_am_markkey = 'm';
  key_am_clearmarkkey = 'c';
  if (layout == 0) {
    key_up = 173;
    key_down = 175;
    key_strafeleft = ',';
    key_straferight = '.';
    key_jump = 'a';
    key_crouch = 'z';
  } else {
    key_up = 'w';
    key_down = 's';
    key_strafeleft = 'a';
    key_straferight = 'd';
    key_jump = 'e';
    key_crouch = 'q';
  }
}

int32_t pars[NUMPAREPISODES][NUMPARMAPS] = {};
