/*
 * Runs the game tic by tic and carries it from level to level. Requests such as leaving a level or
 * starting a new game just store a gameaction; G_Ticker works these off first, then takes the
 * players' commands from the network buffer or a demo, obeys the special requests in them and
 * hands the tic to the ticker of the current gamestate. A finished level passes through its
 * statistics to the next map, and both new games and level changes end in G_DoLoadLevel. The level
 * set-up and play code reach the respawn routines and script variables through hooks, so
 * G_InstallPlayHooks has to run before a level is set up.
 */
#include "game/g_game.h"
#include "game/psi_overlay.h"

#include <algorithm>
#include <cstring>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/d_main.h"
#include "game/d_net.h"
#include "actordef/d_strings.h"
#include "game/g_demo.h"
#include "game/g_save.h"
#include "game/hu_stuff.h"
#include "game/st_stuff.h"
#include "game/e_enhekt.h"
#include "game/zorv_briefing.h"
#include "game/zorv_finale.h"
#include "game/zorv_intermission.h"
#include "game/zorv_intro.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_mapthing.h"
#include "play/p_mobj.h"
#include "play/p_setup.h"
#include "play/p_user.h"
#include "play/p_actions.h"
#include "play/p_digest.h"
#include "play/p_tick.h"
#include "play/p_levelinfo.h"
#include "resources/w_wad.h"
#include "game/g_scripthooks.h"
#include "actordef/psi_globals.h"
#include "sound/s_sound.h"

bool gamekeydown[NUMKEYS] = {};
bool gamekeytapped[NUMKEYS] = {};
bool savedgamestarting = false;
bool mousebuttons[NUMMOUSEBUTTONS] = {};
bool joybuttons[NUMJOYBUTTONS] = {};
int32_t mousex = 0, mousey = 0, joyxmove = 0, joyymove = 0;
bool sendpause = false, sendsave = false, sendconsolesave = false;
// -1 means that no warp waits to be sent; otherwise this is the code G_RequestWarp builds and
// DecodeWarp takes apart.
int32_t sendwarp = -1;
int32_t savegameslot = 0;
std::string savedescription;

// Play-state digests computed on this machine, by player and command slot. G_Ticker compares a
// slot with the value the node sent before storing the new digest there, so what it compares is
// BACKUPTICS tic groups old.
int16_t consistancy[MAXPLAYERS][BACKUPTICS] = {};


// The message is stored with its length in byte 0 and the text from byte 1, without a terminator:
// "hello" becomes 5 and five characters. The length must fit one byte, so longer text is cut at
// 255.
void SetPlayerMessage(player_t& p, const std::string& text) {
  const size_t n = text.size() < 255 ? text.size() : 255;
  p.message[0] = char(uint8_t(n));
  std::memcpy(p.message + 1, text.data(), n);
}

namespace {

// Runs at the end of a level load, so that keys held and requests left unsent in the old level do
// not act in the new one.
void ClearInputState() {
  std::memset(gamekeydown, 0, sizeof(gamekeydown));
  std::memset(gamekeytapped, 0, sizeof(gamekeytapped));
  std::memset(mousebuttons, 0, sizeof(mousebuttons));
  std::memset(joybuttons, 0, sizeof(joybuttons));
  mousex = mousey = joyxmove = joyymove = 0;
  sendpause = sendsave = sendconsolesave = false;
  sendwarp = -1;
  sendsuicide = false;
  paused = false;
}

// New-game values kept by G_RequestNewGame until ga_newgame runs.
int32_t d_skill = sk_medium, d_episode = 1, d_map = 1;
// The new game is the warp of a network game: its players and settings stay.
bool d_netwarp = false;
// A screenshot asked for while another game action was pending: taken
// after it, so that it never takes that action's place.
bool screenshotqueued = false;

// The episode and map of a warp in a tic command, false when the code
// names no map of the episodes.
bool DecodeWarp(int32_t code, int32_t& episode, int32_t& map) {
  // Codes 0 to 26 are episodes 1 to 3 with nine maps each; 27 gives episode 4 and fails. Whether
  // the map exists is left to the caller.
  episode = code / 9 + 1;
  map = code % 9 + 1;
  return episode >= 1 && episode <= 3;
}

// Asks for a new game on a map that must exist.
void NewGameOnMap(int32_t episode, int32_t map) {
  // Asked here as well as in G_RequestNewGame, so that a refusal leaves the player's message and
  // the console as they are.
  if (D_RefusedInNetGame("start a new game")) return;
  const std::string name = P_GetMapName(episode, map);
  // A missing map has to stop here: once the request runs, G_DeferredNewGame resets the players
  // and settings before G_StartNewGame looks for the map.
  if (W_CheckNumForName(name, 0) < 0) {
    I_Warning(FormatText("G_CmdNewGame(): Can not load map %s: it is not in the loaded data.\r\n", name));
    return;
  }
  SetPlayerMessage(players[consoleplayer], STSTR_CLEV);
  G_RequestNewGame(gameskill, episode, map);
  C_ExecuteCmdArgs("closeconsole", "1", "");
}

}  // namespace

