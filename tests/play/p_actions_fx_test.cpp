/*
 * Runs state actions on spawned things and checks what they change: health, flags, pointers,
 * momentum, sounds and sector state. Most tests walk a table whose rows give a parameter string,
 * the starting values and the result wanted; the loops set up the things a row needs, run the
 * action and compare. The fixtures load the map first, then register the actions and make the
 * thing types, which tests adjust through mobjinfo. Where a warning, a cached parameter or a
 * repeated effect matters, a test builds one state with ActionState and enters it several times,
 * since that memory belongs to the state or the thing.
 */
#include <gtest/gtest.h>

#include <string>

#include "actions_fixture.h"
#include "actordef/deh_actions.h"
#include "actordef/info_common.h"
#include "actordef/p_aaptr.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_saveg.h"
#include "play/p_spec.h"
#include "resources/sounds.h"

namespace {

// One map unit in fixed point. Spawn takes x and y in whole units but its optional z in fixed
// point, and fields such as x, radius and momx hold multiples of U.
const fixed_t U = FRACUNIT;

// Gives the tests a single room and three types: type performs the actions, victim is shot at or
// bitten, and piece is thrown as debris. The types are made anew for each test, so a test may
// change their mobjinfo entries freely.
class EffectsTest : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    LoadMap(testsupport::ConvexRoom(1024));
    DEH_InitActions();
    type = NewType(MF_SOLID | MF_SHOOTABLE | MF_NOBLOOD);
    Info_SetMobjName(type, "TESTER");
    // This value shows up again when A_MeleeAttack falls back on the type's own damage, as it does
    // without parameters and with "0, 0".
    mobjinfo[type].meleedamage = 7;
    victim = NewType(MF_SOLID | MF_SHOOTABLE | MF_NOBLOOD);
    // Health is far above what the attacks in these tables deal, so the victim survives and the
    // health it loses equals the damage.
    mobjinfo[victim].spawnhealth = 100000;
    mobjinfo[victim].radius = 64 * U;
    piece = NewType(MF_NOBLOCKMAP | MF_NOGRAVITY);
    // Parameter strings refer to a type by its name, so a type that an action is to spawn needs
    // one before the action runs.
    Info_SetMobjName(piece, "PIECE");
  }
  void TearDown() override {
    P_RestoreMissileSpeeds();
    ActionFixture::TearDown();
  }
  // An actor at (300, 300) facing east with a target `dx` units ahead.
  mobj_t* Facing(int32_t dx, mobj_t** target) {
    // The caller removes both things. The distance is between centres, so with the victim's radius
    // of 64 its near face is dx - 64 units away: 16 units for a dx of 80, which is within melee
    // range, and 336 for 400, which is not.
    mobj_t* mo = Spawn(type, 300, 300);
    *target = Spawn(victim, 300 + dx, 300);
    mo->target = *target;
    return mo;
  }
  int32_t type = 0, victim = 0, piece = 0;
};

// --- extra actions --------------------------------------------------------------

TEST_F(EffectsTest, MeleeAttackDamageFormsAndTheirDraws) {
  struct case_t {
    const char* params;
    int32_t lo, hi;
    int32_t draws;  // of the second stream, beyond those without parameters
  };
  // The bounds are inclusive and may come in either order: "10, 4" still deals 4 to 10. "0, 0"
  // counts as no range at all and must not draw a number of its own.
  const case_t cases[] = {
      {nullptr, 7, 7, 0},
      {"5", 5, 5, 1},  // one number drawn even for a single value
      {"10, 4", 4, 10, 1},
      {"0, 0", 7, 7, 0},
      {"-2147483648, 2147483647", INT32_MIN, INT32_MAX, 1},  // the full range divides in 64 bits
  };
  // The row without parameters has to stay first, because its draw count becomes the base for the
  // others. If the bare attack takes n numbers from the second stream, "5" must take n + 1.
  int32_t base = -1;
  for (const case_t& c : cases) {
    mobj_t* target;
    mobj_t* mo = Facing(80, &target);
    // The full-range row can produce any 32-bit amount, even a negative one, so its target is made
    // invulnerable and only the number of draws is checked.
    if (c.hi >= 1000) target->flags_ex |= MF_EX_INVULNERABLE;
    const int32_t health = target->health;
    const int32_t before = prndindex2;
    Run(mo, A_MeleeAttack, c.params);
    const int32_t draws = prndindex2 - before;
    if (base < 0) base = draws;
    EXPECT_EQ(draws - base, c.draws) << (c.params ? c.params : "none");
    // Subtracting in 64 bits keeps the difference from overflowing, whatever the damage was.
    const int64_t dealt = int64_t(health) - target->health;
    if (c.hi < 1000) {
      EXPECT_GE(dealt, c.lo) << (c.params ? c.params : "none");
      EXPECT_LE(dealt, c.hi) << (c.params ? c.params : "none");
    }
    P_RemoveMobj(mo);
    P_RemoveMobj(target);
  }
}

TEST_F(EffectsTest, BulletsDealThreeToFifteenEachAndCustomBulletsReachTheirRange) {
  mobj_t* target;
  mobj_t* mo = Facing(100, &target);
  // Without parameters the number of bullets comes from the type's damage. It is set to 4, the
  // count that the second string gives, so both runs share the same bounds.
  mobjinfo[type].damage = 4;
  for (const char* params : {static_cast<const char*>(nullptr), "4"}) {
    const int32_t health = target->health;
    Run(mo, A_BulletAttack, params);
    const int32_t dealt = health - target->health;
    // A bullet deals 3 times 1 to 5, so four of them add up to a multiple of 3 between 12 and 60.
    // A total under 12 would mean that a bullet missed.
    EXPECT_EQ(dealt % 3, 0) << dealt;
    EXPECT_GE(dealt, 4 * 3);
    EXPECT_LE(dealt, 4 * 15);
  }
  P_RemoveMobj(mo);
  P_RemoveMobj(target);

  struct case_t {
    const char* params;
    int32_t dx;
    int32_t dealt;
  };
  // The second number is the bullet count and the third the damage of each, so 2 * 10 = 20 and 3 *
  // 10 = 30. With a range of 500 the target at 600 is out of reach, because its near face is 600 -
  // 64 = 536 units away; at 400 the face is at 336 and all three bullets land.
  const case_t cases[] = {
      {"0, 2, 10, 0", 600, 20},  // range 0: 2048 units
      {"0, 2, 10, 500", 600, 0},
      {"0, 3, 10, 500", 400, 30},
  };
  for (const case_t& c : cases) {
    mo = Facing(c.dx, &target);
    const int32_t health = target->health;
    Run(mo, A_CustomBulletAttack, c.params);
    EXPECT_EQ(health - target->health, c.dealt) << c.params;
    P_RemoveMobj(mo);
    P_RemoveMobj(target);
  }
}

