/*
 * Checks what damage, death, pick-ups, ammunition, obituaries, the suicide command and crushing
 * sectors do to map objects and players. The fixture builds one room and a monster type; a test
 * then adjusts shared tables and globals such as mobjinfo, players, gameskill or netgame, spawns
 * objects and calls the play routines directly. Results are read back from the objects, from the
 * player records and from the captured console text. Because this state is global, the
 * table-driven tests remove their objects or reset the players between cases, and a setting has to
 * be in place before the call that reads it.
 */
#include <gtest/gtest.h>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "actordef/info_common.h"
#include "actordef/d_strings.h"
#include "play/p_inter.h"
#include "play/p_pspr.h"
#include "play_fixture.h"
#include "resources/w_wad.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// Gives the tests a room and a shootable monster type whose death counts as a kill. Tests change
// mobjinfo[monster] freely, so a change affects each monster spawned or damaged later in the same
// test.
class InterTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    OneRoom();
    monster = NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL);
    // The push from damage is divided by the mass, so a fixed 100 keeps the expected momentum easy
    // to work out.
    mobjinfo[monster].mass = 100;
  }
  void TearDown() override {
    // This is a global switch that some tests turn on. Left on, it would let later tests receive
    // obituary messages they do not expect.
    show_obituaries = false;
    PlayTest::TearDown();
  }
  // An item type drawn with the sprite of that name.
  int32_t ItemType(const char* sprite, uint32_t flags = MF_SPECIAL) {
    const int32_t t = NewType(flags);
    // Pick-ups are recognised by the sprite of the item's state and not by its type number, so a
    // fresh type becomes a medkit or a gun just by changing its spawn state.
    states[mobjinfo[t].spawnstate].sprite = Info_GetSpriteNumForName(sprite);
    return t;
  }
  int32_t monster = 0;
};

// Pairs a damage kind on the inflictor with an immunity or a resistance on the target. Immunity
// takes the whole damage away, while resistance halves it in integers, so 21 becomes 10. The flags
// sit in two different words, flags3_ex and flags4_ex, and a kind may be in one while its
// resistance is in the other, as with flame damage.
TEST_F(InterTest, DamageKindsSpareOrHalve) {
  struct case_t {
    uint32_t inflictor3, inflictor4, target3, target4;
    int32_t damage, lost;
  };
  const case_t cases[] = {
      {0, MF4_EX_DISKDAMAGE, 0, MF4_EX_NODISKDAMAGE, 20, 0},
      {0, MF4_EX_DISKDAMAGE, 0, MF4_EX_DISKDAMAGERESIST, 20, 10},
      {MF3_EX_FREEZEDAMAGE, 0, MF3_EX_FREEZEDAMAGERESIST, 0, 21, 10},
      {MF3_EX_FLAMEDAMAGE, 0, 0, MF4_EX_FLAMEDAMAGERESIST, 20, 10},
      {MF3_EX_FLAMEDAMAGE, 0, MF3_EX_NOFLAMEDAMAGE, 0, 20, 0},
      {0, MF4_EX_SHOCKGUNDAMAGE, 0, MF4_EX_NOSHOCKGUNDAMAGE, 20, 0},
      {0, MF4_EX_POISONDAMAGE, 0, MF4_EX_POISONDAMAGERESIST, 1, 1},  // 1 is never halved
      {0, 0, 0, MF4_EX_DISKDAMAGERESIST, 20, 20},                     // no kind, no resistance
  };
  const int32_t missiletype = NewType(MF_MISSILE | MF_NOGRAVITY);
  for (const case_t& c : cases) {
    mobj_t* target = Spawn(monster, 200, 200);
    mobj_t* missile = Spawn(missiletype, 100, 200);
    // The flags are added to the spawned objects and not to their types, so the next case starts
    // again from plain ones.
    target->flags3_ex |= c.target3;
    target->flags4_ex |= c.target4;
    missile->flags3_ex |= c.inflictor3;
    missile->flags4_ex |= c.inflictor4;
    P_DamageMobj(target, missile, nullptr, c.damage);
    EXPECT_EQ(100 - target->health, c.lost) << c.damage << " " << c.target3 << " " << c.target4;
    P_RemoveMobj(target);
    P_RemoveMobj(missile);
  }
}