int32_t G_ParTime(int32_t episode, int32_t map) {
  // A level outside the table has a par of 0. The table counts in seconds; G_LevelCompleted
  // multiplies by TICRATE.
  if (episode < 1 || episode > NUMPAREPISODES || map < 1 || map > NUMPARMAPS) return 0;
  return pars[episode - 1][map - 1];
}

void G_ScreenShot() {
  if (gameaction == ga_nothing || gameaction == ga_screenshot)
    gameaction = ga_screenshot;
  else
    screenshotqueued = true;
}
bool G_ScreenShotRequested() { return gameaction == ga_screenshot || screenshotqueued; }

void G_Ticker() {
  // Comes before the action loop because outside a network game a respawn is a request to reload
  // the level, which the loop then carries out in the same tic.
  for (int i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i] && players[i].playerstate == PST_REBORN) G_RespawnPlayer(i);

  // A handler may leave a follow-up: ga_completed can set ga_worlddone, which loads the next level
  // in this same tic. A handler that left its own action standing would be run again without end.
  while (gameaction != ga_nothing) {
    switch (gameaction) {
      case ga_loadlevel: G_DoLoadLevel(); break;
      case ga_newgame: G_DeferredNewGame(); break;
      case ga_loadgame: G_DoLoadGame(); break;
      case ga_savegame: G_SaveGameToSlot(); break;
      case ga_playdemo: G_DoPlayDemo(); break;
      case ga_completed: G_LevelCompleted(); break;
      case ga_victory: ZORV_StartFinale(); break;
      case ga_worlddone: G_NextLevel(); break;
      case ga_screenshot:
        M_ScreenShot("", false);
        gameaction = ga_nothing;
        break;
      // An action without a handler is dropped, or the loop would not end.
      default: gameaction = ga_nothing; break;
    }
  }
  if (screenshotqueued) {
    screenshotqueued = false;
    M_ScreenShot("", false);
  }

  // Tics of one group share a command slot: with ticdup 2, tics 10 and 11 both belong to group 5.
  const int buf = (gametic / ticdup) % BACKUPTICS;
  // The play state as this tic begins, sent with the command built for the
  // tic BACKUPTICS tic groups on; the others compare it with their own.
  const bool checked = netgame && !netdemo && gametic % ticdup == 0;
  // Taken once, before the commands act, and cut to 16 bits to match the values it is compared
  // with.
  const int16_t digest = checked ? int16_t(P_PlayStateDigest()) : 0;
  for (int i = 0; i < MAXPLAYERS; i++) {
    if (!playeringame[i]) continue;
    ticcmd_t& cmd = players[i].cmd;
    // A copy, so that demo reading and recording change the player's command and leave the network
    // buffer intact for the check below. When a demo has just ended, G_ReadDemoTicCommand leaves
    // this copy in place.
    cmd = netcmds[i][buf];
    if (demoplayback) G_ReadDemoTicCommand(cmd);
    // Must come before the command is used: outside a network game, recording replaces it with
    // what the demo will give back. This call can also end the program.
    if (demorecording) G_WriteDemoTicCommand(cmd);
    // Players take turns, so the message does not repeat each tic: player 2 is looked at on tics
    // 64, 192, 320 and so on, every 128 tics.
    if (cmd.forwardmove > 50 && gametic % 32 == 0 && ((gametic >> 5) & 3) == i)
      SetPlayerMessage(players[consoleplayer], FormatText("%s is turbo!", player_names[i]));
    if (checked) {
      // The value as the node sent it: a recording clears it in the command.
      const int16_t sent = netcmds[i][buf].consistancy;
      // During the first BACKUPTICS groups the slots hold no earlier digest of this game to
      // compare with.
      if (gametic > BACKUPTICS * ticdup && sent != consistancy[i][buf]) {
        // Every machine names the same pair, the lower player first.
        const int32_t a = std::min(i, consoleplayer), b = std::max(i, consoleplayer);
        // The sent value belongs to player i, the stored one to this machine. With i = 2 on player
        // 0's machine, va is the own digest and vb the sent one.
        const int32_t va = a == i ? sent : consistancy[i][buf], vb = b == i ? sent : consistancy[i][buf];
        I_Error(
            "G_Ticker(): consistency failure at tic %d between player %d and player %d: the play state differs "
            "on their machines (%d against %d)",
            gametic - BACKUPTICS * ticdup, a + 1, b + 1, va, vb);
      }
      consistancy[i][buf] = digest;
    }
  }

  // Requests act in a second pass, once all the commands are in place. A gameaction set here waits
  // for the next G_Ticker, and a later player's request replaces an earlier one.
  for (int i = 0; i < MAXPLAYERS; i++) {
    if (!playeringame[i]) continue;
    const ticcmd_t& cmd = players[i].cmd;
    if (cmd.buttons2 & BT2_CONSOLESAVE) {
      savegameslot = 9;
      gameaction = ga_savegame;
    }
    if (cmd.buttons2 & BT2_SUICIDE) P_PlayerSuicide(&players[i]);
    // With BT_SPECIAL set, the remaining button bits are read as one request and its argument.
    if (cmd.buttons & BT_SPECIAL) {
      switch (cmd.buttons & BT_SPECIALMASK) {
        case BTS_PAUSE:
          // Each request flips the state for the whole game, so two players pausing in the same
          // tic cancel each other out.
          paused = !paused;
          if (paused)
            S_PauseMusic();
          else
            S_ResumeMusic();
          break;
        case BTS_SAVEGAME:
          if (savedescription.empty()) savedescription = "NET GAME";
          savegameslot = (cmd.buttons & BTS_SAVEMASK) >> BTS_SAVESHIFT;
          gameaction = ga_savegame;
          break;
        case BTS_WARP: {
          // Every machine checks the map in the same data, so all warp or
          // none does.
          int32_t episode = 0, map = 0;
          if (!DecodeWarp((cmd.buttons & BTS_WARPMASK) >> BTS_WARPSHIFT, episode, map) ||
              W_CheckNumForName(P_GetMapName(episode, map), 0) < 0)
            break;
          // Set directly, because G_RequestNewGame refuses in a network game and would clear
          // d_netwarp.
          d_skill = gameskill;
          d_episode = episode;
          d_map = map;
          d_netwarp = true;
          gameaction = ga_newgame;
          break;
        }
        default: break;
      }
    }
  }

  switch (gamestate) {
    case gs_level:
      P_Ticker();
      ST_Tick();
      AM_Ticker();
      HU_RunTic();
      break;
    case gs_briefing: ZORV_BriefingTicker(); break;
    case gs_intermission: ZORV_IntermissionTicker(); break;
    case gs_finale: ZORV_FinaleTicker(); break;
    case gs_demoscreen: D_TitlePageTicker(); break;
    case gs_intro: ZORV_IntroTicker(); break;
    default: break;
  }
}