TEST_F(EffectsTest, DebrisCountsAndUnknownTypesWarnOncePerState) {
  struct case_t {
    const char* params;
    size_t pieces;
  };
  // A count that is left out, zero or negative still makes one piece.
  const case_t cases[] = {{"PIECE", 1}, {"PIECE, 0", 1}, {"PIECE, -3", 1}, {"PIECE, 3", 3}};
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    Run(mo, A_SpawnDebris, c.params);
    const std::vector<mobj_t*> made = MobjsOfType(piece);
    EXPECT_EQ(made.size(), c.pieces) << c.params;
    for (mobj_t* d : made) {
      EXPECT_LE(std::abs(d->x - mo->x), 8 * U);
      EXPECT_LE(std::abs(d->y - mo->y), 8 * U);
      EXPECT_GE(d->momz, 5 * U);  // 5..12 units up
      P_RemoveMobj(d);
    }
    P_RemoveMobj(mo);
  }
  mobj_t* mo = Spawn(type, 300, 300);
  // The same state is entered twice, because the warning is remembered per state: the first entry
  // prints it and the second must stay silent.
  const int32_t s = ActionState(A_SpawnDebris, "NOSUCHTHING, 2");
  // Drops what was printed up to now, so that the text read after the loop holds only what the two
  // entries wrote.
  Output();
  for (int32_t i = 0; i < 2; i++) P_SetMobjStateWithActions(mo, s);
  const std::string out = Output();
  EXPECT_NE(out.find("A_SpawnDebris"), std::string::npos) << out;
  // The first and the last occurrence are at the same place only if the name was printed exactly
  // once.
  EXPECT_EQ(out.find("A_SpawnDebris"), out.rfind("A_SpawnDebris")) << out;
}

TEST_F(EffectsTest, PainFliersLaunchOrDieWhereTheyHaveNoRoom) {
  const int32_t flier = NewType(MF_SOLID | MF_SHOOTABLE | MF_FLOAT | MF_NOGRAVITY);
  Info_SetMobjName(flier, "FLIER");
  mobjinfo[flier].speed = 20 * U;
  // The death state lasts forever (-1 tics), so a flier killed on launch remains in the world and
  // can be counted.
  mobjinfo[flier].deathstate = Chain({-1});
  struct case_t {
    actionf_p2 action;
    const char* params;
    bool blocked;  // a solid thing stands where the flier appears
    size_t made;
    bool alive;
  };
  // A blocked flier is still created and then killed, hence one made but not alive. Without a
  // usable type name nothing is created; the alive column then has no effect, as there is no flier
  // to check.
  const case_t cases[] = {
      {A_SinglePainAttack, "FLIER", false, 1, true},
      {A_DualPainAttack, "FLIER", false, 2, true},
      {A_SinglePainAttack, nullptr, false, 0, false},
      {A_SinglePainAttack, "NOSUCHTHING", false, 0, false},
      {A_SinglePainAttack, "FLIER", true, 1, false},
  };
  // The blocker's place comes from the default radius of 16 that both types have: 1.5 * (16 + 16)
  // + 4 = 52, so the flier appears at 300 + 52 = 352. If either radius changes, the blocker has to
  // move too.
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    // Set on the attacker alone, so that finding the flag on a flier proves that it was handed
    // down.
    mo->flags2_ex |= MF2_EX_FRIEND;
    mobj_t* target = Spawn(victim, 600, 300);
    // 52 units ahead: one and a half radii of both and 4 units.
    mobj_t* blocker = c.blocked ? Spawn(type, 352, 300) : nullptr;
    mo->target = target;
    Run(mo, c.action, c.params);
    const std::vector<mobj_t*> made = MobjsOfType(flier);
    EXPECT_EQ(made.size(), c.made) << c.params;
    for (mobj_t* f : made) {
      EXPECT_EQ(f->health > 0, c.alive) << c.params;
      if (c.alive) {
        EXPECT_EQ(f->target, target);
        EXPECT_TRUE(f->flags2_ex & MF2_EX_FRIEND);
        EXPECT_TRUE(f->flags & MF_SKULLFLY);
      }
      P_RemoveMobj(f);
    }
    if (blocker) P_RemoveMobj(blocker);
    P_RemoveMobj(mo);
    P_RemoveMobj(target);
  }
}

TEST_F(EffectsTest, CountdownExplodesInTheTicItReachesZero) {
  const int32_t death = Chain({5});
  mobjinfo[type].deathstate = death;
  // The action counts down before it tests: from 1 it reaches 0 and the thing enters its death
  // state within the same call, while from 2 it only gets to 1 and lives on.
  for (int32_t reaction : {1, 2}) {
    mobj_t* mo = Spawn(type, 300, 300);
    mo->reactiontime = reaction;
    Run(mo, A_Countdown, nullptr);
    EXPECT_EQ(StateOf(mo) == death, reaction == 1) << reaction;
    P_RemoveMobj(mo);
  }
}

TEST_F(EffectsTest, PlayerMessagesJoinTheirPartsAndStopAt255Characters) {
  mobj_t* body = PlayerBody(200, 200);
  mobj_t* mo = Spawn(type, 300, 300);
  // The text goes to the player whose body is the thing's target, so the target must be set before
  // the action runs.
  mo->target = body;
  Run(mo, A_PlayerMessage, "\"The door\", opens");
  EXPECT_EQ(P_PlayerMessage(&players[0]), "The door opens");
  // The quotes are dropped and the parts joined by one space. Here 200 letters, the space and 54
  // more make 255, so the last 146 letters of the second part are cut off.
  const std::string longtext = "\"" + std::string(200, 'A') + "\", \"" + std::string(200, 'B') + "\"";
  Run(mo, A_PlayerMessage, longtext.c_str());
  EXPECT_EQ(P_PlayerMessage(&players[0]), std::string(200, 'A') + " " + std::string(54, 'B'));
}

// --- chosen-value attacks and line effects ---------------------------------------------