TEST_F(InterTest, SkillFactorsRoundTowardZeroAndOnePointIsAlwaysTaken) {
  struct case_t {
    skill_t skill;
    bool toplayer;
    int32_t damage, lost;
  };
  const case_t cases[] = {
      {sk_baby, true, 3, 1},     {sk_baby, true, 1, 1},       {sk_nightmare, true, 3, 4},
      {sk_medium, true, 7, 7},   {sk_baby, false, 4, 5},      {sk_hard, false, 3, 2},
      {sk_hard, false, 1, 1},    {sk_baby, true, 1000, 1000},
  };
  for (const case_t& c : cases) {
    gameskill = c.skill;
    mobj_t* body = PlayerBody();
    // A player's health is held both in the body and in the player record, so the two are set
    // together. 2000 lets the victim survive the case with 1000 points.
    body->health = players[0].health = 2000;
    mobj_t* target = Spawn(monster, 300, 300);
    target->health = 2000;
    if (c.toplayer) {
      P_DamageMobj(body, nullptr, target, c.damage);
      EXPECT_EQ(2000 - body->health, c.lost) << c.skill << " " << c.damage;
    } else {
      P_DamageMobj(target, nullptr, body, c.damage);
      EXPECT_EQ(2000 - target->health, c.lost) << c.skill << " " << c.damage;
    }
    P_RemoveMobj(body);
    P_RemoveMobj(target);
  }
}

// Armour takes its share first and loses as many points as it absorbs. Class 1 absorbs 10 of 30,
// leaving 80 health and 90 points; class 2 absorbs 15. With only 5 points left it can absorb no
// more than 5, so health falls by 25 and the armour type returns to 0.
TEST_F(InterTest, ArmourAbsorbsByClassUntilItIsUsedUp) {
  struct case_t {
    int32_t type, points, damage, health, pointsafter, typeafter;
  };
  const case_t cases[] = {
      {1, 100, 30, 80, 90, 1},  // a third
      {2, 100, 30, 85, 85, 2},  // a half
      {2, 5, 30, 75, 0, 0},     // the last points, then none
      {0, 0, 30, 70, 0, 0},
  };
  for (const case_t& c : cases) {
    // The reset comes before PlayerBody() and the armour settings, so neither armour nor
    // damagecount carries over from the case before.
    players[0] = player_t{};
    mobj_t* body = PlayerBody();
    players[0].armortype = c.type;
    players[0].armorpoints = c.points;
    P_DamageMobj(body, nullptr, nullptr, c.damage);
    EXPECT_EQ(body->health, c.health) << c.type << " " << c.points;
    EXPECT_EQ(players[0].health, c.health);
    EXPECT_EQ(players[0].armorpoints, c.pointsafter);
    EXPECT_EQ(players[0].armortype, c.typeafter);
    // damagecount grows by what gets through the armour, not by the damage passed in.
    EXPECT_EQ(players[0].damagecount, 100 - c.health);
    P_RemoveMobj(body);
  }
}

TEST_F(InterTest, OnlyAttacksOfNonPlayersPushBack) {
  const int32_t barreltype = NewType(MF_SOLID);
  mobj_t* body = PlayerBody(100, 300);
  mobj_t* other = Spawn(monster, 100, 100);
  mobj_t* target = Spawn(monster, 300, 300);
  // Without a pain chance the hits cannot put the target into its pain state, which leaves only
  // the momentum to look at.
  mobjinfo[monster].painchance = 0;

  P_DamageMobj(target, body, body, 10);  // a player's shot
  EXPECT_EQ(target->momx, 0);
  EXPECT_EQ(target->momy, 0);

  P_DamageMobj(target, other, other, 10);  // a monster's
  // The attacker stands to the south-west at (100, 100), so the push away from it is positive on
  // both axes.
  EXPECT_GT(target->momx, 0);
  EXPECT_GT(target->momy, 0);

  target->momx = target->momy = 0;
  mobj_t* barrel = Spawn(barreltype, 250, 300);
  P_DamageMobj(target, barrel, nullptr, 10);  // an explosion without a source
  // The barrel is due west of the target, which makes the push angle 0. The thrust is 10 * 819200
  // / 100 = 81920, or 1.25 map units in fixed point, and is then split by cosine and sine. The
  // sine part is compared with the table's own value instead of a plain 0.
  EXPECT_EQ(target->momx, FixedMulInt(10 * 819200 / 100, P_FineCosine(0)));
  EXPECT_EQ(target->momy, FixedMulInt(10 * 819200 / 100, P_FineSine(0)));
}