// Sets up the map named by gameepisode and gamemap, which the caller must have set. It ends with
// the level ready or, when a player got no body, in the title loop.
void G_DoLoadLevel() {
  D_SetupLevelSky(gameepisode);
  // The level is set up below in either case. Behind a briefing it merely stands still, as
  // G_Ticker runs P_Ticker in gs_level alone.
  if (demoplayback || demorecording || netgame || demostarting || savedgamestarting) {
    gamestate = gs_level;
  } else if (showbriefingscreen) {
    gamestate = gs_briefing;
    ZORV_StartBriefing();
  } else {
    gamestate = gs_level;
  }
  // -1 stands for no state, so a level that follows a level still counts as a change of screen.
  if (wipegamestate == gamestate) wipegamestate = -1;

  for (int i = 0; i < MAXPLAYERS; i++) {
    // A player who was dead when the level changed must not carry that state into the new one.
    if (playeringame[i] && players[i].playerstate == PST_DEAD) players[i].playerstate = PST_REBORN;
    std::memset(players[i].frags, 0, sizeof(players[i].frags));
  }

  // The bodies go with the old level; the set-up spawns new ones.
  for (player_t& p : players) p.mo = nullptr;
  // The old level's variables, overlays and script events go before the set-up; cleared
  // afterwards, anything the set-up had put there would be lost too.
  PS_ClearMapVariables();
  if (overlaydrawer) overlaydrawer->Clear();
  if (gamescripthooks.clearevents) gamescripthooks.clearevents();
  P_SetupLevel(gameepisode, gamemap);

  for (int i = 0; i < MAXPLAYERS; i++) {
    // mo was cleared for all players above, so null here means that the set-up spawned no body for
    // this one.
    if (playeringame[i] && players[i].mo == nullptr) {
      I_Warning("G_DoLoadLevel(): Null player actor, is player start missing?\r\n");
      gamestate = gs_demoscreen;
      D_RestartTitleLoop();
      return;
    }
  }

  displayplayer = consoleplayer;
  // Taken after the set-up, so that the real tics reported for a timed demo leave out the loading.
  levelstarttime = I_GetTime();
  gameaction = ga_nothing;
  Z_CheckHeap();
  if (debugmode) Z_CheckMemory();
  ClearInputState();
}