TEST_F(EffectsTest, BasicAttackBitesOrFiresAndPlaysItsCachedSound) {
  const int32_t ball = NewType(MF_MISSILE | MF_NOGRAVITY | MF_NOBLOCKMAP | MF_DROPOFF);
  Info_SetMobjName(ball, "BALL");
  // Given as a plain 10 and not as 10 * U, to show that the action copes with a speed in whole
  // units; the momentum check below would fail if the 10 were taken as fixed point.
  mobjinfo[ball].speed = 10;
  mobjinfo[ball].deathstate = Chain({100});  // an exploded ball stays counted
  mobjinfo[ball].damage = 0;
  struct case_t {
    const char* params;
    int32_t dx;
    bool bites;
    size_t missiles;
  };
  // The first number scales the bite, the second names its sound and the third the missile. A
  // thing with a bite uses it on the target at 80 and fires at the one at 400.
  const case_t cases[] = {
      {"0, SND, BALL, 32", 80, false, 1},  // no melee damage: always fires
      {"3, SND, BALL, 32", 80, true, 0},
      {"3, SND, BALL, 32", 400, false, 1},
      {"3, SND, 0, 32", 400, false, 0},  // no missile
      {"3, SND, NOSUCHTHING, 32", 400, false, 0},
  };
  for (const case_t& c : cases) {
    mobj_t* target;
    mobj_t* mo = Facing(c.dx, &target);
    const int32_t s = ActionState(A_BasicAttack, c.params);
    // Parameter 1 is the sound. Writing a number over the name puts the state in the form it has
    // after a lookup, so the bite must play sound 9 although no sound called SND is needed.
    states[s].params->SetInteger(1, 9);  // a resolved sound name
    hookcalls.clear();
    for (int32_t i = 0; i < 2; i++) {
      const int32_t health = target->health;
      P_SetMobjStateWithActions(mo, s);
      const int32_t dealt = health - target->health;
      if (c.bites) {
        // The bite deals its number times 1 to 8, so with 3 it is a multiple of 3 and at most 3 *
        // 8 = 24.
        EXPECT_TRUE(dealt > 0 && dealt % 3 == 0 && dealt <= 24) << dealt;
      }
    }
    // Recorded sound calls carry the key of the thing that made them and the sound number.
    // Comparing both leaves out sounds made by the victim or the ball.
    const std::string bite = "sound " + std::to_string(mo->key) + " 9";
    std::vector<std::string> expected;
    if (c.bites) expected = {bite, bite};
    std::vector<std::string> sounds;
    for (const std::string& call : CallsStartingWith("sound "))
      if (call == bite) sounds.push_back(call);
    EXPECT_EQ(sounds, expected) << c.params;
    std::vector<mobj_t*> missiles = MobjsOfType(ball);
    // The state was entered twice, so a row that fires leaves two balls.
    EXPECT_EQ(missiles.size(), 2 * c.missiles) << c.params;
    for (mobj_t* m : missiles) {
      // At 80 units the ball can hit the target at once and lose its momentum, so the speed is
      // checked only where it has room to fly.
      if (c.dx > 100) {
        EXPECT_GT(m->momx, 9 * U);  // whole units converted
      }
      P_RemoveMobj(m);
    }
    P_RemoveMobj(mo);
    P_RemoveMobj(target);
  }
}

TEST_F(EffectsTest, CustomMeleePlaysTheMissSoundOnlyWhenGiven) {
  struct case_t {
    const char* params;
    int32_t dx;
    const char* sound;  // the sfx expected, nil for none
  };
  // The numbers are damage, hit sound and miss sound. The last row misses without a third number
  // and must stay silent instead of falling back on the hit sound.
  const case_t cases[] = {
      {"5, 11, 12", 80, "11"},
      {"5, 11, 12", 400, "12"},
      {"5, 11", 400, nullptr},
  };
  for (const case_t& c : cases) {
    mobj_t* target;
    mobj_t* mo = Facing(c.dx, &target);
    const int32_t s = ActionState(A_CustomMeleeAttack, c.params);
    // Reads the sound parameters as integers and stores them back, so that the state holds them as
    // numbers, as it would after a lookup, and 11 and 12 are not searched for as sound names.
    for (int32_t i = 1; i < states[s].params->Count; i++) states[s].params->SetInteger(i, states[s].params->GetInteger(i));
    hookcalls.clear();
    P_SetMobjStateWithActions(mo, s);
    std::vector<std::string> expected;
    if (c.sound) expected.push_back("sound " + std::to_string(mo->key) + " " + c.sound);
    EXPECT_EQ(CallsStartingWith("sound " + std::to_string(mo->key)), expected) << c.params << " " << c.dx;
    P_RemoveMobj(mo);
    P_RemoveMobj(target);
  }
}

// Loads two rooms of which the second, sectors[1], serves as the door: its ceiling starts at
// height 0 and it carries tag 5. An effect that works on tag 5 shows itself by the mover it leaves
// in that sector's ceilingdata.
class LineEffectTest : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    testsupport::MapSector door;
    door.ceiling = 0;
    door.tag = 5;
    LoadMap(testsupport::TwoRooms({}, door));
    DEH_InitActions();
    type = NewType(MF_SOLID | MF_SHOOTABLE);
    Info_SetMobjName(type, "FIRER");
  }
  int32_t type = 0;
};

TEST_F(LineEffectTest, RepeatableSpecialsRunEachTimeAndOneShotsOnce) {
  struct case_t {
    int32_t special;
    bool once;
  };
  const case_t cases[] = {
      {61, false},   // repeatable
      {103, true},   // once
      {2, true},     // walk-over, once: crossed when the use does not set it off
      {86, false},   // walk-over, repeatable
  };
  sector_t* doorsector = &sectors[1];
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 64, 128);
    const int32_t s = ActionState(A_LineEffect, nullptr);
    // The action takes the line special from misc1 and the sector tag from misc2, so the tag must
    // match the one given to the door in SetUp.
    states[s].misc1 = c.special;
    states[s].misc2 = 5;
    P_SetMobjStateWithActions(mo, s);
    EXPECT_NE(doorsector->ceilingdata, nullptr) << c.special;
    // A one-shot special marks the thing with MF3_EX_LINEDONE, and this mark is what turns later
    // calls into nothing. It sits on the thing, so each row spawns a new one.
    EXPECT_EQ((mo->flags3_ex & MF3_EX_LINEDONE) != 0, c.once) << c.special;
    // The action lends the thing a player while the special runs. It must be taken back, or the
    // rest of the game would treat the thing as a player's body.
    EXPECT_EQ(mo->player, nullptr);
    // A door of the effect line saves no line of the level.
    EXPECT_EQ(P_LineIndex(&effectline), -1);
    EXPECT_EQ(lines[0].special, 0);  // the level's own first line is untouched
    // Once done, the state does nothing more.
    const auto stopdoor = [&] {
      // The mover has to go as well as the pointer to it. A sector with ceilingdata set counts as
      // busy and would refuse a second door, and a leftover thinker would go on moving the
      // ceiling.
      if (doorsector->ceilingdata) P_RemoveThinker(static_cast<thinker_t*>(doorsector->ceilingdata));
      doorsector->ceilingdata = nullptr;
      doorsector->ceilingheight = 0;
    };
    stopdoor();
    P_SetMobjStateWithActions(mo, s);
    EXPECT_EQ(doorsector->ceilingdata != nullptr, !c.once) << c.special;
    stopdoor();
    P_RemoveMobj(mo);
  }
}

// A key-card door that the thing's stand-in player cannot open refuses it
// with the sound made where the thing stands, not at the console player.
TEST_F(LineEffectTest, ALockedDoorRefusesWithTheSoundAtTheThing) {
  mobj_t* mo = Spawn(type, 64, 128);
  const int32_t s = ActionState(A_LineEffect, nullptr);
  states[s].misc1 = 99;
  states[s].misc2 = 5;
  hookcalls.clear();
  P_SetMobjStateWithActions(mo, s);
  EXPECT_EQ(sectors[1].ceilingdata, nullptr);
  // The whole list is compared, so a second sound or one without this thing's key would fail as
  // well.
  EXPECT_EQ(CallsStartingWith("sound"),
            std::vector<std::string>{"sound " + std::to_string(mo->key) + " " + std::to_string(sfx_oof)});
  EXPECT_EQ(mo->player, nullptr);
}