// A monster turns on whoever hurts it, and the threshold then holds it to that target. While it is
// not zero, a hit from another monster changes nothing. The one-point hits keep the target far
// from death.
TEST_F(InterTest, InfightingNeedsThresholdZero) {
  const int32_t see = Chain({5});
  mobjinfo[monster].seestate = see;
  mobj_t* target = Spawn(monster, 300, 300);
  mobj_t* a = Spawn(monster, 100, 100);
  mobj_t* b = Spawn(monster, 100, 400);

  P_DamageMobj(target, a, a, 1);
  EXPECT_EQ(target->target, a);
  EXPECT_EQ(target->threshold, BASETHRESHOLD);
  EXPECT_EQ(target->state, &states[see]);  // woken from its spawn state

  P_DamageMobj(target, b, b, 1);
  EXPECT_EQ(target->target, a);  // still busy with the first

  target->threshold = 0;
  P_DamageMobj(target, b, b, 1);
  EXPECT_EQ(target->target, b);

  // The threshold is cleared once more so that only the flag can explain why the target does not
  // turn back to the first attacker.
  target->threshold = 0;
  target->flags2_ex |= MF2_EX_DONTINFIGHTMONSTERS;
  P_DamageMobj(target, a, a, 1);
  EXPECT_EQ(target->target, b);
}

TEST_F(InterTest, SectorElevenKeepsPlayersAliveBelow1000) {
  // Replaces the room from SetUp(), because the special must be in the sector definition before
  // the level is built.
  level = TestLevel();
  level.Sector(0, 128);
  level.SectorDefs()[0].special = 11;
  level.Room(0, 0, 512, 512, 0);
  level.Build();
  mobj_t* body = PlayerBody();
  body->health = players[0].health = 50;
  P_DamageMobj(body, nullptr, nullptr, 80);
  // 80 points would kill a player with 50 health, but in this sector the damage is cut so that 1
  // point remains. From 1000 points on the cut no longer applies, as the next hit shows.
  EXPECT_EQ(body->health, 1);
  P_DamageMobj(body, nullptr, nullptr, 1000);
  EXPECT_LE(body->health, 0);
  EXPECT_EQ(players[0].playerstate, PST_DEAD);
}

TEST_F(InterTest, GodModeAndInvulnerabilityStopDamageBelow1000) {
  mobj_t* body = PlayerBody();
  players[0].cheats = 2;
  P_DamageMobj(body, nullptr, nullptr, 999);
  EXPECT_EQ(body->health, 100);
  players[0].cheats = 0;
  players[0].powers[pw_invulnerability] = 10;
  P_DamageMobj(body, nullptr, nullptr, 999);
  EXPECT_EQ(body->health, 100);
  // Invulnerability is still active here; at 1000 points the hit goes through all the same, one
  // point above the 999 that was stopped.
  P_DamageMobj(body, nullptr, nullptr, 1000);
  EXPECT_LE(body->health, 0);
}

TEST_F(InterTest, DeathsCountKillsAndFragsAndDropItems) {
  const int32_t drop = NewType(MF_SPECIAL);
  const int32_t death = Chain({6});
  mobjinfo[monster].deathstate = death;
  mobjinfo[monster].dropitem = drop;
  mobj_t* killer = PlayerBody();
  mobj_t* victim = Spawn(monster, 300, 300);
  // 200 points take the monster from 100 to -100 health, and the whole death runs inside this
  // call: the kill is counted, flags and height change, the death state starts and the item drops.
  P_DamageMobj(victim, killer, killer, 200);
  EXPECT_EQ(players[0].killcount, 1);
  EXPECT_TRUE(victim->flags & MF_CORPSE);
  EXPECT_FALSE(victim->flags & MF_SHOOTABLE);
  EXPECT_EQ(victim->height, 14 * FRACUNIT);
  EXPECT_EQ(victim->state, &states[death]);
  // The death state lasts 6 tics, from which a random amount of up to 3 is taken, so only a range
  // can be tested.
  EXPECT_GE(victim->tics, 3);
  EXPECT_LE(victim->tics, 6);
  const std::vector<mobj_t*> drops = MobjsOfType(drop);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_TRUE(drops[0]->flags & MF_DROPPED);
  EXPECT_EQ(drops[0]->z, 32 * FRACUNIT);
  EXPECT_EQ(drops[0]->momz, 4 * FRACUNIT);

  // Nobody's kill counts for the first player outside network games.
  mobj_t* other = Spawn(monster, 400, 400);
  P_DamageMobj(other, nullptr, nullptr, 200);
  EXPECT_EQ(players[0].killcount, 2);

  // A player killed without a source frags himself.
  P_DamageMobj(killer, nullptr, nullptr, 10000);
  EXPECT_EQ(players[0].frags[0], 1);
  EXPECT_FALSE(killer->flags & MF_SOLID);
}