// Merely asks: the level stays in memory until the next G_Ticker runs its action loop, so the
// current tic can finish on it.
void G_ExitLevel() {
  secretexit = false;
  gameaction = ga_completed;
}

void G_SecretExitLevel() {
  secretexit = true;
  gameaction = ga_completed;
}

// Takes away what does not outlast a level: powers, keys, view angles and screen tints. Health,
// weapons and ammunition stay, and so do the frags and counts that G_LevelCompleted reads next.
void G_PlayerLevelEnd(int32_t player) {
  player_t& p = players[player];
  std::memset(p.powers, 0, sizeof(p.powers));
  std::memset(p.cards, 0, sizeof(p.cards));
  if (p.mo) p.mo->flags &= ~MF_SHADOW;
  p.lookdir = 0;
  p.lookdir16 = 0;
  p.centerview = 0;
  p.lookdir2 = 0;
  p.centerview2 = 0;
  p.extralight = 0;
  p.fixedcolormap = 0;
  p.damagecount = 0;
  p.poisoned = 0;
  p.bonuscount = 0;
}

void G_LevelCompleted() {
  gameaction = ga_nothing;
  for (int i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i]) G_PlayerLevelEnd(i);
  if (automapstate != 0) AM_Close();

  // An episode ends where the data has no following map. The finale then starts from the same
  // action loop, and the statistics below are not filled in.
  if (W_CheckNumForName(P_GetMapName(gameepisode, gamemap + 1), 0) < 0) {
    gameaction = ga_victory;
    return;
  }

  wminfo = levelstats_t();
  wminfo.epsd = gameepisode - 1;
  wminfo.didsecret = players[consoleplayer].didsecret;
  // Maps count from 0 here: finishing map 3 gives last 2 and next 3, which G_NextLevel turns into
  // map 4. A secret exit leads to the same next map.
  wminfo.last = gamemap - 1;
  wminfo.next = gamemap;
  wminfo.maxkills = totalkills;
  wminfo.maxitems = totalitems;
  wminfo.maxsecret = totalsecret;
  wminfo.maxfrags = 0;
  wminfo.partime = G_ParTime(gameepisode, gamemap) * TICRATE;
  wminfo.pnum = consoleplayer;
  for (int i = 0; i < MAXPLAYERS; i++) {
    playerstats_t& s = wminfo.plyr[i];
    s.in = playeringame[i];
    s.skills = players[i].killcount;
    s.sitems = players[i].itemcount;
    s.ssecret = players[i].secretcount;
    s.stime = leveltime;
    std::memcpy(s.frags, players[i].frags, sizeof(s.frags));
  }
  viewactive = false;
  automapstate = 0;

  // Without a screen to wait for, the intermission is finished at once and the action loop loads
  // the next level in this tic.
  if (demoplayback || demorecording || netgame || !showintermissionscreen) {
    wipegamestate = -1;
    G_FinishIntermission();
  } else {
    gamestate = gs_intermission;
    ZORV_StartIntermission(wminfo);
  }
}