TEST_F(LineEffectTest, ALevelWithoutLinesWarnsOnceAndDoesNothing) {
  mobj_t* mo = Spawn(type, 64, 128);
  const int32_t saved = numlines;
  // Only the count is changed, the lines themselves stay. It is put back straight after the calls,
  // so the checks and the teardown see the real map again.
  numlines = 0;
  const int32_t s = ActionState(A_LineEffect, nullptr);
  states[s].misc1 = 61;
  states[s].misc2 = 5;
  Output();
  for (int32_t i = 0; i < 3; i++) P_SetMobjStateWithActions(mo, s);
  numlines = saved;
  const std::string out = Output();
  EXPECT_NE(out.find("A_LineEffect(): The level has no lines"), std::string::npos) << out;
  EXPECT_EQ(out.find("A_LineEffect()"), out.rfind("A_LineEffect()")) << out;
  EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

// --- appearance ---------------------------------------------------------------------

TEST_F(EffectsTest, TranslucencyStylesAndFades) {
  struct case_t {
    actionf_p2 action;
    const char* params;
    uint8_t style;
    fixed_t alpha;
    int32_t calls;
    uint8_t wantstyle;
    fixed_t wantalpha;
    bool shadow;
    bool removed;
  };
  // The default step of A_FadeOut is 6553: ten calls leave 65536 - 65530 = 6, and the eleventh
  // reaches 0 and removes the thing. A_FadeIn "0.25" goes from U / 2 to U * 3 / 4. An alpha that
  // lands exactly on U, as 13107 added to U - 13107 does, keeps the translucent style. Full
  // transparency is shown by MF_SHADOW with the normal style.
  const case_t cases[] = {
      {A_SetTranslucent, "0.5", mrs_add, U, 1, mrs_add, U / 2, false, false},
      {A_SetTranslucent, "0.5", mrs_normal, U, 1, mrs_translucent, U / 2, false, false},
      {A_SetTranslucent, "0", mrs_add, U, 1, mrs_normal, 0, true, false},
      {A_SetTranslucent, "1.0", mrs_translucent, U / 2, 1, mrs_normal, U, false, false},
      {A_SetTranslucent, "0.5, ADDITIVE", mrs_normal, U, 1, mrs_add, U / 2, false, false},
      {A_FadeOut, nullptr, mrs_normal, U, 10, mrs_translucent, 6, false, false},
      {A_FadeOut, nullptr, mrs_normal, U, 11, mrs_translucent, 0, false, true},
      {A_FadeIn, nullptr, mrs_normal, U, 1, mrs_normal, U, false, false},
      {A_FadeIn10, nullptr, mrs_normal, U, 1, mrs_normal, U, false, false},
      {A_FadeIn, "0.25", mrs_translucent, U / 2, 1, mrs_translucent, U * 3 / 4, false, false},
      {A_FadeIn20, nullptr, mrs_translucent, U - 13107, 1, mrs_translucent, U, false, false},  // not above 1.0
      {A_FadeTo, "0.5, 0.1", mrs_translucent, U, 5, mrs_translucent, U / 2, false, false},
      {A_FadeTo, "0.5, 0.1, 1", mrs_translucent, U, 5, mrs_translucent, U / 2, false, true},
      {A_FadeTo, "2.0, 0.5, 2", mrs_translucent, U, 1, mrs_translucent, U, false, false},  // clamped
      {A_SetRenderStyle, "SUBTRACT, 1.5", mrs_normal, U / 2, 1, mrs_subtract, U, false, false},
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    mo->renderstyle = c.style;
    mo->alpha = c.alpha;
    const int32_t s = ActionState(c.action, c.params);
    // A row that removes its thing does so in the last of its calls, so no state is ever set on a
    // removed thing.
    for (int32_t i = 0; i < c.calls; i++) P_SetMobjStateWithActions(mo, s);
    const std::string what = std::string(c.params ? c.params : "-") + " x" + std::to_string(c.calls);
    EXPECT_EQ(P_ThinkerIsRemoved(&mo->thinker), c.removed) << what;
    // A removed thing must not be removed a second time. The check above may still read it,
    // because its memory is only freed when the thinkers run.
    if (c.removed) continue;
    EXPECT_EQ(mo->renderstyle, c.wantstyle) << what;
    EXPECT_EQ(mo->alpha, c.wantalpha) << what;
    EXPECT_EQ((mo->flags & MF_SHADOW) != 0, c.shadow) << what;
    P_RemoveMobj(mo);
  }
}

TEST_F(EffectsTest, GlowColoursAndSpriteFlips) {
  mobj_t* mo = Spawn(type, 300, 300);
  struct glow_t {
    const char* params;
    uint32_t light;
  };
  // Case and surrounding spaces do not matter. The rows share one thing, so the unknown colour at
  // the end must also clear the yellow light left by the row before it.
  const glow_t glows[] = {{" red ", MF_EX_REDLIGHT}, {"Yellow", MF_EX_YELLOWLIGHT}, {"PURPLE", 0}};
  for (const glow_t& g : glows) {
    const int32_t s = ActionState(A_GlowLight, g.params);
    for (int32_t i = 0; i < 2; i++) {  // the second call reads the cached number
      P_SetMobjStateWithActions(mo, s);
      EXPECT_EQ(mo->flags_ex & (MF_EX_WHITELIGHT | MF_EX_REDLIGHT | MF_EX_GREENLIGHT | MF_EX_BLUELIGHT |
                                MF_EX_YELLOWLIGHT),
                g.light)
          << g.params;
    }
  }
  struct flip_t {
    actionf_p2 action;
    const char* params;
    bool before, after;
  };
  // Random limits are chosen so that the outcome is certain. A draw lies between 0 and 255, so it
  // is always below 256 and always above -1.
  const flip_t flips[] = {
      {A_ChangeSpriteFlip, nullptr, false, true},
      {A_ChangeSpriteFlip, "TRUE", true, false},
      {A_ChangeSpriteFlip, "0", true, true},  // P_Random2 < 0 never holds
      {A_ChangeSpriteFlip, "256", true, false},
      {A_RandomFlipSprite, "255", false, false},  // P_Random > 255 never holds
      {A_RandomFlipSprite, "-1", false, true},
      {A_RandomNoFlipSprite, "-1", true, false},
  };
  for (const flip_t& f : flips) {
    mo->flags3_ex = f.before ? MF3_EX_FLIPSPRITE : 0;
    Run(mo, f.action, f.params);
    EXPECT_EQ((mo->flags3_ex & MF3_EX_FLIPSPRITE) != 0, f.after) << (f.params ? f.params : "-");
  }
}

// --- flags and properties ---------------------------------------------------------------

TEST_F(EffectsTest, ChangeFlagFindsNamesWithAndWithoutPrefixInWordOrder) {
  struct case_t {
    const char* params;
    // A pointer to member selects the flag word in which the row expects its bit, so one loop can
    // check all of them.
    uint32_t mobj_t::*word;
    uint32_t bit;
    bool on;
  };
  const case_t cases[] = {
      {"NOGRAVITY, TRUE", &mobj_t::flags, MF_NOGRAVITY, true},
      {"MF_NOGRAVITY, FALSE", &mobj_t::flags, MF_NOGRAVITY, false},
      {"nogravity, true", &mobj_t::flags, MF_NOGRAVITY, true},
      {"FRIEND, TRUE", &mobj_t::flags2_ex, MF2_EX_FRIEND, true},
      {"MF2_EX_FRIEND, FALSE", &mobj_t::flags2_ex, MF2_EX_FRIEND, false},
      {"FLIPSPRITE, TRUE", &mobj_t::flags3_ex, MF3_EX_FLIPSPRITE, true},
  };
  mobj_t* mo = Spawn(type, 300, 300);
  for (const case_t& c : cases) {
    // Starts with the bit opposite to what is wanted, so an action that does nothing cannot pass.
    mo->*c.word = c.on ? 0 : c.bit;
    const uint32_t others[] = {mo->flags & ~c.bit, mo->flags_ex, mo->flags2_ex & ~c.bit, mo->flags3_ex & ~c.bit};
    Run(mo, A_ChangeFlag, c.params);
    EXPECT_EQ((mo->*c.word & c.bit) != 0, c.on) << c.params;
    EXPECT_EQ(mo->flags & ~c.bit, others[0]) << c.params;
    EXPECT_EQ(mo->flags_ex, others[1]) << c.params;
  }
  const uint32_t before[] = {mo->flags, mo->flags_ex, mo->flags2_ex, mo->flags3_ex, mo->flags4_ex};
  Run(mo, A_ChangeFlag, "NOSUCHFLAG, TRUE");
  const uint32_t after[] = {mo->flags, mo->flags_ex, mo->flags2_ex, mo->flags3_ex, mo->flags4_ex};
  EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
}

namespace {

// The iterator's callback receives only a thing, so the one being looked for is passed in this
// variable. InCell clears it on a match, which makes null after the walk mean that the thing was
// found.
mobj_t* foundthing = nullptr;
bool InCell(mobj_t* thing) {
  if (thing == foundthing) foundthing = nullptr;
  // Returning true keeps the iterator going through the rest of the cell.
  return true;
}

// Whether the thing is listed in its block-map cell and in its sector.
bool Linked(mobj_t* mo, bool blockmap) {
  if (blockmap) {
    foundthing = mo;
    P_BlockThingsIterator(P_BlockColumn(mo->x), P_BlockRow(mo->y), InCell);
    return foundthing == nullptr;
  }
  for (mobj_t* t = mo->subsector->sector->thinglist; t; t = t->snext)
    if (t == mo) return true;
  return false;
}

}  // namespace

TEST_F(EffectsTest, ChangingTheLinkFlagsMovesTheThingBetweenItsLists) {
  struct case_t {
    const char* off;
    const char* on;
    bool blockmap;
  };
  const case_t cases[] = {{"NOBLOCKMAP, TRUE", "NOBLOCKMAP, FALSE", true}, {"NOSECTOR, TRUE", "NOSECTOR, FALSE", false}};
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    ASSERT_TRUE(Linked(mo, c.blockmap));
    Run(mo, A_ChangeFlag, c.off);
    EXPECT_FALSE(Linked(mo, c.blockmap)) << c.off;
    Run(mo, A_ChangeFlag, c.off);  // no change: no second unlink
    Run(mo, A_ChangeFlag, c.on);
    EXPECT_TRUE(Linked(mo, c.blockmap)) << c.on;
    // Removal unlinks under the current flags: nothing freed stays listed.
    Run(mo, A_ChangeFlag, c.off);
    Run(mo, A_ChangeFlag, c.on);
    P_RemoveMobj(mo);
    P_RunThinkers();  // frees it
    // The new thing joins the same cell and the same sector list. Had the freed one stayed linked,
    // walking these lists would run into its memory.
    mobj_t* other = Spawn(type, 300, 300);
    EXPECT_TRUE(Linked(other, c.blockmap));
    P_RemoveMobj(other);
  }
}

