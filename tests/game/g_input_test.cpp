// Input events into tic commands: the event ring, the game responder and
// the tic builder.
#include <gtest/gtest.h>

#include <vector>

#include "Base/i_input.h"
#include "Base/m_defaults.h"
#include "game/d_main.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "game/am_map.h"
#include "game/g_input.h"
#include "game/st_stuff.h"
#include "play/d_player.h"

namespace {

// Feeds key and mouse events through the same handler the game uses, then builds tic commands and
// checks their fields. The state lives in globals, so SetUp puts the keys, buttons, requests,
// speeds and player back to a known start, and table tests call it again for each row. Building a
// command also uses up state such as taps, requests and mouse movement, so the number and order of
// builds matter. The last test leaves the builder aside and fills the event ring directly.
class TicBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    G_SetKeyDefaults(0);
    G_ResetTicBuilder();
    gamestate = gs_level;
    gameaction = ga_nothing;
    demoplayback = false;
    ticdup = 1;
    consoleplayer = 0;
    players[0].playerstate = PST_LIVE;
    // The player stands in the level, and no cheat is half typed: the keys
    // go through every responder of play before they reach the builder.
    players[0].mo = &body;
    for (cheatseq_t& c : cheats) c.remaining.clear();
    cheat_amap.remaining.clear();
    netgame = false;
    // Index 0 is the walking speed and index 1 the running one. They are set again here so that a
    // turbo scale from an earlier row or test does not carry over.
    forwardmove[0] = 25;
    forwardmove[1] = 50;
    sidemove[0] = 24;
    sidemove[1] = 40;
    autorunmode = 0;
    zaxisshift = true;
    allowplayerjumps = allowplayercrouch = true;
    for (bool& k : gamekeydown) k = false;
    for (bool& k : gamekeytapped) k = false;
    for (bool& b : mousebuttons) b = false;
    sendpause = sendsave = sendconsolesave = false;
    mousex = mousey = joyxmove = joyymove = 0;
  }
  void TearDown() override {
    G_ResetTicBuilder();
    // The pointer leads to the fixture's own body, which must not stay behind as the player's body
    // for later tests.
    players[0].mo = nullptr;
  }
  // Static, so the address stored in players[0].mo does not depend on the fixture object, which is
  // made anew for each test.
  static inline mobj_t body;

  static void Press(int32_t key) { G_HandleEvent(event_t{ev_keydown, key, 0, 0}); }
  static void Release(int32_t key) { G_HandleEvent(event_t{ev_keyup, key, 0, 0}); }
  static ticcmd_t Build() {
    ticcmd_t c;
    G_BuildTicCommand(c);
    return c;
  }
};

TEST_F(TicBuilder, TurningStartsSlowForSixHeldTics) {
  struct {
    int32_t dup;
    bool run;
    std::vector<int> turns;
  } cases[] = {
      {1, false, {320, 320, 320, 320, 320, 640, 640}},
      {1, true, {320, 320, 320, 320, 320, 1280}},
      // Held time grows by ticdup per command: the slow start lasts 3 commands.
      {2, false, {320, 320, 640, 640}},
  };
  for (const auto& c : cases) {
    SetUp();
    ticdup = c.dup;
    if (c.run) Press(key_speed);
    Press(key_left);
    // With ticdup 1 the sixth command is the first at full rate, 640 walking or 1280 running. With
    // ticdup 2 it is the third, as the held time has then reached 6.
    for (size_t i = 0; i < c.turns.size(); i++) EXPECT_EQ(Build().angleturn, c.turns[i]) << c.dup << " tic " << i;
    Release(key_left);
    // This command without a turn key ends the first turn, so the right turn below begins at the
    // slow rate again.
    EXPECT_EQ(Build().angleturn, 0);
    Press(key_right);
    EXPECT_EQ(Build().angleturn, -320) << "the held time restarts";
    Release(key_right);
    Release(key_speed);
  }
}

TEST_F(TicBuilder, MovesAreHeldToTheRunForwardSpeed) {
  struct {
    int32_t turbo;  // 0: none
    int forward, side;
  } cases[] = {{0, 50, 50}, {200, 100, 100}};
  for (const auto& c : cases) {
    SetUp();
    // Scaling comes after SetUp, which has just restored the plain speeds: 200 percent turns the
    // run speed of 50 into 100.
    if (c.turbo) G_SetTurboScale(c.turbo);
    EXPECT_EQ(G_MaxMove(), c.forward);
    Press(key_speed);
    Press(key_up);
    Press(key_strafe);
    Press(key_right);
    Press(key_straferight);
    ticcmd_t cmd = Build();
    // Run forward alone reaches the limit; two side moves add beyond it.
    EXPECT_EQ(cmd.forwardmove, c.forward);
    // Strafe with right gives 40 and the strafe-right key another 40. The sum of 80 is held to 50;
    // at turbo 200 it is 160, held to 100.
    EXPECT_EQ(cmd.sidemove, c.side);
    Release(key_up);
    Press(key_down);
    Release(key_right);
    Release(key_straferight);
    Press(key_left);
    Press(key_strafeleft);
    cmd = Build();
    EXPECT_EQ(cmd.forwardmove, -c.forward);
    EXPECT_EQ(cmd.sidemove, -c.side);
  }
}