void G_FinishIntermission() {
  gameaction = ga_worlddone;
  // Set after wminfo has copied the old value, so this level's statistics do not yet count the
  // secret exit.
  if (secretexit) players[consoleplayer].didsecret = 1;
}

void G_NextLevel() {
  gamemap = wminfo.next + 1;
  G_DoLoadLevel();
  gameaction = ga_nothing;
  viewactive = true;
}

// --- respawning ---------------------------------------------------------------

namespace {

// The bodies left by respawned players, by object key, so that a body
// already gone (removed, or freed with its level) is simply not found.
constexpr int32_t BODYQUESIZE = 32;
uint32_t bodyque[BODYQUESIZE];
// Counts on without wrapping; the slot is the remainder. A count of 32 or more tells that the slot
// about to be filled was used before.
int32_t bodyqueslot = 0;
bool fewdmstartswarned = false;

// Spawns the player at a start given to it for the moment.
void SpawnPlayerAt(int32_t playernum, mapthing_t& start) {
  // The start's type names its player, counted from 1, so player 2 needs type 3. The old type is
  // put back for the start's owner.
  const int16_t own = start.type;
  start.type = int16_t(playernum + 1);
  P_SpawnPlayer(&start);
  start.type = own;
}

}  // namespace

void G_ResetSpawnQueues() {
  bodyqueslot = 0;
  for (uint32_t& key : bodyque) key = 0;
  fewdmstartswarned = false;
}

// More than a test: when a player with a body gets true, that body has been queued for removal and
// the fog spawned, so the caller must spawn the player there at once.
bool G_CheckSpot(int32_t playernum, const mapthing_t* mthing) {
  const fixed_t x = fixed_t(mthing->x) * FRACUNIT, y = fixed_t(mthing->y) * FRACUNIT;
  mobj_t* body = players[playernum].mo;
  // Without a body, as at a level start, there is nothing to try for room. Players are then placed
  // in rising order, so comparing with the lower numbers is enough.
  if (!body) {
    for (int32_t i = 0; i < playernum; i++)
      if (players[i].mo && players[i].mo->x == x && players[i].mo->y == y) return false;
    return true;
  }

  // Off for the position test alone, and set again before the result is looked at, so that a
  // refused spot does not leave it off.
  body->flags2_ex &= ~MF2_EX_PASSMOBJ;
  const sector_t* sec = P_PointInSector(x, y);
  fixed_t z = sec ? sec->floorheight : 0;
  // z places the fog, not the player. With this option bit on the body's spawnpoint, the fog
  // appears at the ceiling height of the sector named by midsec instead of on the floor.
  if (sec && sec->midsec >= 0 && sec->midsec < numsectors && (body->spawnpoint.options & 0x80))
    z = sectors[sec->midsec].ceilingheight;
  const bool free = P_CheckPosition(body, x, y);
  body->flags2_ex |= MF2_EX_PASSMOBJ;
  if (!free) return false;

  uint32_t& entry = bodyque[bodyqueslot % BODYQUESIZE];
  // The queue holds 32 bodies: the 33rd comes back to slot 0 and removes the first. The body being
  // queued is spared, since its key is read next.
  if (bodyqueslot >= BODYQUESIZE)
    if (mobj_t* old = P_FindMobjByKey(entry); old && old != body) P_RemoveMobj(old);
  entry = body->key;
  bodyqueslot++;

  // The angle is rounded down to an eighth of a turn, and a sine read a quarter turn further on is
  // the cosine. At 90 degrees the fog lands 20 units away along y and 0 along x.
  const uint32_t an = (ANG45 >> ANGLETOFINESHIFT) * uint32_t(mthing->angle / 45);
  mobj_t* fog = P_SpawnMobj(x + 20 * FineSineTable[(an + FINEANGLES / 4) & FINEMASK], y + 20 * FineSineTable[an & FINEMASK],
                            z, MT_TFOG);
  if (fog && players[consoleplayer].viewz != 1) P_StartGameSound(fog, 56);
  return true;
}