TEST_F(EffectsTest, PropertySettersAndTheirChecks) {
  mobj_t* mo = Spawn(type, 300, 300);
  mobj_t* other = Spawn(type, 500, 500);
  struct case_t {
    actionf_p2 action;
    const char* params;
    void (*check)(const mobj_t* mo, const mobj_t* other);
  };
  // The rows run in order on the same two things and build on each other: A_SetSpecial expects the
  // 42 stored by the first row, and the last A_SetAngle row expects the 45 set just before it.
  // Argument names count from 1, so c_arg3 is args[2], while the plain number 5 does not reach
  // args[4].
  const case_t cases[] = {
      {A_SetArg, "c_arg3, 42", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->args[2], 42); }},
      {A_SetArg, "5, 42", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->args[4], 0); }},
      {A_SetTargetArg, "C_ARG1, 7", [](const mobj_t*, const mobj_t* o) { EXPECT_EQ(o->args[0], 7); }},
      {A_SetSpecial, "80, 1, 2", [](const mobj_t* m, const mobj_t*) {
         EXPECT_EQ(m->special, 80);
         EXPECT_EQ(m->args[0], 1);
         EXPECT_EQ(m->args[1], 2);
         EXPECT_EQ(m->args[2], 42);  // kept
       }},
      {A_SetSize, "-1, 1310720", [](const mobj_t* m, const mobj_t*) {
         // A size of -1 leaves that measure alone, and 1310720 is 20 * 65536, so 20 units. In the
         // later row 20000000 is more than 305 units; with TRUE the fit is tested, and the radius
         // stays at 20.
         EXPECT_EQ(m->radius, 16 * U);
         EXPECT_EQ(m->height, 20 * U);
       }},
      {A_SetSize, "1310720, -1, TRUE", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->radius, 20 * U); }},
      {A_SetSize, "20000000, -1, TRUE", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->radius, 20 * U); }},
      {A_SetAngle, "90, 1", [](const mobj_t* m, const mobj_t*) {
         EXPECT_EQ(m->angle, 90 * ANG1);
         EXPECT_TRUE(m->flags3_ex & MF3_EX_NORENDERINTERPOLATION);
       }},
      {A_SetAngle, "45, 3", [](const mobj_t* m, const mobj_t*) {
         EXPECT_EQ(m->angle, 45 * ANG1);
         EXPECT_TRUE(m->flags3_ex & MF3_EX_NORENDERINTERPOLATION);  // 3 leaves it
       }},
      {A_SetAngle, "10, 2, 2", [](const mobj_t* m, const mobj_t* o) {
         EXPECT_EQ(o->angle, 10 * ANG1);
         EXPECT_EQ(m->angle, 45 * ANG1);
       }},
      {A_SetFloatBobPhase, "63", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->bob, 63); }},
      {A_SetFloatBobPhase, "64", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->bob, 63); }},
      {A_SetWeaveIndexes, "65, -1", [](const mobj_t* m, const mobj_t*) {
         // The weave indexes wrap around at 64: 65 - 64 = 1 and -1 + 64 = 63. The bob phase above
         // does not wrap; there 64 is refused and 63 is kept.
         EXPECT_EQ(m->WeaveIndexXY, 1);
         EXPECT_EQ(m->WeaveIndexZ, 63);
       }},
      {A_SetGravity, "0.5", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->gravity, U / 2); }},
      {A_SetGravity, "0.25, 1", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->gravity, U / 2); }},  // count
      {A_SetMass, "250", [](const mobj_t* m, const mobj_t*) { EXPECT_EQ(m->mass, 250); }},
      {A_SetTargetMass, "300", [](const mobj_t*, const mobj_t* o) { EXPECT_EQ(o->mass, 300); }},
  };
  for (const case_t& c : cases) {
    mo->target = other;
    Run(mo, c.action, c.params);
    // The checks are plain functions that do not know their row, so the trace adds the parameters
    // to a failure message.
    SCOPED_TRACE(c.params);
    c.check(mo, other);
  }
  P_RemoveMobj(other);
  mo->target = nullptr;
  Run(mo, A_SetTargetArg, "C_ARG1, 7");  // no target: nothing
}