// The gib state needs health strictly below the limit. A gibhealth of 0 stands for minus the spawn
// health, here -100: 150 points leave -50 and a normal death, 201 leave -101 and the extreme one.
// With a limit of -20, 121 points leave -21 and gib, while 120 leave exactly -20 and do not.
TEST_F(InterTest, ExtremeDeathBelowTheGibHealth) {
  const int32_t death = Chain({8}), xdeath = Chain({8});
  mobjinfo[monster].deathstate = death;
  mobjinfo[monster].xdeathstate = xdeath;
  struct case_t {
    int32_t gibhealth, damage;
    int32_t state;
  };
  const case_t cases[] = {{0, 150, death}, {0, 201, xdeath}, {-20, 121, xdeath}, {-20, 120, death}};
  for (const case_t& c : cases) {
    mobjinfo[monster].gibhealth = c.gibhealth;
    mobj_t* victim = Spawn(monster, 300, 300);
    P_DamageMobj(victim, nullptr, nullptr, c.damage);
    EXPECT_EQ(victim->state, &states[c.state]) << c.gibhealth << " " << c.damage;
    P_RemoveMobj(victim);
  }
}

TEST_F(InterTest, PickUpsByTheirSprite) {
  struct case_t {
    const char* sprite;
    int32_t health, bullets, armor;
    const char* message;
  };
  const case_t cases[] = {
      {"HSP1", 115, 0, 0, "Got the Medkit pack"},
      {"HSP3", 300, 0, 0, "Got the Tianshan Ganoderma"},
      {"GUN1", 100, 10, 0, "Pistol Clip"},
      {"GUN2", 100, 30, 0, "Box of bullets"},
      {"DFK2", 100, 0, 200, "Picked up the bulletproof vest!"},
      {"DFK3", 100, 0, 1, "Picked up an armor bonus."},
  };
  for (const case_t& c : cases) {
    // Players keep their health, ammunition and item count across bodies, so they are cleared
    // before each item; otherwise the expected totals would add up.
    for (player_t& p : players) p = player_t{};
    const int32_t itemtype = ItemType(c.sprite, MF_SPECIAL | MF_COUNTITEM);
    mobj_t* body = PlayerBody();
    mobj_t* item = Spawn(itemtype, 100, 100);
    P_TouchSpecialThing(item, body);
    EXPECT_EQ(players[0].health, c.health) << c.sprite;
    EXPECT_EQ(players[0].ammo[am_bullet], c.bullets) << c.sprite;
    EXPECT_EQ(players[0].armorpoints, c.armor) << c.sprite;
    EXPECT_EQ(P_PlayerMessage(&players[0]), c.message);
    EXPECT_EQ(players[0].itemcount, 1);
    EXPECT_EQ(players[0].bonuscount, BONUSADD);
    EXPECT_TRUE(P_ThinkerIsRemoved(&item->thinker)) << c.sprite;
    // Only the body is removed here, since the touch has already removed the item.
    P_RemoveMobj(body);
  }
}

TEST_F(InterTest, ItemsOutOfReachOrRefusedStay) {
  const int32_t packtype = ItemType("HSP1"), medkittype = ItemType("HSP2"), cardtype = ItemType("ICR2");
  mobj_t* body = PlayerBody();
  // At a height of 57 units the item is just beyond what the player can reach, although both stand
  // at the same spot.
  mobj_t* high = Spawn(packtype, 100, 100, 57 * FRACUNIT);
  P_TouchSpecialThing(high, body);
  EXPECT_FALSE(P_ThinkerIsRemoved(&high->thinker));

  body->health = players[0].health = miscsettings[ms_maxhealth];
  mobj_t* medkit = Spawn(medkittype, 100, 100);
  P_TouchSpecialThing(medkit, body);
  EXPECT_FALSE(P_ThinkerIsRemoved(&medkit->thinker));  // already at the maximum
  EXPECT_EQ(P_PlayerMessage(&players[0]), "");

  // In a network game a keycard stays, but its first pick-up is told.
  netgame = true;
  mobj_t* card = Spawn(cardtype, 100, 100);
  P_TouchSpecialThing(card, body);
  EXPECT_FALSE(P_ThinkerIsRemoved(&card->thinker));
  EXPECT_TRUE(players[0].cards[it_bluecard]);
  EXPECT_EQ(P_PlayerMessage(&players[0]), "Blue keycard.");
  // Clearing the message makes the second touch testable: a card that is already owned must leave
  // the text empty.
  P_SetPlayerMessage(&players[0], "");
  P_TouchSpecialThing(card, body);
  EXPECT_EQ(P_PlayerMessage(&players[0]), "");
}