TEST_F(TicBuilder, JumpAndCrouchKeysMarkTheFirstTic) {
  Press(key_jump);
  // Declarators are evaluated left to right, so a is the command of the press itself and b the
  // next one with the key still down.
  ticcmd_t a = Build(), b = Build();
  EXPECT_EQ(a.jump, 2);
  EXPECT_EQ(b.jump, 1);
  EXPECT_EQ(a.updown, 1);
  EXPECT_EQ(TicCmd_DecodeStep(a.lookupdown16step), 5);
  Release(key_jump);
  EXPECT_EQ(Build().jump, 0);

  Press(key_crouch);
  a = Build();
  b = Build();
  // The marks run opposite to those of jumping: a crouch starts with 1 and goes on with 2, a jump
  // starts with 2 and goes on with 1.
  EXPECT_EQ(a.crouch, 1);
  EXPECT_EQ(b.crouch, 2);
  EXPECT_EQ(a.updown, -1);
  EXPECT_EQ(TicCmd_DecodeStep(a.lookupdown16step), -5);
  // Jumping wins over crouching; both keys cancel the up/down value.
  Press(key_jump);
  // Crouch is still held from above, so the up/down value is 1 - 1 = 0, while the look step keeps
  // the jump's 5.
  a = Build();
  EXPECT_EQ(a.jump, 2);
  EXPECT_EQ(a.crouch, 0);
  EXPECT_EQ(a.updown, 0);
  EXPECT_EQ(TicCmd_DecodeStep(a.lookupdown16step), 5);

  allowplayerjumps = false;
  EXPECT_EQ(Build().jump, 0) << "jumps off";
}

TEST_F(TicBuilder, ADeadPlayerSendsNoLookJumpOrCrouch) {
  Press(key_lookup);
  Press(key_lookleft);
  Press(key_jump);
  Press(key_up);
  players[0].playerstate = PST_DEAD;
  ticcmd_t c = Build();
  EXPECT_EQ(c.lookupdown, 0);
  EXPECT_EQ(c.lookupdown16, 0);
  EXPECT_EQ(c.lookleftright, 0);
  EXPECT_EQ(c.jump, 0);
  EXPECT_EQ(c.updown, 0);
  EXPECT_EQ(c.forwardmove, 25) << "movement still goes";
  // The keys are still down, so the same input now gives look values: it was the player's state
  // that held them back.
  players[0].playerstate = PST_LIVE;
  c = Build();
  EXPECT_EQ(TicCmd_DecodeStep(c.lookupdown), 1);
  EXPECT_EQ(TicCmd_DecodeFineLook(c.lookupdown16), 256);
  EXPECT_EQ(TicCmd_DecodeStep(c.lookleftright), 1);
}

TEST_F(TicBuilder, RequestsReplaceTheButtonsAndSaveBeatsPause) {
  Press(key_fire);
  Press(KEY_PAUSE);
  EXPECT_TRUE(sendpause);
  EXPECT_EQ(Build().buttons, BT_SPECIAL | BTS_PAUSE);
  // Fire was held all along. The pause request took the whole button byte for one command, and the
  // attack shows again in the next.
  EXPECT_EQ(Build().buttons, BT_ATTACK) << "the request goes once";

  Press(KEY_PAUSE);
  sendsave = true;
  savegameslot = 5;
  sendconsolesave = true;
  const ticcmd_t c = Build();
  // Only one request fits in the button byte, so the save with its slot wins. The console save
  // travels in buttons2 and goes out in the same command.
  EXPECT_EQ(c.buttons, BT_SPECIAL | BTS_SAVEGAME | (5 << BTS_SAVESHIFT));
  EXPECT_EQ(c.buttons2, BT2_CONSOLESAVE);
  // The pause that lost is cleared as well: it is dropped, not sent later.
  EXPECT_FALSE(sendpause || sendsave || sendconsolesave);
}