// --- health, removal, resurrection and pointers --------------------------------------------

TEST_F(EffectsTest, HealthSettersDamageAndHealing) {
  struct case_t {
    actionf_p2 action;
    const char* params;
    int32_t health;
    int32_t want;  // <= 0: dead
  };
  // A_DamageSelf subtracts its number, so -20 heals: 100 + 20 = 120, past the spawn health of 100.
  // A_HealThing stops at that health instead, so 30 + 500 ends at 100.
  const case_t cases[] = {
      {A_SetHealth, "50", 0, 0},   // the dead stay dead
      {A_SetHealth, "0", 30, 0},   // killed
      {A_SetHealth, "250", 30, 250},
      {A_ResetHealth, nullptr, 30, 100},
      {A_DamageSelf, "-20", 100, 120},  // no upper limit
      {A_DamageSelf, "0", 100, 100},
      {A_DamageSelf, "30", 100, 70},
      {A_HealThing, "50, 0", 30, 80},
      {A_HealThing, "500, 0", 30, 100},  // up to the spawn health
      {A_HealThing, "500, 60", 30, 100},  // a limit counts for players only
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    mo->health = c.health;
    Run(mo, c.action, c.params);
    if (c.want > 0)
      EXPECT_EQ(mo->health, c.want) << c.params;
    else
      EXPECT_LE(mo->health, 0) << c.params;
    P_RemoveMobj(mo);
  }
  // A player's health follows; max 1 stands for the soul-sphere health.
  mobj_t* body = PlayerBody(200, 200);
  // A player's health is kept both in the body and in the player. Both start at 50, so the checks
  // show that both were raised.
  body->health = players[0].health = 50;
  Run(body, A_HealThing, "500, 1");
  EXPECT_EQ(body->health, miscsettings[ms_soulspherehealth]);
  EXPECT_EQ(players[0].health, body->health);
}

TEST_F(EffectsTest, RemovalFlagsSpareThePlayersAndWhatTheyExclude) {
  const int32_t monster = Monster();
  const int32_t missile = NewType(MF_MISSILE | MF_NOGRAVITY | MF_NOBLOCKMAP);
  const int32_t item = NewType(0);
  struct case_t {
    const char* params;
    int32_t kind;  // 0 monster, 1 item, 2 missile, 3 player
    bool removed;
  };
  // Monsters are removed by default and spared by 1. Items and missiles go only when 2 or 4 asks
  // for them, and a player's body stays even with 4.
  const case_t cases[] = {
      {nullptr, 0, true}, {nullptr, 1, false}, {nullptr, 2, false}, {"1", 0, false},  // 1: no monsters
      {"2", 1, true},     {"2", 2, true},      {"2", 0, true},      {"4", 1, true},   // 2: misc, 4: everything
      {"4", 2, true},     {"4", 3, false},     {nullptr, 3, false},
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    const int32_t types[] = {monster, item, missile};
    // Kind 3 has no entry in types, so the player case must be decided before the array is read.
    mobj_t* target = c.kind == 3 ? PlayerBody(600, 600) : Spawn(types[c.kind], 600, 600);
    mo->target = target;
    Run(mo, A_RemoveTarget, c.params);
    EXPECT_EQ(P_ThinkerIsRemoved(&target->thinker), c.removed) << (c.params ? c.params : "-") << " " << c.kind;
    if (!P_ThinkerIsRemoved(&target->thinker)) P_RemoveMobj(target);
    P_RemoveMobj(mo);
    // The body of a player row has just been removed, so the pointer to it is cleared before the
    // next row.
    players[0].mo = nullptr;
  }
}

TEST_F(EffectsTest, ChildrenDieRiseWithFriendlinessAndNewChildrenEndNoWalk) {
  const int32_t minion = Monster();
  // Differs from the default of 100, so that a raised child with 40 shows its health came from its
  // own type.
  mobjinfo[minion].spawnhealth = 40;
  const int32_t raise = Chain({5});
  mobjinfo[minion].raisestate = raise;
  const int32_t corpse = Chain({-1});
  mobjinfo[minion].deathstate = corpse;
  mobj_t* boss = Spawn(Monster(), 500, 500);
  boss->flags2_ex |= MF2_EX_FRIEND;
  mobj_t* kids[3];
  for (int32_t i = 0; i < 3; i++) {
    kids[i] = Spawn(minion, 200 + 100 * i, 200);
    kids[i]->master = boss;
  }
  // Has no master, so the actions that look for the boss's children must pass it by.
  mobj_t* stranger = Spawn(minion, 200, 700);
  Run(boss, A_KillChildren, nullptr);
  for (mobj_t* k : kids) {
    EXPECT_LE(k->health, 0);
    EXPECT_TRUE(k->flags & MF_CORPSE);
  }
  EXPECT_GT(stranger->health, 0);
  // One corpse has no room: a thing stands on it.
  mobj_t* blocker = Spawn(type, 400, 200);
  Run(boss, A_RaiseChildren, nullptr);
  // The first two children lie at x 200 and 300, clear of the blocker, which stands at 200 + 100 *
  // 2 = 400 on the third.
  for (int32_t i = 0; i < 2; i++) {
    EXPECT_EQ(kids[i]->health, 40);
    EXPECT_EQ(StateOf(kids[i]), raise);
    EXPECT_TRUE(kids[i]->flags2_ex & MF2_EX_FRIEND);
    EXPECT_EQ(kids[i]->height, mobjinfo[minion].height);
  }
  EXPECT_LE(kids[2]->health, 0);
  EXPECT_NE(kids[2]->height, mobjinfo[minion].height);  // the corpse size came back
  P_RemoveMobj(blocker);
  // Without copying the friendliness the raised child keeps its type's; the
  // corpse that had no room rises too.
  P_DamageMobj(kids[0], nullptr, nullptr, 10000);
  // Started from a child and not from the boss: the siblings are found through the master that
  // they share.
  Run(kids[1], A_RaiseSiblings, "FALSE");
  EXPECT_EQ(kids[0]->health, 40);
  EXPECT_FALSE(kids[0]->flags2_ex & MF2_EX_FRIEND);
  EXPECT_EQ(kids[2]->health, 40);

  // A death that spawns a new child of the same master: the walk ends at the
  // object that was last when it began.
  states[corpse].action.acp1 = [](void* p, void*) {
    // Runs whenever a minion enters its death state and adds a living one behind it, 50 units to
    // the north, with the same master.
    mobj_t* dead = static_cast<mobj_t*>(p);
    mobj_t* mo = P_SpawnMobj(dead->x, dead->y + 50 * FRACUNIT, ONFLOORZ, dead->type);
    mo->master = dead->master;
  };
  // If the walk followed the list to its current end, it would kill each newborn, whose death
  // would add another, and it would never finish.
  Run(boss, A_KillChildren, nullptr);
  int32_t living = 0;
  for (mobj_t* mo : MobjsOfType(minion))
    if (mo->master == boss && mo->health > 0) living++;
  EXPECT_EQ(living, 3);  // born of the three deaths, and not killed by the walk
  // With 4 corpses and living children go alike, so the only minion left is the stranger, whose
  // master is null.
  Run(boss, A_RemoveChildren, "4");
  for (mobj_t* mo : MobjsOfType(minion)) EXPECT_NE(mo->master, boss);
}

