/*
 * Runs short script statements against actors in a small built level and compares both the text
 * they print and the C++ fields they leave behind. The fixture builds two rooms and spawns two
 * actors; a test splices their keys into statements as decimal text, hands these to Run, and
 * matches the output exactly, with CRLF line ends. An empty result therefore also shows that no
 * warning was printed. Statements act on the same live actors across several Run calls, so later
 * checks in a test often rest on what earlier ones set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Base/d_pelkor_text.h"
#include "actordef/p_customparams.h"
#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_rendererhooks.h"
#include "play/p_tick.h"
#include "scripting/psi_actors.h"
#include "resources/sounds.h"
#include "world_fixture.h"

namespace {

using pstest::ScriptWorldTest;

// Scripts name actors by key and not by pointer, so the key goes into the source text as a plain
// decimal literal.
std::string K(uint32_t key) { return std::to_string(key); }

// Gives each test a fresh level with `mo` and `other`, two actors of one new type standing in
// sector 0. Sector 1 is empty at the start, which lets a test see an actor arrive there.
class ActorScriptTest : public ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    // Two rooms side by side: sector 0 (floor 0) and sector 1 (floor 32).
    level.Sector(0, 128);
    // The floors differ (0 and 32) so that a floor height taken from the wrong room shows up.
    // Sectors come before rooms, because a room refers to its sector by index, and spawning needs
    // the finished level.
    level.Sector(32, 160);
    level.Room(0, 0, 512, 512, 0);
    level.Room(512, 0, 1024, 512, 1);
    level.Build();
    type = NewType(MF_SOLID | MF_SHOOTABLE);
    // The name has to be set before a script can find the type by name or print it with
    // GetActorName.
    Info_SetMobjName(type, "TESTER");
    mo = Spawn(type, 100, 100);
    // Offset by (3, 4) from `mo`, so the distance between the two is exactly 5 units and needs no
    // rounding in the expectations.
    other = Spawn(type, 103, 104);
  }
  // What the statements print with WritelnFmt('%d', [expr]) for each
  // expression.
  std::string Ints(const std::vector<std::string>& exprs, mobj_t* actor = nullptr) {
    std::string s;
    // One statement for each expression puts each value on its own line: {"1", "2"} prints
    // "1\r\n2\r\n". Booleans have to be wrapped in Ord by the caller to fit %d.
    for (const std::string& e : exprs) s += "WritelnFmt('%d', [" + e + "]);";
    return Run(s, actor);
  }
  int32_t type = 0;
  mobj_t* mo = nullptr;
  mobj_t* other = nullptr;
};

// A key that finds no actor must not stop the script. References and numbers such as type, state
// and player give 2147483647; coordinates, distances, lengths and tests give 0. GetActorSector
// also gives 0, which by itself cannot be told from the real sector 0, so a script needs
// IsValidActor to be sure.
TEST_F(ActorScriptTest, KeysThatDoNotResolveGiveTheDefaults) {
  // The key is copied out at once, so nothing here uses the pointer after the actor is removed.
  const uint32_t removed = Spawn(type, 300, 300)->key;
  EXPECT_EQ(Run("RemoveActor(" + K(removed) + ");"), "");
  // Four ways to miss: the invalid constant, the key of a removed actor, a number no actor holds,
  // and 0, which stands for the current actor while this Run has none.
  for (const std::string& k : {K(ACTOR_INVALID), K(removed), std::string("12345"), std::string("0")}) {
    EXPECT_EQ(Ints({"GetActorX(" + k + ")", "GetActorTarget(" + k + ")", "GetActorMobjType(" + k + ")",
                    "GetActorState(" + k + ")", "GetActorEditorNumber(" + k + ")", "GetActorPlayer(" + k + ")",
                    "GetActorSector(" + k + ")", "Ord(IsValidActor(" + k + "))", "GetActorDistanceXY(" + k + ", " +
                    K(mo->key) + ")", "Ord(CheckActorSight(" + K(mo->key) + ", " + k + "))",
                    "Length(GetActorName(" + k + "))", "TActor(" + k + ").key"}),
              "0\r\n2147483647\r\n2147483647\r\n2147483647\r\n2147483647\r\n2147483647\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
              "2147483647\r\n")
        << k;
    // Writes through such a key are dropped without a message. Health 0 is included because on a
    // real actor it would start a kill.
    EXPECT_EQ(Run("SetActorX(" + k + ", 5); SetActorHealth(" + k + ", 0); SetActorState(" + k +
                  ", 1); ActorPlaySound(" + k + ", 'dsfoo'); RemoveActor(" + k + ");"),
              "");
  }
  EXPECT_EQ(mo->x, 100 * FRACUNIT);
  EXPECT_TRUE(CallsStartingWith("sound").empty());
}

// Key 0 is looked up when it is used, so the same statements give the invalid key without a
// current actor and `mo` with one.
TEST_F(ActorScriptTest, TheCurrentActorIsKeyZero) {
  const std::string probe = "WritelnFmt('%d %d %d %d', [Actor, TActor(0).key, Actors[0].key, GetActorX(0)]);";
  EXPECT_EQ(Run(probe), "2147483647 2147483647 2147483647 0\r\n");
  EXPECT_EQ(Run(probe, mo), FormatText("%d %d %d %d\r\n", mo->key, mo->key, mo->key, mo->x));
  // Only 0 falls back to the current actor. ACTOR_INVALID stays invalid even while `mo` is
  // current, so a missing target is never mistaken for the actor itself.
  EXPECT_EQ(Run("WritelnFmt('%d %d', [TActor(ACTOR_INVALID).X, TActor(0).X]);", mo), FormatText("0 %d\r\n", mo->x));
}

TEST_F(ActorScriptTest, FieldsReadAndWriteThroughRoutinesAndProperties) {
  const std::string k = K(mo->key);
  struct case_t {
    std::string statements, out;
  };
  // The order matters, since all cases share `mo`: the empty target has to be read before the next
  // case sets one. Custom parameter names match in any letter case, and setting a drop item also
  // raises MF2_EX_CUSTOMDROPITEM, which SetActorDefaultDropItem clears again.
  const case_t cases[] = {
      {"SetActorWeaveIndexZ(" + k + ", 5); WritelnFmt('%d %d', [GetActorWeaveIndexZ(" + k + "), GetActorWeaveIndexXY(" +
           k + ")]);",
       "5 0\r\n"},
      {"Actors[" + k + "].PushFactor := 7; Actors[" + k + "].Scale := 9; WritelnFmt('%d %d', [GetActorPushFactor(" + k +
           "), GetActorScale(" + k + ")]);",
       "7 9\r\n"},
      {"Actors[" + k + "].CustomParams['SPEED'] := 3; WritelnFmt('%d %d', [Actors[" + k +
           "].CustomParams['speed'], GetActorCustomParam(" + k + ", 'Speed')]);",
       "3 3\r\n"},
      {"WritelnFmt('%d %d', [Actors[" + k + "].Target.X, Actors[" + k + "].Target.key]);", "0 2147483647\r\n"},
      {"SetActorTarget(" + k + ", " + K(other->key) + "); WritelnFmt('%d', [Actors[" + k + "].Target.X]);",
       FormatText("%d\r\n", other->x)},
      {"Writeln(GetActorName(" + k + ") + Actors[" + k + "].Name);", "TESTERTESTER\r\n"},
      {"SetActorCustomDropItem(" + k + ", 4); WritelnFmt('%d %d', [Actors[" + k + "].CustomDropItem, Ord(Actors[" + k +
           "].Flag[MF2_EX_CUSTOMDROPITEM])]); SetActorDefaultDropItem(" + k + "); WritelnFmt('%d', [Ord(CheckActorFlag(" +
           k + ", MF2_EX_CUSTOMDROPITEM))]);",
       "4 1\r\n0\r\n"},
      {"WritelnFmt('%d', [Length(Actors.AllAtSector(-1))]);", "0\r\n"},
  };
  for (const case_t& c : cases) EXPECT_EQ(Run(c.statements), c.out) << c.statements;
  // The default passed here is 0, so 3 can only come from the value the script stored on the
  // actor.
  EXPECT_EQ(P_GetMobjCustomParam(mo, "SPEED", 0), 3);
}

// In a script a flag constant is a number that selects both the word and the bit, which is how one
// routine reaches `flags` and `flags_ex`. In C++ the same names are masks for one given word.
TEST_F(ActorScriptTest, FlagNumbersNameOneBitOfOneWord) {
  const std::string k = K(mo->key);
  const uint32_t flags = mo->flags, ex = mo->flags_ex;
  EXPECT_EQ(Ints({"Ord(CheckActorFlag(" + k + ", 40))", "Ord(CheckActorFlag(" + k + ", 200))",
                  "Ord(CheckActorFlag(" + k + ", MF_SOLID))"}),
            "0\r\n0\r\n1\r\n");
  // Numbers that name no flag are ignored. They must not wrap round to some other bit, so `flags`
  // has to come out unchanged.
  EXPECT_EQ(Run("SetActorFlag(" + k + ", 40); SetActorFlag(" + k + ", 200); UnSetActorFlag(" + k + ", 45);"), "");
  EXPECT_EQ(mo->flags, flags);
  EXPECT_EQ(Run("Actors[" + k + "].Flag[MF_SOLID] := false; SetActorFlag(" + k + ", MF_EX_BOSS);"), "");
  EXPECT_EQ(mo->flags, flags & ~MF_SOLID);
  // Compared with the whole saved word, so a stray change to a neighbouring bit fails as well.
  EXPECT_EQ(mo->flags_ex, ex | MF_EX_BOSS);
  EXPECT_EQ(Run("Actors[" + k + "].Flag[MF_SOLID] := true;"), "");
  EXPECT_EQ(mo->flags, flags);
}

// Setting the speed scales the momentum and keeps its direction: (3, 4, 0) has length 5, so speed
// 10 doubles it to (6, 8, 0). The case with 300 and 400 is there because squares of that size do
// not fit 32-bit fixed point.
TEST_F(ActorScriptTest, SpeedAndDistanceUseTheWholeRange) {
  struct case_t {
    fixed_t mx, my, mz, speed;
    fixed_t ex, ey, ez;
  };
  const case_t cases[] = {
      {3 * FRACUNIT, 4 * FRACUNIT, 0, 10 * FRACUNIT, 6 * FRACUNIT, 8 * FRACUNIT, 0},
      {0, 0, 0, 10 * FRACUNIT, 0, 0, 0},  // a resting actor gets no direction
      {300 * FRACUNIT, 400 * FRACUNIT, 0, 1000 * FRACUNIT, 600 * FRACUNIT, 800 * FRACUNIT, 0},
      {-3 * FRACUNIT, 0, 4 * FRACUNIT, 5 * FRACUNIT, -3 * FRACUNIT, 0, 4 * FRACUNIT},
  };
  const std::string k = K(mo->key);
  for (const case_t& c : cases) {
    mo->momx = c.mx;
    mo->momy = c.my;
    mo->momz = c.mz;
    // Each product starts with a double; multiplying two fixed_t values first would overflow
    // before the sum.
    const int64_t len = std::llround(std::sqrt(double(c.mx) * c.mx + double(c.my) * c.my + double(c.mz) * c.mz));
    EXPECT_EQ(Ints({"GetActorSpeed(" + k + ")"}), std::to_string(len) + "\r\n");
    EXPECT_EQ(Run("Actors[" + k + "].Speed := " + std::to_string(c.speed) + ";"), "");
    EXPECT_EQ(mo->momx, c.ex);
    EXPECT_EQ(mo->momy, c.ey);
    EXPECT_EQ(mo->momz, c.ez);
  }
  // An offset of (3000, 4000) gives 5000 units, a result that fits fixed_t although the squares on
  // the way do not.
  mobj_t* far = Spawn(type, 100 + 3000, 100 + 4000);
  EXPECT_EQ(Ints({"GetActorDistanceXY(" + k + ", " + K(other->key) + ")",
                  "GetActorDistanceXY(" + k + ", " + K(far->key) + ")"}),
            FormatText("%d\r\n%d\r\n", 5 * FRACUNIT, 5000 * FRACUNIT));
  // With 5 units across and 12 up the distance is 13, again a whole number.
  other->z = mo->z + 12 * FRACUNIT;
  EXPECT_EQ(Ints({"GetActorDistanceXYZ(" + k + ", " + K(other->key) + ")"}), FormatText("%d\r\n", 13 * FRACUNIT));
}

// The hook below is a lambda without captures, so it reads its view point from here.
fixed_t testviewx = 0, testviewy = 0;

// The point helpers measure from the view point of the last frame the
// renderer drew, which need not be the displayed player's body (a chase
// camera, a side view, a frame of another player).
TEST_F(ActorScriptTest, PointHelpersMeasureFromTheRenderersViewPoint) {
  players[displayplayer].mo = mo;  // the displayed player stands at (100, 100)
  // The hooks are global and outlive the test, so the full set is saved and put back at the end.
  const rendererhooks_t saved = rendererhooks;
  testviewx = 400 * FRACUNIT;
  testviewy = 100 * FRACUNIT;
  rendererhooks.R_GetViewPoint = [](fixed_t& x, fixed_t& y) {
    x = testviewx;
    y = testviewy;
  };
  // From the view point (400, 100) the first point is (30, 40) away, hence 50 units, and the
  // second lies straight along y. From the player's body the first would be (330, 40) away, so the
  // two origins cannot be confused.
  const std::vector<std::string> probes = {"R_PointToDist(" + std::to_string(430 * FRACUNIT) + ", " +
                                               std::to_string(140 * FRACUNIT) + ")",
                                           "R_PointToAngle(" + std::to_string(400 * FRACUNIT) + ", " +
                                               std::to_string(200 * FRACUNIT) + ")"};
  EXPECT_EQ(Run("WritelnFmt('%d %u', [" + probes[0] + ", " + probes[1] + "]);"),
            FormatText("%d %u\r\n", 50 * FRACUNIT, uint32_t(P_PointToAngle(0, 100 * FRACUNIT))));
  // Without a renderer that keeps one: from the displayed player.
  rendererhooks.R_GetViewPoint = nullptr;
  // The same probe now gives about 332.4 units, measured from (100, 100).
  EXPECT_EQ(Run("WritelnFmt('%d', [" + probes[0] + "]);"),
            FormatText("%d\r\n", int32_t(std::lround(std::hypot(330.0, 40.0) * FRACUNIT))));
  rendererhooks = saved;
  players[displayplayer].mo = nullptr;
}

// Setting a coordinate moves the actor into the lists of its new sector but leaves `floorz` alone:
// at x = 700 the sector is 1, while `floorz` is still the value from the first room and not 32.
TEST_F(ActorScriptTest, MovingRelinksButKeepsTheFloor) {
  const std::string k = K(mo->key);
  const fixed_t floorz = mo->floorz;
  EXPECT_EQ(Run("SetActorX(" + k + ", 700 * FRACUNIT); WritelnFmt('%d %d', [GetActorSector(" + k +
                "), GetActorFloorZ(" + k + ")]);"),
            FormatText("1 %d\r\n", floorz));
  EXPECT_EQ(sectors[1].thinglist, mo);
  // The last argument is a raw fixed-point value, so `z` becomes 7 and not 7 units.
  EXPECT_EQ(Run("Actors[" + k + "].SetPosition(50 * FRACUNIT, 60 * FRACUNIT, 7);"), "");
  EXPECT_EQ(mo->subsector->sector, &sectors[0]);
  EXPECT_EQ(mo->y, 60 * FRACUNIT);
  EXPECT_EQ(mo->z, 7);
}

// A positive health is stored directly, and for a player's body in the player as well, since both
// hold a copy. Zero or less goes through damage instead, so death states and protections apply.
TEST_F(ActorScriptTest, HealthKillsThroughTheDamagePath) {
  mobj_t* body = PlayerBody(200, 200);
  EXPECT_EQ(Run("SetActorHealth(" + K(body->key) + ", 50);"), "");
  EXPECT_EQ(body->health, 50);
  EXPECT_EQ(players[0].health, 50);
  EXPECT_EQ(Ints({"GetActorPlayer(" + K(body->key) + ")"}), "0\r\n");
  // A death state of its own lets the test tell a real death from a mere change of the number.
  mobjinfo[type].deathstate = Chain({5});
  EXPECT_EQ(Run("SetActorHealth(" + K(mo->key) + ", 0);"), "");
  EXPECT_LE(mo->health, 0);
  EXPECT_EQ(mo->state, &states[mobjinfo[type].deathstate]);
  mo->flags_ex |= MF_EX_INVULNERABLE;
  other->flags_ex |= MF_EX_INVULNERABLE;
  EXPECT_EQ(Run("SetActorHealth(" + K(other->key) + ", -5);"), "");
  EXPECT_EQ(other->health, 100);  // the damage path's protections hold
}

// The player code goes on using its body after a script ran: a script
// never frees it, whichever routine it asks.
TEST_F(ActorScriptTest, APlayersBodyIsNeverRemovedUnderThePlayer) {
  mobj_t* body = PlayerBody(200, 200);
  const std::string k = K(body->key);
  const int32_t removing = Chain({0}, S_NULL);                // a zero-tic state that ends the chain
  const int32_t selfremoving = Chain({4}, -2, A_RemoveSelf);  // its action removes the actor
  const int32_t standing = Chain({6});
  struct case_t {
    std::string statements;
    const char* warning;  // "" for none
  };
  // The %s takes the name of the routine that warns; the key and the player number are fixed for
  // the whole test.
  const std::string kept = "I_Warning: %s(): Actor " + k + " is the body of player 0, which the player still uses: it "
                           "is not removed\r\n";
  // The order matters, because a warning comes once for each routine and body. The properties
  // count as the routine they share, so `.Remove` is silent after RemoveActor, and the later state
  // changes are silent after the first SetActorState.
  const case_t cases[] = {
      {"RemoveActor(" + k + ");", "RemoveActor"},
      {"Actors[" + k + "].Remove;", ""},  // warned once for this routine and body
      {"SetActorState(" + k + ", 0);", "SetActorState"},
      {"Actors[" + k + "].State := 0;", ""},
      {"SetActorState(" + k + ", " + std::to_string(removing) + ");", ""},
      {"SetActorState(" + k + ", " + std::to_string(selfremoving) + ");", ""},
      {"a := Actors.AllActors; for i := 0 to Length(a) - 1 do RemoveActor(a[i]);", ""},
  };
  for (const case_t& c : cases) {
    // The declarations serve the last case, which tries to remove every actor; the other cases
    // leave them unused.
    EXPECT_EQ(Run(c.statements, nullptr, "a: TActorArray; i: integer"), *c.warning ? FormatText(kept, c.warning) : "")
        << c.statements;
    EXPECT_FALSE(P_ThinkerIsRemoved(&body->thinker)) << c.statements;
    EXPECT_EQ(players[0].mo, body);
  }
  // The other actors went. The body is in no state that removes it when
  // its tics run out.
  EXPECT_TRUE(P_ThinkerIsRemoved(&mo->thinker));
  EXPECT_NE(body->state, &states[S_NULL]);
  // Eight tics outlast the 4-tic state with the removing action, so a refused state that had been
  // set after all would take the body away here.
  for (int tic = 0; tic < 8; tic++) P_RunThinkers();
  EXPECT_FALSE(P_ThinkerIsRemoved(&body->thinker));
  EXPECT_EQ(players[0].mo, body);
  // States that do not remove the body are set.
  const int32_t jumping = Chain({0, 0}, S_NULL);  // seen ahead: nothing changes
  const state_t* before = body->state;
  EXPECT_EQ(Run("SetActorState(" + k + ", " + std::to_string(jumping) + ");"), "");
  EXPECT_EQ(body->state, before);
  EXPECT_EQ(Run("SetActorState(" + k + ", " + std::to_string(standing) + ");"), "");
  EXPECT_EQ(body->state, &states[standing]);
  // A removal outside a script's call is the play code's own.
  EXPECT_FALSE(p_keepplayerbodies);
  P_RunThinkers();
  EXPECT_EQ(players[0].mo->health, body->health);
}

// Names are trimmed and match in any letter case. Of the four calls, the bare prefix 'ds' and the
// blank name play nothing, which leaves two records: origin 0 for the plain PlaySound and the
// actor's key for the method.
TEST_F(ActorScriptTest, SoundsPlayByNameUnlessEmpty) {
  const int32_t foo = S_GetSoundNumForName("DSFOO");
  // Drops calls recorded earlier, because the whole list of sound calls is compared.
  hookcalls.clear();
  EXPECT_EQ(Run("PlaySound(' dsfoo '); PlaySound('ds'); PlaySound('  '); Actors[" + K(mo->key) +
                "].PlaySound('dsfoo');"),
            "");
  EXPECT_EQ(CallsStartingWith("sound"),
            (std::vector<std::string>{"sound 0 " + std::to_string(foo), "sound " + K(mo->key) + " " +
                                                                            std::to_string(foo)}));
}

TEST_F(ActorScriptTest, SpawningAndTheQueries) {
  // One past the last type, a negative type and an unknown name all give the invalid key and spawn
  // nothing, as the count of three below confirms.
  EXPECT_EQ(Ints({"SpawnActorType(0, 0, ONFLOORZ, " + std::to_string(nummobjtypes) + ")",
                  "SpawnActorType(0, 0, ONFLOORZ, -1)", "SpawnActorName(0, 0, ONFLOORZ, 'NOSUCHTYPE')"}),
            "2147483647\r\n2147483647\r\n2147483647\r\n");
  const std::string out = Run("WritelnFmt('%d', [SpawnActorName(200 * FRACUNIT, 300 * FRACUNIT, ONFLOORZ, 'tester')]);");
  const std::vector<mobj_t*> all = MobjsOfType(type);
  // An ASSERT, because `all[2]` is read next and would be out of bounds in a shorter list.
  ASSERT_EQ(all.size(), 3u);
  // The new actor comes last, so the list is in spawn order; AllActors has to follow the same
  // order.
  EXPECT_EQ(out, FormatText("%d\r\n", all[2]->key));
  EXPECT_EQ(all[2]->y, 300 * FRACUNIT);
  EXPECT_EQ(Run("a := Actors.AllActors; for i := 0 to Length(a) - 1 do WritelnFmt('%d', [a[i]]);", nullptr,
                "a: TActorArray; i: integer"),
            FormatText("%d\r\n%d\r\n%d\r\n", all[0]->key, all[1]->key, all[2]->key));
  EXPECT_EQ(Run("WritelnFmt('%d %d %d', [Length(Actors.AllType(" + std::to_string(type) +
                ")), Length(Actors.AllAtSector(0)), Length(Actors.AllMonsters)]);"),
            "3 3 0\r\n");
}

// A plain TEST, since the list needs no level or script. Adding 5, 7, 5, 9, 7 keeps the first of
// each key in order: 5, 7, 9. An index outside the list gives ACTOR_INVALID.
TEST(ActorKeyListTest, EachKeyOnce) {
  TActorKeyList l;
  for (uint32_t k : {5u, 7u, 5u, 9u, 7u}) l.Add(k);
  EXPECT_EQ(l.Keys(), (std::vector<uint32_t>{5, 7, 9}));
  EXPECT_EQ(l.Get(3), ACTOR_INVALID);
  EXPECT_EQ(l.Get(-1), ACTOR_INVALID);
  // 9 already stands at index 2, so this Put changes nothing. The next one replaces 5 by 11, after
  // which a lookup must no longer find 5.
  l.Put(0, 9);  // would hold 9 twice
  l.Put(0, 11);
  EXPECT_EQ(l.Keys(), (std::vector<uint32_t>{11, 7, 9}));
  EXPECT_FALSE(l.IndexOf(5));
}

// A kill through the damage path runs the map's death event inside the
// running script, also inside the map script's own tick.
TEST_F(ActorScriptTest, AKillRunsTheDeathEventInsideTheScript) {
  mobjinfo[type].deathstate = Chain({5});  // the dead stay on the map
  const std::string k = K(mo->key);
  ps_manager->Add(ps_manager->AddNormalSourceFile(
      "WORLDMAP", "uses all;\r\n"
                  "procedure OnActorDied(actor, killer: LongWord); begin WritelnFmt('died %d', [actor]); end;\r\n"
                  "procedure OnTick(t: integer); begin SetActorHealth(" + k + ", 0); "
                  "WritelnFmt('tick %d', [GetActorHealth(" + k + ")]); end;\r\n"));
  // Events are linked by script name, so the script has to be added and compiled first.
  PS_LinkScriptEvents("WORLDMAP");
  // Discards what was printed so far, so the next Output holds the text of the tick alone.
  Output();
  PS_EventTick(1);
  // "died" stands before "tick" because the event runs to its end inside SetActorHealth, before
  // OnTick reaches its next statement.
  EXPECT_EQ(Output(), "died " + k + "\r\ntick " + std::to_string(mo->health) + "\r\n");
  EXPECT_LE(mo->health, 0);
  // Here the killing script is a different one from the script that holds the event, so one script
  // runs nested in another and the outer one must then carry on to print "after".
  const std::string out =
      Run("SetActorHealth(" + K(other->key) + ", -1); WritelnFmt('after %d', [GetActorHealth(" + K(other->key) + ")]);");
  EXPECT_EQ(out, "died " + K(other->key) + "\r\nafter " + std::to_string(other->health) + "\r\n");
  EXPECT_LE(other->health, 0);
}

}  // namespace