void G_DeathMatchSpawnPlayer(int32_t playernum) {
  const int32_t count = numdeathmatchstarts;
  if (count < 4) {
    // Warned once a level; the player comes back on its own start.
    if (!fewdmstartswarned)
      I_Warning("G_DeathMatchSpawnPlayer(): Only %d deathmatch spots, 4 required\r\n", count);
    fewdmstartswarned = true;
    SpawnPlayerAt(playernum, playerstarts[playernum]);
    return;
  }
  // The same start may be drawn more than once. After twenty failures the player takes its own
  // start, without a check for room. The draws come from the play's random numbers, so changing
  // their count changes the course of demos and network games.
  for (int32_t j = 0; j < 20; j++) {
    const int32_t i = P_Random() % count;
    if (G_CheckSpot(playernum, &deathmatchstarts[i])) {
      deathmatchstarts[i].type = int16_t(playernum + 1);
      P_SpawnPlayer(&deathmatchstarts[i]);
      return;
    }
  }
  SpawnPlayerAt(playernum, playerstarts[playernum]);
}

void G_RespawnPlayer(int32_t player) {
  if (!netgame) {
    gameaction = ga_loadlevel;
    return;
  }
  // The body keeps lying.
  if (players[player].mo) players[player].mo->player = nullptr;
  if (deathmatch) {
    G_DeathMatchSpawnPlayer(player);
    return;
  }
  if (G_CheckSpot(player, &playerstarts[player])) {
    P_SpawnPlayer(&playerstarts[player]);
    return;
  }
  // With the own start taken, another player's is borrowed. Its type must go back to i + 1, or the
  // next spawn there would name the wrong player. If none is free, the own start is used
  // unchecked.
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (G_CheckSpot(player, &playerstarts[i])) {
      playerstarts[i].type = int16_t(player + 1);
      P_SpawnPlayer(&playerstarts[i]);
      playerstarts[i].type = int16_t(i + 1);
      return;
    }
  SpawnPlayerAt(player, playerstarts[player]);
}

// Replaces the whole player record and puts back just the scores and perhaps the cheats. A field
// added to player_t is lost at rebirth unless it is saved here too.
void G_RebirthPlayer(int32_t playernum) {
  player_t& p = players[playernum];
  int32_t frags[MAXPLAYERS];
  for (int32_t i = 0; i < MAXPLAYERS; i++) frags[i] = p.frags[i];
  const int32_t killcount = p.killcount, itemcount = p.itemcount, secretcount = p.secretcount;
  // Cheats are dropped while a demo starts, so that its play does not depend on the game before
  // it.
  const uint32_t cheats = (keepcheatsinplayerreborn && !demostarting) ? p.cheats : 0;

  p = player_t();
  for (int32_t i = 0; i < MAXPLAYERS; i++) p.frags[i] = frags[i];
  p.killcount = killcount;
  p.itemcount = itemcount;
  p.secretcount = secretcount;
  p.cheats = cheats;

  // Both buttons count as already held, so a key still down at the respawn has to be released
  // before it acts.
  p.usedown = p.attackdown = 1;
  p.playerstate = PST_LIVE;
  p.health = mobjinfo[MT_PLAYER].spawnhealth;
  p.readyweapon = p.pendingweapon = wp_pistol;
  p.weaponowned[wp_fist] = 1;
  p.weaponowned[wp_pistol] = 1;
  p.lastweapon = wp_pistol;
  p.ammo[am_bullet] = miscsettings[ms_initialbullets];
  for (int32_t i = 0; i < NUMAMMO; i++) p.maxammo[i] = maxammo[i];
}

void G_DeathMatchSpawnPlayers() {
  if (!deathmatch) return;
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i]) {
      // Clearing the body sends G_CheckSpot down its level-start branch, without fog or queued
      // bodies.
      players[i].mo = nullptr;
      G_DeathMatchSpawnPlayer(i);
    }
}