TEST_F(InterTest, AnUnknownItemWarnsOnceAndStays) {
  const int32_t type = ItemType("ZZZZ");
  mobj_t* body = PlayerBody();
  mobj_t* a = Spawn(type, 100, 100);
  mobj_t* b = Spawn(type, 100, 100);
  P_TouchSpecialThing(a, body);
  P_TouchSpecialThing(b, body);
  const std::string out = Output();
  EXPECT_NE(out.find("P_TouchSpecialThing(): Unknown gettable thing"), std::string::npos) << out;
  // The first and the last match are at the same place, so the warning was printed once for the
  // two items.
  EXPECT_EQ(out.find("Unknown gettable thing"), out.rfind("Unknown gettable thing"));
  EXPECT_FALSE(P_ThinkerIsRemoved(&a->thinker));
  EXPECT_FALSE(P_ThinkerIsRemoved(&b->thinker));
}

TEST_F(InterTest, CooperativeWeaponsStayForTheOthers) {
  netgame = true;
  deathmatch = 0;
  const int32_t guntype = ItemType("ELEC");
  mobj_t* body = PlayerBody();
  mobj_t* gun = Spawn(guntype, 100, 100);
  P_TouchSpecialThing(gun, body);
  // The player receives the weapon and one clip, yet the gun stays on the map for the others.
  EXPECT_FALSE(P_ThinkerIsRemoved(&gun->thinker));
  EXPECT_TRUE(players[0].weaponowned[wp_shockgun]);
  EXPECT_EQ(players[0].ammo[am_shockgunammo], clipammo[am_shockgunammo]);
  EXPECT_EQ(players[0].pendingweapon, wp_shockgun);
  P_TouchSpecialThing(gun, body);  // owned: nothing more
  EXPECT_EQ(players[0].ammo[am_shockgunammo], clipammo[am_shockgunammo]);

  deathmatch = 1;
  players[0].weaponowned[wp_nervegun] = 0;
  // The return value tells whether the item is to be removed, not whether something was given: it
  // is false here although the player gets five clips.
  EXPECT_FALSE(P_GiveWeapon(&players[0], wp_nervegun, false));
  EXPECT_EQ(players[0].ammo[am_nervegunammo], 5 * clipammo[am_nervegunammo]);
  EXPECT_TRUE(P_GiveWeapon(&players[0], wp_missile, true));  // dropped ones are taken
}