TEST_F(TicBuilder, MouseMovementHalvesDecaysAndStopsWhenOff) {
  use_mouse = true;
  mouse_sensitivity = 5;
  mouse_sensitivityx = mouse_sensitivityy = 5;
  G_HandleEvent(event_t{ev_mouse, 1, 40, 0});
  EXPECT_TRUE(mousebuttons[0]);
  EXPECT_EQ(mousex, 40);
  ticcmd_t c = Build();
  // Eight angle units for each unit of movement: 40 * 8 = 320.
  EXPECT_EQ(c.angleturn, 320);
  EXPECT_TRUE(c.buttons & BT_ATTACK);
  EXPECT_EQ(mousex, 10) << "divided by 4 after each command";
  use_mouse = false;
  // With the mouse off, an event still has an effect: it lets go of the button and clears the 10
  // left over from the last command.
  G_HandleEvent(event_t{ev_mouse, 1, 40, 40});
  EXPECT_FALSE(mousebuttons[0]);
  EXPECT_EQ(mousex, 0);
  EXPECT_EQ(mousey, 0);
  // SetUp does not touch this setting, so it is put back by hand.
  use_mouse = true;
}

// A press released before the next command (a short tap while frames are
// slow, its release in the same poll) counts for that one command; a held
// key counts in every command.
TEST_F(TicBuilder, ATapInsideOneFrameCountsForOneCommand) {
  use_mouse = true;
  struct {
    const char* what;
    std::vector<event_t> events;
    bool (*seen)(const ticcmd_t&);
  } cases[] = {
      {"fire key", {{ev_keydown, key_fire, 0, 0}, {ev_keyup, key_fire, 0, 0}},
       [](const ticcmd_t& c) { return (c.buttons & BT_ATTACK) != 0; }},
      {"use key", {{ev_keydown, key_use, 0, 0}, {ev_keyup, key_use, 0, 0}},
       [](const ticcmd_t& c) { return (c.buttons & BT_USE) != 0; }},
      {"forward key", {{ev_keydown, key_up, 0, 0}, {ev_keyup, key_up, 0, 0}},
       [](const ticcmd_t& c) { return c.forwardmove > 0; }},
      // The poll's one mouse event holds the buttons' last state only: the
      // press itself comes as key 1 (the left button), 4 the middle one.
      {"left click", {{ev_keydown, 1, 0, 0}, {ev_keyup, 1, 0, 0}, {ev_mouse, 0, 0, 0}},
       [](const ticcmd_t& c) { return (c.buttons & BT_ATTACK) != 0; }},
      {"middle click", {{ev_keydown, 4, 0, 0}, {ev_keyup, 4, 0, 0}, {ev_mouse, 0, 0, 0}},
       [](const ticcmd_t& c) { return c.forwardmove > 0; }},
  };
  for (const auto& c : cases) {
    SetUp();
    Build();
    for (const event_t& ev : c.events) G_HandleEvent(ev);
    // The release has already been handled by now, so the held state alone would show nothing; the
    // first command must still see the press and the second must not.
    EXPECT_TRUE(c.seen(Build())) << c.what;
    EXPECT_FALSE(c.seen(Build())) << c.what << ": only once";
  }
  // Held across commands, the key counts in each; released, in none.
  SetUp();
  Press(key_fire);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(Build().buttons & BT_ATTACK) << i;
  Release(key_fire);
  EXPECT_FALSE(Build().buttons & BT_ATTACK);
}

TEST(EventRing, AFullRingDropsTheNewestAndCountsIt) {
  struct {
    int queued;
    int kept;
    int dropped;
  } cases[] = {{255, 255, 0}, {256, 255, 1}, {257, 255, 2}};
  for (const auto& c : cases) {
    // Equal head and tail mean an empty ring. A full one therefore keeps a slot free, which is why
    // 256 queued events leave 255.
    eventhead = eventtail = 0;
    eventsdropped = 0;
    // The running number in data1 shows afterwards which events were kept.
    for (int i = 0; i < c.queued; i++) D_QueueEvent(event_t{ev_keydown, i, 0, 0});
    EXPECT_EQ((eventhead - eventtail) & (MAXEVENTS - 1), c.kept) << c.queued;
    EXPECT_EQ(eventsdropped, c.dropped) << c.queued;
    // The oldest survive in order.
    EXPECT_EQ(events[eventtail].data1, 0);
    // The head is the next slot to write, so the newest kept event lies one before it; the mask
    // wraps the index when the head is 0.
    EXPECT_EQ(events[(eventhead - 1) & (MAXEVENTS - 1)].data1, 254);
  }
  eventhead = eventtail = 0;
  eventsdropped = 0;
}

}  // namespace