void G_InstallPlayHooks() {
  levelsetuphooks.resetlevelstats = [] {
    // These values stand until G_LevelCompleted rebuilds wminfo.
    wminfo.maxfrags = 0;
    wminfo.partime = 180;
  };
  // Precache when the game asks for it, or when packs from the command line
  // may have replaced what the level uses.
  levelsetuphooks.precachewanted = [] { return precache || modifiedpaks; };
  levelsetuphooks.resetspawnqueues = G_ResetSpawnQueues;
  levelsetuphooks.deathmatchspawnplayers = G_DeathMatchSpawnPlayers;
  playhooks.rebirthplayer = G_RebirthPlayer;
  playhooks.gametic = [] { return int32_t(gametic); };
  // Map variables are cleared at every level load, world variables when a new game starts, so a
  // world variable lasts from level to level.
  playhooks.getvariablestring = [](bool world, std::string_view name) {
    return world ? GetWorldString(name) : GetMapString(name);
  };
  playhooks.getvariableinteger = [](bool world, std::string_view name) {
    return world ? GetWorldInteger(name) : GetMapInteger(name);
  };
  playhooks.getvariablefloat = [](bool world, std::string_view name) {
    return world ? GetWorldFloat(name) : GetMapFloat(name);
  };
  playhooks.setvariablestring = [](bool world, std::string_view name, std::string_view value) {
    world ? SetWorldString(name, value) : SetMapString(name, value);
  };
  playhooks.setvariableinteger = [](bool world, std::string_view name, int32_t value) {
    world ? SetWorldInteger(name, value) : SetMapInteger(name, value);
  };
  playhooks.setvariablefloat = [](bool world, std::string_view name, float value) {
    world ? SetWorldFloat(name, value) : SetMapFloat(name, value);
  };
  // Neither a demo nor the network commands carry such changes, so allowing them would put the
  // play out of step.
  playhooks.datacommandsallowed = [] { return !demoplayback && !demorecording && !netgame; };
}

// The numbers are stored as given; G_StartNewGame brings them into range when the action runs.
void G_RequestNewGame(int32_t skill, int32_t episode, int32_t map) {
  if (D_RefusedInNetGame("start a new game")) return;
  d_skill = skill;
  d_episode = episode;
  d_map = map;
  d_netwarp = false;
  gameaction = ga_newgame;
}

void G_RequestWarp(int32_t episode, int32_t map) {
  // In a network game the warp travels in a tic command, so that the machines carry it out
  // together: episode 2, map 4 becomes 12. A demo's playback does not take this path, even when it
  // has set netgame.
  if (netgame && !demoplayback) {
    sendwarp = (episode - 1) * 9 + map - 1;
    return;
  }
  G_RequestNewGame(gameskill, episode, map);
}

void G_DeferredNewGame() {
  if (d_netwarp) {
    // Every machine carries the same warp out at the same tic.
    d_netwarp = false;
    G_StartNewGame(d_skill, d_episode, d_map);
    // Needed even though G_DoLoadLevel clears it: for a missing map G_StartNewGame returns before
    // that, and the action loop would repeat the request.
    gameaction = ga_nothing;
    return;
  }
  // Back to one player with plain settings. This comes before G_StartNewGame, which reads the
  // monster switches and, through G_DoLoadLevel, the network flag and the players present.
  demoplayback = false;
  netgame = false;
  deathmatch = 0;
  playeringame[0] = true;
  for (int i = 1; i < MAXPLAYERS; i++) playeringame[i] = false;
  respawnparm = fastparm = nomonsters = false;
  consoleplayer = 0;
  G_StartNewGame(d_skill, d_episode, d_map);
  gameaction = ga_nothing;
}