TEST_F(InterTest, AmmunitionAmountsAndWeaponChanges) {
  player_t& p = players[0];
  // No body is spawned in this test, so the maxima are filled in by hand. Ammunition that has
  // reached its maximum is refused, as the flamegun case below shows.
  for (int32_t a = 0; a < NUMAMMO; a++) p.maxammo[a] = maxammo[a];
  EXPECT_FALSE(P_GiveAmmo(&p, am_noammo, 1));
  EXPECT_TRUE(P_GiveAmmo(&p, am_disk, 0));  // half a clip
  EXPECT_EQ(p.ammo[am_disk], 2);
  EXPECT_TRUE(P_GiveAmmo(&p, am_grenades, 0));  // half of 1 is 0, made 1
  EXPECT_EQ(p.ammo[am_grenades], 1);
  gameskill = sk_baby;
  EXPECT_TRUE(P_GiveAmmo(&p, am_bullet, 1));
  // The easiest skill doubles a clip of 10 bullets.
  EXPECT_EQ(p.ammo[am_bullet], 20);
  // With the last argument true the number is an exact count and not a number of clips, and the
  // skill does not double it.
  EXPECT_TRUE(P_GiveAmmo(&p, am_misl, 3, true));
  EXPECT_EQ(p.ammo[am_misl], 3);
  p.ammo[am_flamegunammo] = p.maxammo[am_flamegunammo];
  EXPECT_FALSE(P_GiveAmmo(&p, am_flamegunammo, 1));
  EXPECT_EQ(FatalMessageOf([&] { P_GiveAmmo(&p, 42, 1); }), "P_GiveAmmo(): bad type 42");

  // The first missiles bring up the launcher only from the fist.
  p.weaponowned[wp_missile] = 1;
  p.readyweapon = wp_pistol;
  p.pendingweapon = wp_nochange;
  P_GiveAmmo(&p, am_trackingmisl, 1);
  p.weaponowned[wp_trackingmissile] = 1;
  // A weapon change is considered only when the ammunition was at 0 before, so it is emptied to
  // make the next gift a first one again, this time with the launcher owned. The pistol in hand
  // still prevents the change.
  p.ammo[am_trackingmisl] = 0;
  P_GiveAmmo(&p, am_trackingmisl, 1);
  EXPECT_EQ(p.pendingweapon, wp_nochange);
  p.readyweapon = wp_fist;
  p.ammo[am_misl] = 0;
  P_GiveAmmo(&p, am_misl, 1);
  EXPECT_EQ(p.pendingweapon, wp_missile);
}

TEST_F(InterTest, PowersAndCards) {
  player_t& p = players[0];
  // Invisibility sets a flag on the player's body, so p.mo has to exist first.
  PlayerBody();
  EXPECT_TRUE(P_GivePower(&p, pw_invisibility));
  // 2100 tics are 60 seconds at 35 tics a second.
  EXPECT_EQ(p.powers[pw_invisibility], 2100);
  EXPECT_TRUE(p.mo->flags & MF_SHADOW);
  EXPECT_TRUE(P_GivePower(&p, pw_jetpack));
  EXPECT_FALSE(P_GivePower(&p, pw_jetpack));
  EXPECT_TRUE(P_GivePower(&p, pw_strength));
  EXPECT_EQ(p.health, 200);
  EXPECT_EQ(p.powers[pw_strength], 1);
  P_GiveCard(&p, it_bluecard);
  EXPECT_TRUE(p.cards[it_bluecard]);
  EXPECT_EQ(p.bonuscount, BONUSADD);
}

TEST_F(InterTest, ObituariesNameTheVictimAndUseItsGenderWords) {
  const int32_t balltype = NewType(MF_MISSILE);
  show_obituaries = true;
  Info_SetMobjName(monster, "ZOMBIE");
  mobjinfo[monster].obituary.set("%o was shot by %k: %g %h %p %s %r");
  // Victim and killer get different genders, so a word chosen by the killer's gender would show up
  // in the text.
  mobjinfo[MT_PLAYER].gender = gender_Female;
  mobjinfo[monster].gender = gender_Male;
  mobj_t* body = PlayerBody();
  mobj_t* killer = Spawn(monster, 300, 300);
  P_DamageMobj(body, killer, killer, 10000);
  // %g, %h, %p, %s and %r become she, her, her, hers and she's. The victim is CC_HERO in a single
  // game and "Player" with its number in a network game.
  EXPECT_EQ(P_PlayerMessage(&players[0]), CC_HERO + " was shot by ZOMBIE: she her her hers she's");

  netgame = true;
  mobj_t* second = PlayerBody(200, 200, 0);
  P_SetPlayerMessage(&players[0], "");
  mobjinfo[monster].hitobituary.set("%O was clawed by %K");
  P_DamageMobj(second, killer, killer, 10000);  // inflictor = source: the plain text
  EXPECT_EQ(P_PlayerMessage(&players[0]), "Player 0 was shot by ZOMBIE: she her her hers she's");
  mobj_t* third = PlayerBody(250, 200, 1);
  mobj_t* ball = Spawn(balltype, 250, 250);
  // Here the inflictor is the ball and the source is the monster. As the two differ, hitobituary
  // is used, and its capital %O and %K work like the small ones.
  P_DamageMobj(third, ball, killer, 10000);
  EXPECT_EQ(P_PlayerMessage(&players[1]), "Player 1 was clawed by ZOMBIE");
}