TEST_F(EffectsTest, PointerRearrangingAndTransfer) {
  mobj_t* mo = Spawn(type, 300, 300);
  mobj_t* t = Spawn(type, 400, 300);
  mobj_t* m = Spawn(type, 500, 300);
  mobj_t* r = Spawn(type, 600, 300);
  struct case_t {
    const char* params;
    mobj_t* target;
    mobj_t* master;
    mobj_t* tracer;
  };
  // The three numbers say where the new target, master and tracer come from: 2 is the old target,
  // 4 the old master, 8 the old tracer, 1 clears the pointer and 0 keeps it. With "4, 8, 2" the
  // target becomes m, the master r and the tracer t.
  const case_t cases[] = {
      {"4, 8, 2", m, r, t},  // master, tracer, target: all from the old values
      {"1, 1, 1", nullptr, nullptr, nullptr},
      {"0, 0, 0", t, m, r},
  };
  for (const case_t& c : cases) {
    mo->target = t;
    mo->master = m;
    mo->tracer = r;
    Run(mo, A_RearrangePointers, c.params);
    EXPECT_EQ(mo->target, c.target) << c.params;
    EXPECT_EQ(mo->master, c.master) << c.params;
    EXPECT_EQ(mo->tracer, c.tracer) << c.params;
  }
  // A master cycle is broken unless the flags allow it.
  for (const char* params : {"0, 8, 0", "0, 8, 0, 2"}) {
    // Making the tracer r the master of mo would close a ring, since r already has mo as its
    // master. The pointers are set again for each string, because breaking the ring may have
    // changed them.
    mo->master = nullptr;
    mo->tracer = r;
    r->master = mo;
    Run(mo, A_RearrangePointers, params);
    const bool cycle = mo->master == r && r->master == mo;
    EXPECT_EQ(cycle, std::string(params) == "0, 8, 0, 2") << params;
  }
  r->master = mo->master = nullptr;
  // The target's target becomes the tracer's target; never the tracer itself.
  mo->target = t;
  mo->tracer = r;
  t->target = m;
  Run(mo, A_TransferPointer, "2, 8, 2");
  EXPECT_EQ(r->target, m);
  // Now the pointer to pass on is r itself. Storing it would make r its own target, so r ends up
  // with null.
  t->target = r;
  Run(mo, A_TransferPointer, "2, 8, 2");
  EXPECT_EQ(r->target, nullptr);
}

// --- movement, weaving, quakes and alerts ----------------------------------------------

TEST_F(EffectsTest, WeaveSwingsAcrossTheLineWithoutDrift) {
  const int32_t ball = NewType(MF_NOGRAVITY | MF_NOBLOCKMAP | MF_DROPOFF);
  mobj_t* mo = Spawn(ball, 500, 500, 32 * U);
  // Facing along x puts the sideways swing wholly on y, so x should hardly move.
  mo->angle = 0;
  const int32_t s = ActionState(A_Weave, nullptr);
  fixed_t miny = INT32_MAX, maxy = INT32_MIN, minz = INT32_MAX, maxz = INT32_MIN;
  // The weave indexes have 64 positions, so 64 equal whole steps bring them back to where they
  // started, and the thing with them.
  for (int32_t i = 0; i < 64; i++) {
    P_SetMobjStateWithActions(mo, s);
    miny = std::min(miny, mo->y);
    maxy = std::max(maxy, mo->y);
    minz = std::min(minz, mo->z);
    maxz = std::max(maxz, mo->z);
    EXPECT_NEAR(mo->x, 500 * U, 1024);  // the table's cosine of a right angle is not quite 0
  }
  // The sideways swing goes 16 units to either side, 32 in all, while the vertical one covers 16
  // units from its lowest to its highest point.
  EXPECT_NEAR(double(maxy - 500 * U) / U, 16, 0.1);
  EXPECT_NEAR(double(500 * U - miny) / U, 16, 0.1);
  EXPECT_NEAR(double(maxz - minz) / U, 16, 0.1);
  EXPECT_EQ(mo->x, 500 * U);  // two full swings end where they began
  EXPECT_EQ(mo->y, 500 * U);
  EXPECT_EQ(mo->z, 32 * U);
}