// Serves requested games, network warps and demos alike. It resets demoplayback, usergame and
// basetic, so a caller that needs other values sets them afterwards, as G_DoPlayDemo does.
void G_StartNewGame(int32_t skill, int32_t episode, int32_t map) {
  if (paused) {
    paused = false;
    S_ResumeMusic();
  }
  // Held to 0..4: below 0 (a skill switch of "0") is as unusable as above 4.
  if (skill > sk_nightmare) skill = sk_nightmare;
  if (skill < sk_baby) skill = sk_baby;
  // Episode 9, map 9 is the test map of Cmd_TestMap and passes unchanged. Other numbers are held
  // in range: episode 1, map 9 becomes map 7, and episode 5, map 6 becomes episode 3, map 4.
  if (!(episode == 9 && map == 9)) {
    if (episode < 1) episode = 1;
    if (episode > 3) episode = 3;
    if (map < 1) map = 1;
    const int32_t maxmap = episode == 1 ? 7 : (episode == 2 ? 9 : 4);
    if (map > maxmap) map = maxmap;
  }
  // A map the loaded data lacks (a -warp to another edition's map) is no
  // reason to end the program: nothing changes, and outside a level the
  // title loop runs.
  const std::string mapname = P_GetMapName(episode, map);
  if (W_CheckNumForName(mapname, 0) < 0) {
    I_Warning(FormatText("G_StartNewGame(): Map %s is not in the loaded data.\r\n", mapname));
    if (gamestate != gs_level) D_RestartTitleLoop();
    return;
  }

  if (D_GetViewRenderer().newgame) D_GetViewRenderer().newgame();
  P_ClearLevelInfoNames();
  // Must precede the level set-up: demos and network games rely on the random numbers starting
  // from the same point.
  M_ClearRandom();
  PS_ClearWorldVariables();
  if (overlaydrawer) overlaydrawer->Clear();
  if (gamescripthooks.clearevents) gamescripthooks.clearevents();
  // Missile speeds that actions converted in an earlier game (a title demo,
  // another level) go back to their loaded values, so that every game, demo
  // and loaded game starts from the same type table.
  P_RestoreMissileSpeeds();

  respawnmonsters = skill == sk_nightmare || respawnparm;

  // Without a type table (a test without definitions) there are no speeds.
  const bool types = mobjinfo != nullptr;
  // Speeds are changed in the shared type table, and gameskill still holds the previous skill
  // here, so this must run before it is overwritten. Going from nightmare to medium brings
  // normalspeed back; a speed of 0 means the type has no such value and is left alone.
  if (types && (fastparm || (skill == sk_nightmare && gameskill != sk_nightmare))) {
    for (int32_t i = 0; i < nummobjtypes; i++)
      if (mobjinfo[i].fastspeed != 0) mobjinfo[i].speed = mobjinfo[i].fastspeed;
  } else if (types && skill != sk_nightmare && gameskill == sk_nightmare) {
    for (int32_t i = 0; i < nummobjtypes; i++)
      if (mobjinfo[i].normalspeed != 0) mobjinfo[i].speed = mobjinfo[i].normalspeed;
  }

  for (int i = 0; i < MAXPLAYERS; i++) players[i].playerstate = PST_REBORN;
  usergame = true;
  paused = false;
  demoplayback = false;
  automapstate = 0;
  viewactive = true;
  gameepisode = episode;
  gamemap = map;
  gameskill = skill;
  basetic = 0;
  // Comes last, as the load reads the episode, map and flags set above.
  G_DoLoadLevel();
}

void G_Quit() {
  // With the end screen the program runs on in gs_endscreen, a state for which G_Ticker has no
  // ticker; otherwise it ends here.
  if (displayendscreen) {
    gamestate = gs_endscreen;
    // Nothing the title loop asked for before the quit takes over again.
    advancedemo = false;
    if (gameaction == ga_playdemo) gameaction = ga_nothing;
    S_PauseMusic();
    PrintText("E_Init: Initializing ENHEKT screen.\r\n");
    E_Init();
  } else {
    I_Destroy(0);
  }
}

void Cmd_NewGame(const std::string& p1, const std::string& p2) {
  if (p1.empty()) {
    PrintText("Please specify the level to play\r\n");
    return;
  }
  int32_t episode = 0, map = 0;
  // One argument such as "e2m4" gives 2 and 4; otherwise the two arguments are read as numbers,
  // with 0 for text that is none. Characters that are not digits are not filtered here:
  // NewGameOnMap turns away a map the data lacks.
  if (p2.empty() && p1.size() == 4 && (p1[0] == 'E' || p1[0] == 'e') && (p1[2] == 'M' || p1[2] == 'm')) {
    episode = p1[1] - '0';
    map = p1[3] - '0';
  } else {
    episode = D_TextToNumber(p1, 0);
    map = D_TextToNumber(p2, 0);
  }
  NewGameOnMap(episode, map);
}

void Cmd_TestMap(const std::string&, const std::string&) { NewGameOnMap(9, 9); }

void G_RegisterCommands() {
  C_AddCmd("start, playgame, engage, visit", Cmd_NewGame);
  C_AddCmd("testmap,test", Cmd_TestMap);
}