TEST_F(InterTest, ObituaryTextsFromTheObituaryLump) {
  testsupport::TempDir dir;
  testsupport::WadBuilder wad;
  // Only the third line should match: the first has no equals sign and the second has another key.
  // The spaces around key and text are there to be trimmed.
  wad.lump("OBITUARY", "no equals sign here\r\nOB_OTHER = wrong\r\n OB_ZOMBIE = %o met a zombie \r\n");
  TKStringList list;
  list.Add(wad.save(dir, "obituary.wad"));
  W_InitMultipleFiles(&list);
  show_obituaries = true;
  mobjinfo[monster].obituary.set("$ob_zombie");
  mobj_t* body = PlayerBody();
  P_DamageMobj(body, nullptr, Spawn(monster, 300, 300), 10000);
  // The lump's text comes out in capitals, but the name put in for %o keeps its own spelling. The
  // key was found although it was written in small letters.
  EXPECT_EQ(P_PlayerMessage(&players[0]), CC_HERO + " MET A ZOMBIE");

  mobjinfo[monster].obituary.set("$OB_MISSING");
  mobj_t* second = PlayerBody(200, 200, 0);
  P_DamageMobj(second, nullptr, Spawn(monster, 300, 300), 10000);
  // A key that the lump does not have is shown as it stands, with its dollar sign.
  EXPECT_EQ(P_PlayerMessage(&players[0]), "$OB_MISSING");
  W_ShutDown();
  // The streams attached to the list are deleted by the test, and only after W_ShutDown(), so that
  // the lump code is finished with them.
  for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
}

// Walks through the refusals one at a time. Each flag is cleared before the next call, so that the
// command gets as far as the next check; the third refusal appears because no player has been
// spawned yet.
TEST_F(InterTest, SuicideCommand) {
  C_AddCmd("suicide", P_CmdSuicide);
  demoplayback = true;
  C_ExecuteCmd("suicide");
  EXPECT_NE(Output().find("P_CmdSuicide(): You can't suicide during demo playback."), std::string::npos);
  demoplayback = false;
  demorecording = true;
  C_ExecuteCmd("suicide");
  EXPECT_NE(Output().find("P_CmdSuicide(): You can't suicide during demo recording."), std::string::npos);
  demorecording = false;
  C_ExecuteCmd("suicide");
  EXPECT_NE(Output().find("P_CmdSuicide(): You can't suicide if you aren't playing."), std::string::npos);

  mobj_t* body = PlayerBody();
  C_ExecuteCmd("suicide");
  EXPECT_LE(body->health, 0);
  EXPECT_EQ(players[0].playerstate, PST_DEAD);
  EXPECT_EQ(P_PlayerMessage(&players[0]), "You give up too easy");
  // Discards the text printed so far, so the search below sees only the answer to the second
  // attempt.
  Output();
  C_ExecuteCmd("suicide");
  EXPECT_NE(Output().find("You're already dead."), std::string::npos);
}

TEST_F(InterTest, CrushingDamagesEveryFourthTicWithBlood) {
  const int32_t droppedtype = NewType(MF_SPECIAL);
  mobj_t* victim = Spawn(monster, 200, 200);
  sectors[0].ceilingheight = 40 * FRACUNIT;  // lower than the monster
  crushchange = true;
  int32_t bloods = 0;
  // The crushing code reads the global leveltime, so the loop counts with it directly. Damage
  // falls on tics 0 and 4, 10 points each, while nofit is set on all eight tics and has to be
  // cleared before each call.
  for (leveltime = 0; leveltime < 8; leveltime++) {
    nofit = false;
    const int32_t before = victim->health;
    PIT_ChangeSector(victim);
    EXPECT_TRUE(nofit);
    const int32_t now = int32_t(MobjsOfType(MT_BLOOD).size());
    EXPECT_EQ(before - victim->health, leveltime % 4 == 0 ? 10 : 0) << leveltime;
    EXPECT_EQ(now - bloods, leveltime % 4 == 0 ? 1 : 0) << leveltime;
    bloods = now;
  }
  // Dead things become gibs; dropped items go.
  victim->health = 0;
  PIT_ChangeSector(victim);
  EXPECT_EQ(victim->state, &states[S_GIBS]);
  EXPECT_EQ(victim->height, 0);
  mobj_t* dropped = Spawn(droppedtype, 300, 300);
  dropped->flags |= MF_DROPPED;
  PIT_ChangeSector(dropped);
  EXPECT_TRUE(P_ThinkerIsRemoved(&dropped->thinker));
}

}  // namespace
