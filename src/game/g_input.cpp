/*
 * Turns input events into the held state of keys, buttons and axes, and once per tic packs that
 * state into the command for the local player. G_HandleEvent offers an event to the screen or
 * overlay in charge first and stores what is left in the shared input arrays. G_BuildTicCommand
 * reads those arrays, adds the hold counters and double-click detectors kept here between tics,
 * and ends by sending pending requests such as pause, save or warp and clearing the taps. Since
 * counters and leftover mouse motion carry over, it must run exactly once for each command made.
 */
#include "game/g_input.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"

#include "Base/i_input.h"
#include "Base/m_defaults.h"
#include "game/am_map.h"
#include "game/d_net.h"
#include "game/g_demo.h"
#include "game/g_game.h"
#include "game/hu_stuff.h"
#include "game/m_menu.h"
#include "game/st_stuff.h"
#include "game/e_enhekt.h"
#include "game/zorv_briefing.h"
#include "game/zorv_intermission.h"
#include "play/d_player.h"
#include "play/p_inter.h"
#include "play/p_pspr.h"

// Index 0 is the walking speed and 1 the running speed. These two tables are not const because
// G_SetTurboScale rewrites them.
int32_t forwardmove[2] = {25, 50};
int32_t sidemove[2] = {24, 40};
// Indexed by speed too, with entry 2 as the slow turn used while a turn has only just begun.
const int32_t angleturn[3] = {640, 1280, 320};