TEST_F(EffectsTest, VelocityChangesRecoilAndTurns) {
  struct case_t {
    actionf_p2 action;
    const char* params;
    angle_t angle;
    fixed_t momx, momy, momz;  // before
    fixed_t wantx, wanty, wantz;
  };
  // CVF_RELATIVE turns the vector by the thing's angle, so 10 ahead at ANG90 becomes 10 along y;
  // CVF_REPLACE drops the old momentum. Without flags the values are added: (1, 2, 3) on top of
  // (1, 1, 1) gives (2, 3, 4). A_Recoil pushes against the facing, hence -4 at angle 0, and the
  // second number of A_ThrustXY is added to the angle.
  const case_t cases[] = {
      {A_ChangeVelocity, "10, 0, 0, CVF_RELATIVE|CVF_REPLACE", ANG90, 3 * U, 3 * U, 5 * U, 0, 10 * U, 0},
      {A_ChangeVelocity, "10, 0, 0, CVF_REPLACE", ANG90, 3 * U, 3 * U, 5 * U, 10 * U, 0, 0},
      {A_ChangeVelocity, "1, 2, 3", ANG90, U, U, U, 2 * U, 3 * U, 4 * U},
      {A_ChangeVelocity, "1, 0, 0, CVF_RELATIVE", ANG180, 0, 0, 0, -U, 0, 0},
      {A_Recoil, "4", 0, 0, 0, 0, -4 * U, 0, 0},
      {A_ThrustXY, "2, 90", 0, 0, 0, 0, 0, 2 * U, 0},
      {A_ThrustZ, "3", 0, 0, 0, U, 0, 0, 4 * U},
      {A_ScaleVelocity, "0.5", 0, 4 * U, 2 * U, -2 * U, 2 * U, U, -U},
      {A_Stop, nullptr, 0, 4 * U, 2 * U, -2 * U, 0, 0, 0},
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300, 64 * U);
    // In the air and without gravity, so that the action alone decides momz.
    mo->flags |= MF_NOGRAVITY;
    mo->angle = c.angle;
    mo->momx = c.momx;
    mo->momy = c.momy;
    mo->momz = c.momz;
    Run(mo, c.action, c.params);
    // The table's cosine of a right angle is 25 / 65536, not 0.
    EXPECT_NEAR(mo->momx, c.wantx, 256) << (c.params ? c.params : "-");
    EXPECT_NEAR(mo->momy, c.wanty, 256) << (c.params ? c.params : "-");
    EXPECT_NEAR(mo->momz, c.wantz, 256) << (c.params ? c.params : "-");
    P_RemoveMobj(mo);
  }
  mobj_t* mo = Spawn(type, 300, 300);
  mo->angle = 0;
  Run(mo, A_Turn, "22.5");
  EXPECT_EQ(mo->angle, P_FloatToAngle(22.5 * ANG1));
  const int32_t s = ActionState(A_Turn, nullptr);
  // Without parameters A_Turn takes whole degrees from misc1. The turn is added to the present
  // angle: 22.5 - 10 = 12.5 degrees.
  states[s].misc1 = -10;
  P_SetMobjStateWithActions(mo, s);
  EXPECT_EQ(mo->angle, P_FloatToAngle(22.5 * ANG1) - 10 * ANG1);
}

TEST_F(EffectsTest, QuakesOnlyLengthenAndStrengthenWithinTheirDistance) {
  PlayerBody(300, 300, 0);
  PlayerBody(800, 300, 1);
  mobj_t* mo = Spawn(type, 100, 300);
  // Stored in fixed point, while the parameter counts plain tics. The 20 asked for next is below
  // these 50 and must not replace them.
  players[0].quaketics = 50 * U;
  players[0].quakeintensity = 0;
  // The third number limits the distance. The first player is 300 - 100 = 200 units away and feels
  // the quake, as 200 is below 256.
  Run(mo, A_Quake, "20, 2.0, 256");
  EXPECT_EQ(players[0].quaketics, 50 * U);  // not shortened
  EXPECT_GT(players[0].quakeintensity, U);
  EXPECT_LE(players[0].quakeintensity, 2 * U);
  EXPECT_EQ(players[1].quaketics, 0);  // 700 units away
  EXPECT_EQ(players[1].quakeintensity, 0);
  const fixed_t strength = players[0].quakeintensity;
  // Without a distance given, the quake reaches both players. For the first one the duration rises
  // from 50 to 80 while the weaker intensity is ignored: the two are compared separately.
  Run(mo, A_Quake, "80, 0.5");
  EXPECT_EQ(players[0].quaketics, 80 * U);
  EXPECT_EQ(players[0].quakeintensity, strength);  // not weakened
  EXPECT_EQ(players[1].quaketics, 80 * U);
  Run(mo, A_Quake, "10, 1.0, 0");  // a limit of 0 reaches only a player on the spot
  EXPECT_EQ(players[1].quaketics, 80 * U);
  // This action overwrites instead of keeping the larger value, so 80 tics drop to 5. Without a
  // second number the intensity is 1.0.
  Run(mo, A_GlobalEarthQuake, "5");
  EXPECT_EQ(players[0].quaketics, 5 * U);  // replaced
  EXPECT_EQ(players[1].quakeintensity, U);
  // The array is global and would otherwise carry the second player into later tests.
  playeringame[1] = false;
}

// Uses the two rooms in their default form. An alert shows how far it got by the soundtarget it
// leaves in each sector.
class AlertTest : public ActionFixture {
 protected:
  void SetUp() override {
    ActionFixture::SetUp();
    LoadMap(testsupport::TwoRooms());
    DEH_InitActions();
    type = NewType(MF_SOLID | MF_SHOOTABLE);
  }
  int32_t type = 0;
};

TEST_F(AlertTest, AlertsReachTheSectorsWithinTheirDistance) {
  struct case_t {
    const char* params;
    bool left, right;
  };
  // The player stands at the middle of the left room's sound origin.
  const case_t cases[] = {
      {"0, 0, 0", true, false},
      {"1, 0, 0", true, false},
      {"300, 0, 0", true, true},
      {"300, 1, 0", true, false},  // the actor emits: 352 units from the right room's middle
  };
  for (const case_t& c : cases) {
    // A sector keeps its soundtarget until something replaces it, so the previous row's result
    // must be wiped before the next alert.
    for (int32_t i = 0; i < numsectors; i++) sectors[i].soundtarget = nullptr;
    mobj_t* body = PlayerBody(sectors[0].soundorg.x >> FRACBITS, sectors[0].soundorg.y >> FRACBITS);
    mobj_t* mo = Spawn(type, 64, 64);
    mo->target = body;
    Run(mo, A_AlertMonsters, c.params);
    // With flag 1 the actor itself becomes the sound target instead of the player. The row is
    // recognised by its exact text, so a change to the string in the table has to be made here
    // too.
    mobj_t* emitter = std::string(c.params) == "300, 1, 0" ? mo : body;
    EXPECT_EQ(sectors[0].soundtarget == emitter, c.left) << c.params;
    EXPECT_EQ(sectors[1].soundtarget == emitter, c.right) << c.params;
    P_RemoveMobj(mo);
    P_RemoveMobj(body);
    players[0].mo = nullptr;
  }
  // A target that is no player alerts nothing unless the flags allow it.
  mobj_t* mo = Spawn(type, 64, 64);
  mobj_t* other = Spawn(type, 100, 64);
  mo->target = other;
  for (int32_t i = 0; i < numsectors; i++) sectors[i].soundtarget = nullptr;
  Run(mo, A_AlertMonsters, "300, 0, 0");
  EXPECT_EQ(sectors[0].soundtarget, nullptr);
  // Flag 2 lifts the rule that the target must be a player. Flag 1 is not set, so the target is
  // still the emitter and ends up as the soundtarget.
  Run(mo, A_AlertMonsters, "300, 2, 0");
  EXPECT_EQ(sectors[0].soundtarget, other);
}

}  // namespace