namespace {

constexpr int32_t KEY_SPY = 216;
constexpr int32_t DOUBLECLICKTICS = 20;

// Tics for which turning, looking up or down, and looking sideways have been held, advanced by
// ticdup for each command.
int32_t turnheld = 0, lookheld = 0, lookheld2 = 0;
// The builder's jump and crouch states of the previous tic, by player.
uint8_t lastjump[MAXPLAYERS] = {}, lastcrouch[MAXPLAYERS] = {};

// A double-click detector: the last state, the clicks counted and the tics
// since the last change.
struct doubleclick_t {
  bool state = false;
  int32_t clicks = 0;
  int32_t time = 0;
};
doubleclick_t dclickforward, dclickstrafe;

// The range check lets a key code outside the table simply count as not pressed.
bool Key(int32_t k) { return k >= 0 && k < NUMKEYS && (gamekeydown[k] || gamekeytapped[k]); }
// Button b is also the key 1 << b (left 1, right 2, middle 4).
bool MouseButton(int32_t b) {
  return use_mouse && b >= 0 && b < NUMMOUSEBUTTONS && (mousebuttons[b] || gamekeytapped[1 << b]);
}
bool JoyButton(int32_t b) { return use_joystick && b >= 0 && b < NUMJOYBUTTONS && joybuttons[b]; }
// Ignores use_joystick, unlike JoyButton; the builder reads the speed button this way.
bool JoyButtonAlways(int32_t b) { return b >= 0 && b < NUMJOYBUTTONS && joybuttons[b]; }

// True when a second click completes a double click.
bool DoubleClick(doubleclick_t& d, bool pressed) {
  // A change counts only after more than one tic since the last one, which filters out contact
  // bounce. Two presses with no gap above DOUBLECLICKTICS between changes complete the double
  // click; a longer gap drops the clicks and starts over.
  if (pressed != d.state && d.time > 1) {
    d.state = pressed;
    d.time = 0;
    if (pressed && ++d.clicks == 2) {
      d.clicks = 0;
      return true;
    }
  } else {
    d.time += ticdup;
    if (d.time > DOUBLECLICKTICS) {
      d.clicks = 0;
      d.state = false;
    }
  }
  return false;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Scales the tables in place, so repeated calls compound: 200 twice gives four times the speed.
// Division truncates, so 25 at 150 percent becomes 37. The builder casts moves to int8_t, so the
// running speed must stay within 127, which 50 reaches at 255 percent.
void G_SetTurboScale(int32_t percent) {
  forwardmove[0] = forwardmove[0] * percent / 100;
  forwardmove[1] = forwardmove[1] * percent / 100;
  sidemove[0] = sidemove[0] * percent / 100;
  sidemove[1] = sidemove[1] * percent / 100;
}

int32_t G_MaxMove() { return forwardmove[1]; }

// Clears what the builder remembers between tics. Held keys, taps and leftover mouse motion are
// left alone.
void G_ResetTicBuilder() {
  turnheld = lookheld = lookheld2 = 0;
  dclickforward = dclickstrafe = doubleclick_t();
  for (int i = 0; i < MAXPLAYERS; i++) lastjump[i] = lastcrouch[i] = 0;
}

bool G_HandleEvent(const event_t& ev) {
  switch (gamestate) {
    case gs_endscreen: return E_Responder(ev);
    case gs_briefing: return ZORV_BriefingResponder(ev);
    case gs_intermission: return ZORV_IntermissionResponder(ev);
    default: break;
  }
  if (gamestate == gs_level && ev.type == ev_keydown && ev.data1 == KEY_SPY && (singledemo || !deathmatch)) {
    do {
      // Wraps over four player slots. Stopping at consoleplayer as well ends the search when
      // nobody else is in the game.
      displayplayer = (displayplayer + 1) & 3;
    } while (!playeringame[displayplayer] && displayplayer != consoleplayer);
    return true;
  }
  if (gameaction == ga_nothing && !singledemo && (demoplayback || gamestate == gs_demoscreen)) {
    // Mouse or joystick movement without a button does not open the menu.
    if (ev.type == ev_keydown || (ev.type == ev_mouse && ev.data1 != 0) || (ev.type == ev_joystick && ev.data1 != 0)) {
      M_StartControlPanel();
      return true;
    }
    return false;
  }
  if (gamestate == gs_level) {
    // The order decides who gets a key first: the chat line, then the status bar, then the
    // automap, and the movement keys last.
    if (HU_HandleEvent(ev)) return true;
    // Seen by the recording before the cheat matcher and the automap take
    // their letters, but not a letter typed into the chat line.
    if (ev.type == ev_keydown) G_NoteRecordingKeyDown(ev.data1);
    if (ST_HandleEvent(ev)) return true;
    if (AM_Responder(ev)) return true;
  }
  // Older motion fades with each event that gets this far, so the newest mouse movement weighs
  // most.
  mousex /= 2;
  mousey /= 2;
  switch (ev.type) {
    case ev_keydown:
      if (ev.data1 == KEY_PAUSE) {
        sendpause = true;
        return true;
      }
      if (ev.data1 >= 0 && ev.data1 < NUMKEYS) gamekeydown[ev.data1] = gamekeytapped[ev.data1] = true;
      return true;
    case ev_keyup:
      // The tapped flag stays set, so a press released before the next command still reaches it.
      if (ev.data1 >= 0 && ev.data1 < NUMKEYS) gamekeydown[ev.data1] = false;
      return false;
    case ev_mouse:
      if (use_mouse) {
        for (int i = 0; i < NUMMOUSEBUTTONS; i++) mousebuttons[i] = (ev.data1 >> i) & 1;
        // With both sensitivities at 5 the motion passes unchanged: 7 gives 10 * 7 / 10 = 7, then
        // 7 * 5 / 5 = 7. Each division truncates, so very small moves can vanish at low settings.
        mousex += ((mouse_sensitivity + 5) * ev.data2 / 10) * mouse_sensitivityx / 5;
        mousey += ((mouse_sensitivity + 5) * ev.data3 / 10) * mouse_sensitivityy / 5;
      } else {
        for (bool& b : mousebuttons) b = false;
        mousex = mousey = 0;
      }
      return true;
    case ev_joystick:
      if (use_joystick) {
        for (int i = 0; i < NUMJOYBUTTONS; i++) joybuttons[i] = (ev.data1 >> i) & 1;
        joyxmove = ev.data2;
        joyymove = ev.data3;
      } else {
        for (bool& b : joybuttons) b = false;
        joyxmove = joyymove = 0;
      }
      return true;
  }
  return false;
}

namespace {

// Test seam of the end-to-end tests, not a feature of the game: with
// ZORV_TEST_TICINPUT set to "<tics>:<forward>,<side>,<turn>,<buttons>;..."
// the commands built hold those moves and buttons, each entry for its
// number of commands, in order; after the last entry input counts again.
// Unset, nothing changes.
struct scriptedinput_t {
  int32_t tics = 0, forward = 0, side = 0, turn = 0, buttons = 0;
};

std::vector<scriptedinput_t>& ScriptedInput() {
  // The variable is read and parsed once, on the first call; later changes to the environment have
  // no effect.
  static std::vector<scriptedinput_t> list = [] {
    std::vector<scriptedinput_t> l;
    const char* seam = std::getenv("ZORV_TEST_TICINPUT");
    std::string rest = seam ? seam : "", entry;
    while (!rest.empty()) {
      const std::string all = rest;
      SplitTextAtChar(all, entry, rest, ';');
      std::string tics, values;
      SplitTextAtChar(entry, tics, values, ':');
      scriptedinput_t in;
      // For "35:50,0,640,0" the entry holds forward 50 and turn 640 for 35 commands. Entries whose
      // count is not positive are dropped below.
      in.tics = TextToIntDef(tics, 0);
      int32_t* fields[4] = {&in.forward, &in.side, &in.turn, &in.buttons};
      for (int32_t* f : fields) {
        std::string first;
        const std::string v = values;
        SplitTextAtChar(v, first, values, ',');
        *f = TextToIntDef(first, 0);
      }
      if (in.tics > 0) l.push_back(in);
    }
    return l;
  }();
  return list;
}

// Overwrites the moves, turn and buttons but leaves look, jump, crouch and chat as the real input
// set them. The position in the list is static and survives G_ResetTicBuilder.
void ApplyScriptedInput(ticcmd_t& cmd) {
  static size_t entry = 0;
  static int32_t used = 0;
  std::vector<scriptedinput_t>& list = ScriptedInput();
  if (entry >= list.size()) return;
  const scriptedinput_t& in = list[entry];
  cmd.forwardmove = int8_t(in.forward);
  cmd.sidemove = int8_t(in.side);
  cmd.angleturn = int16_t(in.turn);
  cmd.buttons = uint8_t(in.buttons);
  if (++used >= in.tics) {
    used = 0;
    entry++;
  }
}

}  // namespace

void G_BuildTicCommand(ticcmd_t& cmd) {
  // Starts from an empty command, so a field no branch below sets goes out with its default.
  cmd = ticcmd_t();
  cmd.consistancy = consistancy[consoleplayer][maketic % BACKUPTICS];

  const bool strafe = Key(key_strafe) || MouseButton(mouseb_strafe) || JoyButton(joyb_strafe);
  bool speed = Key(key_speed) || JoyButtonAlways(joyb_speed);
  // Mode 1 always inverts the speed key, so holding it walks; other nonzero modes invert it only
  // while Caps Lock is on.
  if (autorunmode == 1 || (autorunmode != 0 && I_IsCapsLockOn())) speed = !speed;
  const int s = speed ? 1 : 0;

  if (Key(key_right) || Key(key_left) || joyxmove != 0)
    turnheld += ticdup;
  else
    turnheld = 0;
  // Short taps turn by 320 for fine aiming; once held for SLOWTURNTICS the turn is 640, or 1280
  // when running.
  const int tspeed = turnheld < SLOWTURNTICS ? 2 : s;

  if (Key(key_lookup) || Key(key_lookdown))
    lookheld += ticdup;
  else
    lookheld = 0;
  const int32_t lookstep = lookheld < SLOWTURNTICS ? 1 : 2;
  if (Key(key_lookleft) || Key(key_lookright) || JoyButton(joyb_lookleft) || JoyButton(joyb_lookright))
    lookheld2 += ticdup;
  else
    lookheld2 = 0;
  const int32_t lookstep2 = lookheld2 < SLOWTURNTICS ? 1 : 2;

  int32_t forward = 0, side = 0, turn = 0;
  if (strafe) {
    if (Key(key_right)) side += sidemove[s];
    if (Key(key_left)) side -= sidemove[s];
    if (joyxmove > 0) side += sidemove[s];
    if (joyxmove < 0) side -= sidemove[s];
  } else {
    if (Key(key_right)) turn -= angleturn[tspeed];
    if (Key(key_left)) turn += angleturn[tspeed];
    if (joyxmove > 0) turn -= angleturn[tspeed];
    if (joyxmove < 0) turn += angleturn[tspeed];
  }
  if (Key(key_up)) forward += forwardmove[s];
  if (Key(key_down)) forward -= forwardmove[s];

  int32_t look = 0, look2 = 0, finelook = 0;
  if (zaxisshift) {
    if (Key(key_lookup)) look = lookstep;
    if (Key(key_lookdown)) look = -lookstep;
    // The value -8 is a request to centre the view, not a step; steps from the keys are 1 or 2.
    if (Key(key_lookcenter)) look = -8;
    finelook = look * 256;
  }
  if (Key(key_lookleft) || JoyButton(joyb_lookleft)) look2 = lookstep2;
  if (Key(key_lookright) || JoyButton(joyb_lookright)) look2 = -lookstep2;
  if (Key(key_lookforward)) look2 = -8;

  if (joyymove < 0) forward += forwardmove[s];
  if (joyymove > 0) forward -= forwardmove[s];
  if (Key(key_straferight)) side += sidemove[s];
  if (Key(key_strafeleft)) side -= sidemove[s];

  cmd.chatchar = uint8_t(HU_PopChatChar());

  if (Key(key_fire) || MouseButton(mouseb_fire) || JoyButton(joyb_fire)) cmd.buttons |= BT_ATTACK;
  if (Key(key_use) || JoyButton(joyb_use)) {
    cmd.buttons |= BT_USE;
    // Forgets a half-finished double click, so the use key and the forward button do not combine
    // into another use.
    dclickforward.clicks = 0;
  }

  const int32_t weaponkeys[10] = {key_weapon0, key_weapon1, key_weapon2, key_weapon3, key_weapon4,
                                  key_weapon5, key_weapon6, key_weapon7, key_weapon8, key_weapon9};
  for (int w = 0; w < NUMWEAPONS && w < 10; w++) {
    // Weapons without flag bit 0 cannot be chosen by key. When several keys are down the lowest
    // number wins.
    if ((weaponinfo[w].flags & 1) && Key(weaponkeys[w])) {
      cmd.buttons |= uint8_t(BT_CHANGE | (w << BT_WEAPONSHIFT));
      break;
    }
  }

  const bool forwardbutton = MouseButton(mouseb_forward);
  if (forwardbutton) forward += forwardmove[s];
  if (DoubleClick(dclickforward, forwardbutton)) cmd.buttons |= BT_USE;
  const bool strafebutton = MouseButton(mouseb_strafe) || JoyButton(joyb_strafe);
  if (DoubleClick(dclickstrafe, strafebutton)) cmd.buttons |= BT_USE;

  // A positive value acts like the left key: it raises the turn, or lowers the side move while
  // strafing.
  const int32_t mx = invertmouseturn ? -mousex : mousex;
  if (strafe)
    side -= 2 * mx;
  else
    turn += 8 * mx;
  if (use_mouse) {
    const int32_t my = invertmouselook ? -mousey : mousey;
    // The fine value keeps what the coarse one loses: a motion of 10 gives look 0 but finelook
    // 160. Both limits match, as 4 * 256 = 1024, and apply only in the direction of the motion, so
    // with a still mouse the centre request of -8 passes.
    look += my / 16;
    if (my < 0 && look < -4) look = -4;
    if (my > 0 && look > 4) look = 4;
    finelook += 16 * my;
    if (my < 0 && finelook < -1024) finelook = -1024;
    if (my > 0 && finelook > 1024) finelook = 1024;
  }
  // A quarter of the motion carries into the next command to smooth it: 100 leaves 25, then 6, 1
  // and 0.
  mousex /= 4;
  mousey /= 4;

  const int32_t maxmove = G_MaxMove();
  cmd.forwardmove = int8_t(Clamp(forward, -maxmove, maxmove));
  // Side moves share the forward limit: running sideways with two inputs at once adds up to 80 and
  // is cut to 50.
  cmd.sidemove = int8_t(Clamp(side, -maxmove, maxmove));
  cmd.angleturn = int16_t(turn);

  const player_t& me = players[consoleplayer];
  const bool jumpkey = Key(key_jump) || JoyButton(joyb_jump);
  const bool crouchkey = Key(key_crouch) || JoyButton(joyb_crouch);
  if (me.playerstate == PST_LIVE) {
    if (zaxisshift) {
      cmd.lookupdown = TicCmd_EncodeStep(look);
      cmd.lookupdown16 = TicCmd_EncodeFineLook(finelook);
    }
    cmd.lookleftright = TicCmd_EncodeStep(look2);
    uint8_t jump = 0;
    // Jump is 2 on the first tic of a press and 1 while held, so a new press can be told from a
    // held key.
    if (allowplayerjumps && jumpkey) jump = lastjump[consoleplayer] != 0 ? 1 : 2;
    lastjump[consoleplayer] = jump;
    cmd.jump = jump;
    uint8_t crouch = 0;
    // Crouch codes run the other way, 1 first and then 2, and a jump in the same tic suppresses
    // it.
    if (jump == 0 && allowplayercrouch && crouchkey) crouch = lastcrouch[consoleplayer] != 0 ? 2 : 1;
    lastcrouch[consoleplayer] = crouch;
    cmd.crouch = crouch;
    cmd.updown = int8_t((jumpkey ? 1 : 0) - (crouchkey ? 1 : 0));
  }

  // Comes after the real input so that it wins, and before the requests below so that they can
  // still replace its buttons.
  ApplyScriptedInput(cmd);

  if (sendpause) {
    sendpause = false;
    // Assigned rather than added: a special command reuses the button bits, so attack, use and
    // weapon bits must go.
    cmd.buttons = BT_SPECIAL | BTS_PAUSE;
  }

  // Only the sign matters: a jump gives 1 or 2, a crouch -1 or -2.
  const int32_t vertical = int32_t(cmd.jump) - int32_t(cmd.crouch);
  if (vertical > 0)
    cmd.lookupdown16step = TicCmd_EncodeStep(5);
  else if (vertical < 0)
    cmd.lookupdown16step = TicCmd_EncodeStep(-5);
  else if (cmd.jump != 0)
    cmd.lookupdown16step = TicCmd_EncodeStep(-8);

  if (sendsave) {
    sendsave = false;
    cmd.buttons = uint8_t(BT_SPECIAL | BTS_SAVEGAME | (savegameslot << BTS_SAVESHIFT));
  }
  if (sendconsolesave) {
    sendconsolesave = false;
    cmd.buttons2 = BT2_CONSOLESAVE;
  }
  if (sendsuicide) {
    sendsuicide = false;
    // Added with |= so that a console save set just above stays in the same command.
    cmd.buttons2 |= BT2_SUICIDE;
  }
  // A warp waits for a command that carries no pause or save.
  if (sendwarp >= 0 && !(cmd.buttons & BT_SPECIAL)) {
    cmd.buttons = uint8_t(BT_SPECIAL | BTS_WARP | (sendwarp << BTS_WARPSHIFT));
    // Cleared only when sent, so a warp held back by another special command stays pending for a
    // later one.
    sendwarp = -1;
  }
  // Every tap has now counted once.
  std::memset(gamekeytapped, 0, sizeof(gamekeytapped));
}
