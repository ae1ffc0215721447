// Definitions through the patch parser into the tables, the definition
// writers, and the round trips of the written texts.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_argv.h"
#include "actordef/deh_actions.h"
#include "actordef/deh_settings.h"
#include "actordef/info_common.h"
#include "actordef/info_export.h"
#include "actordef/sc_defwriter.h"
#include "actordef/sc_params.h"
#include "Base/d_pelkor_streams.h"
#include "lang_fixture.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/packs.h"

namespace {

// Actors and a weapon that use every property, the flag spellings, every
// state form and goto.
const char* const kFixture = R"(
// The hound and its kin.
ACTOR Hound 3100
{
  Health 150
  Radius 20
  Height 48
  Speed 12
  Mass 400
  PainChance 128
  ReactionTime 4
  MinMissileChance 100
  MeleeDamage 7
  MeleeRange 64
  SeeSound DSDGSIT
  PainSound DSDGPAIN
  DeathSound dsdgdth
  ActiveSound DSDGACT
  Obituary "%o was bitten"
  Gender Male
  Scale 0.5
  Gravity 0.25
  MaxStepHeight 24
  GibHealth 40
  MONSTER
  +FLOORCLIP +MF_EX_LOOKALLAROUND CANPASS
  States
  {
  Spawn:
    DOGS AB 10 A_Look
    Loop
  See:
    DOGS CDEF 3 A_Chase
    Loop
  Melee:
    DOGS G 8 A_FaceTarget
    DOGS H 8 BRIGHT
    Goto See
  Pain:
    DOGS I 2 A_Pain
    Goto See+2
  Death:
    DOGS J 8
    DOGS K 8 A_Scream
    DOGS L RANDOMSELECT(2, 6) A_Fall
    DOGS M -1
  XDeath:
    DOGS N 5
    Tail: DOGS O 5
    DOGS P 5
    Goto Tail
  }
}

ACTOR Puppy : Hound 3101
{
  Health 40
  -SOLID
  Scale 32768
  States
  {
  Spawn:
    DOGS a 10 A_Look
    Wait
  }
}

ACTOR Ball
{
  PROJECTILE
  Speed 20
  Damage 5
  RenderStyle Add
  Alpha 0.75
  States
  {
  Spawn:
    PUFF A 2 BRIGHT
    PUFF B RANDOMRANGE(1, 4) BRIGHT
    Loop
  Death:
    PUFF CD 3
    Stop
  }
}

WEAPON WP_PISTOL
{
  Ammo AM_BULLET
  States
  {
  Ready:
    DOGS A 1
    Loop
  Up:
    DOGS A 1
    Loop
  Down:
    DOGS A 1
    Loop
  Attack:
    DOGS B 4
    DOGS C 4
    Goto Ready
  Flash:
    DOGS D 3 BRIGHT
    Stop
  }
}
)";

class TablesTest : public LangTest {
 protected:
  void SetUp() override {
    LangTest::SetUp();
    parse = true;
  }
  int32_t Type(const char* name) { return Info_GetMobjNumForName(name); }
};

TEST_F(TablesTest, DefinitionsBecomeTypesAndStates) {
  const int32_t types = nummobjtypes, count = numstates;
  const std::string w = Read(kFixture);
  EXPECT_EQ(w, "");
  ASSERT_EQ(nummobjtypes, types + 3);
  EXPECT_EQ(statenames->Count(), numstates);
  const int32_t hound = Type("Hound"), puppy = Type("Puppy"), ball = Type("Ball");
  ASSERT_EQ(hound, types);
  ASSERT_EQ(puppy, types + 1);
  ASSERT_EQ(ball, types + 2);

  const mobjinfo_t& h = mobjinfo[hound];
  EXPECT_EQ(h.hektednum, 3100);
  EXPECT_EQ(h.spawnhealth, 150);
  EXPECT_EQ(h.radius, 20 * FRACUNIT);
  EXPECT_EQ(h.height, 48 * FRACUNIT);
  EXPECT_EQ(h.speed, 12);
  EXPECT_EQ(h.mass, 400);
  EXPECT_EQ(h.painchance, 128);
  EXPECT_EQ(h.scale, FRACUNIT / 2);
  EXPECT_EQ(h.gravity, FRACUNIT / 4);
  EXPECT_EQ(h.maxstepheight, 24 * FRACUNIT);
  EXPECT_EQ(h.gender, gender_Male);
  EXPECT_EQ(h.seesound, S_GetSoundNumForName("DSDGSIT"));
  EXPECT_EQ(h.seesound, int32_t(sfx_dgsit));
  EXPECT_EQ(h.deathsound, int32_t(sfx_dgdth));
  EXPECT_EQ(h.obituary.str(), "%O WAS BITTEN");
  EXPECT_EQ(h.flags, 0x400006u);  // SOLID SHOOTABLE COUNTKILL
  EXPECT_TRUE(h.flags_ex & (1u << 30));   // LOOKALLAROUND
  EXPECT_TRUE(h.flags2_ex & (1u << 10));  // FLOORCLIP
  EXPECT_TRUE(h.flags2_ex & (1u << 14));  // PASSMOBJ

  // Spawn: two states looping; See: four; Pain leads to the third See state.
  const int32_t sp = h.spawnstate;
  EXPECT_EQ(sp, count);
  EXPECT_EQ(states[sp].nextstate, sp + 1);
  EXPECT_EQ(states[sp + 1].nextstate, sp);
  EXPECT_EQ(DEH_ActionNameOf(states[sp].action.acp1), "LOOK");
  EXPECT_EQ(states[h.meleestate + 1].frame, FF_FULLBRIGHT | 7);
  EXPECT_EQ(states[h.meleestate + 1].nextstate, h.seestate);
  EXPECT_EQ(states[h.painstate].nextstate, h.seestate + 2);
  const state_t& fall = states[h.deathstate + 2];
  EXPECT_EQ(fall.tics, 2);
  EXPECT_EQ(fall.tics2, 6);
  EXPECT_EQ(fall.flags_ex, 0x40u);
  EXPECT_EQ(states[h.deathstate + 3].tics, -1);
  EXPECT_EQ(states[h.xdeathstate + 2].nextstate, h.xdeathstate + 1);
  EXPECT_EQ(statenames->IndexOfToken("S_HOUND_TAIL"), h.xdeathstate + 1);

  // The child keeps the parent's states and changes its own.
  const mobjinfo_t& p = mobjinfo[puppy];
  EXPECT_EQ(p.inheritsfrom, hound);
  EXPECT_EQ(p.flags, 0x400004u);
  EXPECT_EQ(p.scale, FRACUNIT / 2);
  EXPECT_EQ(p.seestate, h.seestate);
  EXPECT_EQ(states[p.spawnstate].frame, 32);
  EXPECT_EQ(states[p.spawnstate].nextstate, p.spawnstate);

  const mobjinfo_t& b = mobjinfo[ball];
  EXPECT_EQ(b.speed, 20 * FRACUNIT);
  EXPECT_EQ(b.renderstyle, mrs_add);
  EXPECT_EQ(b.alpha, 49152);
  EXPECT_EQ(states[b.spawnstate + 1].flags_ex, 0x80u);
  EXPECT_EQ(states[b.deathstate + 1].nextstate, 0);

  const weaponinfo_t& wp = weaponinfo[wp_pistol];
  EXPECT_EQ(wp.ammo, am_bullet);
  EXPECT_EQ(states[wp.atkstate + 1].nextstate, wp.readystate);
  EXPECT_EQ(states[wp.flashstate].nextstate, 0);
  EXPECT_EQ(wp.holdatkstate, 0);
}

TEST_F(TablesTest, StateDefNamesBeyondTheTableAreIgnored) {
  std::string names;
  for (int i = 0; i < numstates + 3; i++) names += "N" + std::to_string(i) + (i % 10 == 9 ? "\n" : " ");
  testsupport::TempDir dir;
  TKStringList wads;
  wads.Add(testsupport::WadBuilder().lump("STATEDEF", names).save(dir, "a.wad"));
  ASSERT_GT(W_InitMultipleFiles(&wads), 0);
  capture.take();
  SC_ParseStateDefLumps();
  const std::string w = capture.take();
  EXPECT_TRUE(Has(w, "STATEDEF names more than the 137 states, \"N137\" at line 14")) << w;
  EXPECT_EQ(statenames->Count(), numstates);
  EXPECT_EQ(statenames->IndexOfToken("N136"), 136);
  // The names of new states stay on their states.
  Read("ACTOR Hound\n{\nStates\n{\nSpawn:\nDOGS A 1\nFoo: DOGS B 1\nGoto Foo\n}\n}\n");
  const int32_t sp = mobjinfo[Type("Hound")].spawnstate;
  EXPECT_EQ(statenames->IndexOfToken("S_HOUND_FOO"), sp + 1);
  EXPECT_EQ(states[sp + 1].nextstate, sp + 1);
  W_ShutDown();
  for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
}

TEST_F(TablesTest, EmbeddedPatchesAndExternalScriptsFromThePacks) {
  testsupport::TempDir dir;
  PAK_InitFileSystem();
  dir.write("pack/a.pk3", testsupport::ZipBuilder()
                              .deflated("first.deh", "Frame 3\nDuration = 31\n")
                              .deflated("second.deh", "Frame 3\nDuration = 32\nFrame 4\nDuration = 41\n")
                              .stored("scripts/ext.phs", "program Ext;\nbegin\nend.\n")
                              .bytes()
                              .data);
  dir.write("pack/b.pk3", testsupport::ZipBuilder().deflated("sub/second.deh", "Frame 5\nDuration = 51\n").bytes().data);
  ASSERT_TRUE(PAK_AddFile(dir.file("pack/")));
  // In the order written; DEH_PARSE takes the last entry of a name, the ALL
  // form every entry.
  EXPECT_EQ(Read("DEH_PARSE second.deh first.deh\n"), "");
  EXPECT_EQ(states[3].tics, 31);
  EXPECT_EQ(states[5].tics, 51);
  EXPECT_NE(states[4].tics, 41);
  EXPECT_EQ(Read("DEH_PARSE_ALL second.deh\nDEH_PARSE nosuch.deh\n"), "");
  EXPECT_EQ(states[3].tics, 32);
  EXPECT_EQ(states[4].tics, 41);
  Read("GLOBAL EXTERNAL SCRIPT Ext ext.phs\nEXTERNAL SCRIPT Missing nosuch.phs\n");
  const auto& s = PS_PendingScripts();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].id, "Ext");
  EXPECT_TRUE(s[0].global);
  EXPECT_TRUE(Has(s[0].text, "program Ext;"));
  EXPECT_EQ(s[1].text, "");
  EXPECT_FALSE(s[1].global);
  PAK_ShutDown();
}

TEST_F(TablesTest, ReplacementTakesOverTheType) {
  mobjinfo[MT_DOGS].hektednum = 3001;
  const int32_t types = nummobjtypes;
  EXPECT_EQ(Read("ACTOR Hellhound replaces Dog\n{\nHealth 999\n}\n"), "");
  EXPECT_EQ(nummobjtypes, types);
  EXPECT_EQ(mobjinfo[MT_DOGS].spawnhealth, 999);
  EXPECT_EQ(mobjinfo[MT_DOGS].hektednum, 3001);
  EXPECT_EQ(Info_GetMobjNumForName("Hellhound"), MT_DOGS);
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(3001), MT_DOGS);
}

TEST_F(TablesTest, AnActorWithoutANumberIsNotFoundAsMapThingZero) {
  const int32_t before = Info_GetMobjNumForEditorNumber(0);
  Read("ACTOR Nobody\n{\nHealth 1\n}\n");
  EXPECT_EQ(mobjinfo[Type("Nobody")].hektednum, -1);
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(0), before);
}

// Whether the state chains from a and b behave alike: walked side by side,
// every pair of states has the same sprite, frame, durations, flags and
// action, and both end (null state, or lasting for ever) at the same step.
// The written text may repeat states of another label, so the chains are
// compared by behaviour, not by their numbers.
::testing::AssertionResult SameChains(int32_t a, int32_t b) {
  std::set<std::pair<int32_t, int32_t>> seen;
  for (int step = 0; !seen.count({a, b}); step++) {
    seen.insert({a, b});
    if ((a <= 0) != (b <= 0)) return ::testing::AssertionFailure() << "one chain ends at step " << step;
    if (a <= 0) return ::testing::AssertionSuccess();
    const state_t &x = states[a], &y = states[b];
    auto action = [](const state_t& s) {
      return DEH_ActionNameOf(s.action.acp1) + (s.params ? " " + s.params->Text : std::string());
    };
    if (x.sprite != y.sprite || x.frame != y.frame || x.tics != y.tics || x.flags_ex != y.flags_ex ||
        action(x) != action(y) || ((x.flags_ex & 0xC0) && x.tics2 != y.tics2))
      return ::testing::AssertionFailure() << "states " << a << " and " << b << " differ at step " << step;
    if (x.tics < 0) return ::testing::AssertionSuccess();
    a = x.nextstate;
    b = y.nextstate;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(TablesTest, WrittenDefinitionsReadBackToTheSameTypes) {
  Read(kFixture);
  const int32_t types = nummobjtypes;
  std::string text;
  for (int32_t t = 0; t < types; t++) text += SC_GetActordefText(t);
  capture.take();
  const std::string w = Read(text);
  ASSERT_EQ(nummobjtypes, 2 * types) << w;
  for (int32_t t = 0; t < types; t++) {
    SCOPED_TRACE(Info_GetMobjName(t));
    const mobjinfo_t& a = mobjinfo[t];
    const mobjinfo_t& b = mobjinfo[types + t];
    EXPECT_EQ(UpperCaseText(Info_GetMobjName(types + t)), UpperCaseText(Info_GetMobjName(t)));
    EXPECT_EQ(a.inheritsfrom < 0, b.inheritsfrom < 0);
    if (a.inheritsfrom >= 0) {
      EXPECT_EQ(UpperCaseText(Info_GetMobjName(b.inheritsfrom)), UpperCaseText(Info_GetMobjName(a.inheritsfrom)));
    }
    EXPECT_EQ(b.hektednum, a.hektednum);
    const struct {
      const char* what;
      int32_t x, y;
    } fields[] = {
        {"spawnhealth", a.spawnhealth, b.spawnhealth}, {"radius", a.radius, b.radius},
        {"height", a.height, b.height},                {"speed", a.speed, b.speed},
        {"mass", a.mass, b.mass},                      {"damage", a.damage, b.damage},
        {"painchance", a.painchance, b.painchance},    {"reactiontime", a.reactiontime, b.reactiontime},
        {"seesound", a.seesound, b.seesound},          {"painsound", a.painsound, b.painsound},
        {"deathsound", a.deathsound, b.deathsound},    {"activesound", a.activesound, b.activesound},
        {"attacksound", a.attacksound, b.attacksound}, {"meleedamage", a.meleedamage, b.meleedamage},
        {"scale", a.scale, b.scale},                   {"gravity", a.gravity, b.gravity},
        {"pushfactor", a.pushfactor, b.pushfactor},    {"friction", a.friction, b.friction},
        {"vspeed", a.vspeed, b.vspeed},                {"meleerange", a.meleerange, b.meleerange},
        {"maxstepheight", a.maxstepheight, b.maxstepheight}, {"gibhealth", a.gibhealth, b.gibhealth},
        {"minmissilechance", a.minmissilechance, b.minmissilechance},
        {"renderstyle", a.renderstyle, b.renderstyle}, {"gender", a.gender, b.gender},
        {"flags", int32_t(a.flags), int32_t(b.flags)}, {"flags_ex", int32_t(a.flags_ex), int32_t(b.flags_ex)},
        {"flags2_ex", int32_t(a.flags2_ex), int32_t(b.flags2_ex)},
        {"flags3_ex", int32_t(a.flags3_ex), int32_t(b.flags3_ex)},
        {"flags4_ex", int32_t(a.flags4_ex), int32_t(b.flags4_ex)},
    };
    for (const auto& f : fields) EXPECT_EQ(f.y, f.x) << f.what;
    if (a.renderstyle != 0) {
      EXPECT_EQ(b.alpha, a.alpha);
    }
    EXPECT_EQ(UpperCaseText(b.obituary.str()), UpperCaseText(a.obituary.str()));
    const int32_t starts[][2] = {{a.spawnstate, b.spawnstate}, {a.seestate, b.seestate},
                                 {a.meleestate, b.meleestate}, {a.missilestate, b.missilestate},
                                 {a.painstate, b.painstate},   {a.deathstate, b.deathstate},
                                 {a.xdeathstate, b.xdeathstate}, {a.raisestate, b.raisestate},
                                 {a.healstate, b.healstate},   {a.crashstate, b.crashstate},
                                 {a.interactstate, b.interactstate}};
    for (const auto& s : starts) {
      EXPECT_EQ(s[0] > 0, s[1] > 0);
      if (s[0] <= 0 || s[1] <= 0) continue;
      EXPECT_TRUE(SameChains(s[0], s[1]));
    }
  }
}

TEST_F(TablesTest, WriterForms) {
  Read(kFixture);
  const std::string hound = SC_GetActordefText(Type("Hound"));
  struct row_t {
    const char* part;
  };
  const row_t rows[] = {
      {"ACTOR \"HOUND\" 3100\r\n{\r\n  Health 150\r\n  Width 20\r\n  Height 48\r\n"},
      {"  Scale 0.5000\r\n  Gravity 0.2500\r\n"},
      {"  Seesound DGSIT\r\n"},
      {"  Obituary \"%O WAS BITTEN\"\r\n"},
      {"  Gender Male\r\n"},
      {"  MaxStepHeight 24.0000\r\n"},
      {"  +MF_SOLID\r\n  +MF_SHOOTABLE\r\n  +MF_COUNTKILL\r\n"},
      {"  +MF2_EX_FLOORCLIP\r\n"},
      {"  States\r\n  {\r\n    Spawn:\r\n    {\r\n      DOGS A 10 LOOK\r\n      DOGS B 10 LOOK\r\n      Loop\r\n    }\r\n"},
      {"    Melee:\r\n    {\r\n      DOGS G 8 FACETARGET\r\n      DOGS H 8 BRIGHT\r\n      Goto See\r\n    }\r\n"},
      // A chain into the middle of another label repeats its states.
      {"    Pain:\r\n    {\r\n      DOGS I 2 PAIN\r\n      DOGS E 3 CHASE\r\n      DOGS F 3 CHASE\r\n      Goto See\r\n"},
      {"      DOGS L RANDOMSELECT(2,6) FALL\r\n      DOGS M -1\r\n    }\r\n"},
      {"    Xdeath:\r\n    {\r\n      DOGS N 5\r\n      DOGS O 5\r\n      DOGS P 5\r\n      Goto Xdeath+1\r\n    }\r\n"},
  };
  for (const row_t& r : rows) EXPECT_TRUE(Has(hound, r.part)) << r.part << "\n" << hound;
  EXPECT_FALSE(Has(hound, "Pushfactor"));
  EXPECT_FALSE(Has(hound, "Friction"));
  const std::string ball = SC_GetActordefText(Type("Ball"));
  EXPECT_TRUE(Has(ball, "PUFF B RANDOMRANGE(1,4) BRIGHT\r\n      Loop\r\n")) << ball;
  EXPECT_TRUE(Has(ball, "PUFF D 3\r\n      Stop\r\n")) << ball;
  EXPECT_TRUE(Has(ball, "Renderstyle ADD\r\n  Alpha 0.7500\r\n")) << ball;
  // Alpha without a render style is not written.
  mobjinfo[MT_DOGS].alpha = FRACUNIT / 2;
  mobjinfo[MT_DOGS].renderstyle = 0;
  const std::string dogs = SC_GetActordefText(MT_DOGS);
  EXPECT_TRUE(Has(dogs, "// MT_DOGS\r\nACTOR \"")) << dogs;
  EXPECT_FALSE(Has(dogs, "Alpha"));
  EXPECT_FALSE(Has(dogs, "Renderstyle"));

  const std::string pistol = SC_GetWeapondefText(wp_pistol);
  EXPECT_TRUE(Has(pistol, "// WP_PISTOL\r\nWEAPON WP_PISTOL\r\n{\r\n  Ammo AM_BULLET\r\n  States\r\n")) << pistol;
  EXPECT_TRUE(Has(pistol, "DOGS C 4\r\n      Goto Ready\r\n")) << pistol;
}

TEST_F(TablesTest, SettingsTextOfTheUnchangedProgramParsesBackWithoutWarnings) {
  std::unique_ptr<TKStringList> text(DEH_SettingsText());
  ASSERT_GT(text->Count(), 100);
  EXPECT_EQ(text->Get(0), "Patch File for DeHackEd");
  EXPECT_EQ(text->Get(text->Count() - 2), "# End of file");
  EXPECT_GE(text->IndexOf("Thing 1"), 0);
  mobjinfo[MT_DOGS].flags = 0x2;
  mobjinfo[MT_DOGS].flags_ex = 0x80000000u;  // a bit without a name
  std::unique_ptr<TKStringList> dogs(DEH_SettingsText());
  const int32_t thing = dogs->IndexOf("Thing " + std::to_string(MT_DOGS + 1));
  ASSERT_GE(thing, 0);
  EXPECT_EQ(dogs->Get(thing + 25), "Bits = MF_SOLID");
  EXPECT_EQ(dogs->Get(thing + 26), "Flags_ex = 0");
  std::memcpy(&mobjinfo[MT_DOGS], &mobjinfo_builtin[MT_DOGS], sizeof(mobjinfo_t));

  std::vector<mobjinfo_t> types(mobjinfo, mobjinfo + nummobjtypes);
  std::vector<state_t> rows(states, states + numstates);
  weaponinfo_t weapons[NUMWEAPONS];
  std::memcpy(weapons, weaponinfo, sizeof(weapons));
  const int32_t count = numstates, ntypes = nummobjtypes;
  capture.take();
  DEH_Parse(*text);
  EXPECT_EQ(capture.take(), "");
  ASSERT_EQ(numstates, count);
  ASSERT_EQ(nummobjtypes, ntypes);
  for (int32_t t = 0; t < ntypes; t++) {
    SCOPED_TRACE(t);
    mobjinfo_t a = types[size_t(t)], b = mobjinfo[t];
    // Names and texts come back in upper case, the translucent bit of the
    // first word as the first bit of the second.
    EXPECT_EQ(UpperCaseText(Info_NameToString(b.name)), UpperCaseText(Info_NameToString(a.name)));
    if (a.flags & 0x80000000u) {
      a.flags &= ~0x80000000u;
      a.flags_ex |= 1;
    }
    EXPECT_EQ(UpperCaseText(b.obituary.str()), UpperCaseText(a.obituary.str()));
    EXPECT_EQ(UpperCaseText(b.hitobituary.str()), UpperCaseText(a.hitobituary.str()));
    std::memcpy(a.name, b.name, sizeof(a.name));
    a.obituary = b.obituary;
    a.hitobituary = b.hitobituary;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << Info_GetMobjName(t);
  }
  for (int32_t n = 1; n < count; n++) {
    SCOPED_TRACE(n);
    const state_t &a = rows[size_t(n)], &b = states[n];
    EXPECT_EQ(b.sprite, a.sprite);
    EXPECT_EQ(b.frame, a.frame);
    EXPECT_EQ(b.tics, a.tics);
    EXPECT_EQ(b.tics2, a.tics2);
    EXPECT_EQ(b.action.acp1, a.action.acp1);
    EXPECT_EQ(b.nextstate, a.nextstate);
    EXPECT_EQ(b.misc1, a.misc1);
    EXPECT_EQ(b.misc2, a.misc2);
    EXPECT_EQ(b.flags_ex, a.flags_ex);
  }
  EXPECT_EQ(std::memcmp(weapons, weaponinfo, sizeof(weapons)), 0);
}

TEST_F(TablesTest, SettingsTextAfterDefinitionsParsesBack) {
  Read(kFixture);
  std::unique_ptr<TKStringList> text(DEH_SettingsText());
  const int32_t hound = Type("Hound");
  const mobjinfo_t saved = mobjinfo[hound];
  mobjinfo[hound].spawnhealth = 1;
  mobjinfo[hound].flags = 0;
  capture.take();
  DEH_Parse(*text);
  EXPECT_EQ(capture.take(), "");
  EXPECT_EQ(mobjinfo[hound].spawnhealth, saved.spawnhealth);
  EXPECT_EQ(mobjinfo[hound].flags, saved.flags);
  EXPECT_EQ(mobjinfo[hound].flags2_ex, saved.flags2_ex);
}

TEST_F(TablesTest, CsvTables) {
  std::unique_ptr<TKStringList> types(DEH_MobjInfoCSV());
  ASSERT_EQ(types->Count(), nummobjtypes + 1);
  EXPECT_EQ(types->Get(0).substr(0, 31), "\"id\";\"Name\";\"Inheritsfrom\";\"Id ");
  EXPECT_EQ(types->Get(1).substr(0, 4), "\"0\";");
  EXPECT_TRUE(Has(types->Get(nummobjtypes), "\"" + std::to_string(nummobjtypes - 1) + "\";"));

  std::unique_ptr<TKStringList> st(DEH_StatesCSV());
  ASSERT_EQ(st->Count(), numstates + 1);
  EXPECT_EQ(st->Get(0).substr(0, 46), "\"Name\";\"id\";\"Sprite Number\";\"Sprite Subnumber\"");
  EXPECT_EQ(st->Get(1), "\"S_NULL\";\"0\";\"0\";\"0\";\"0\";\"-1\";\"0\";\"NULL\";\"0\";\"0\";\"0\"");
  EXPECT_EQ(st->Get(2).substr(0, 16), "\"S_BLOOD1\";\"1\";\"");
  // Every row has as many fields as the header.
  const int fields = Count(st->Get(0), ";");
  for (int32_t i = 2; i < st->Count(); i++) EXPECT_EQ(Count(st->Get(i), ";"), fields) << st->Get(i);

  std::unique_ptr<TKStringList> sp(DEH_SpritesCSV());
  EXPECT_EQ(sp->Get(0), "\"id\";\"Sprite\"");
  EXPECT_EQ(sp->Get(1), "1;\"TNT1\"");
  EXPECT_EQ(sp->Count(), numspritenames + 1);

  // Quotes inside values become blanks in the states table.
  Read("ACTOR Quoted\n{\nStates\n{\nSpawn:\nDOGS A 1 A_Jump(128, \"Spawn\")\nStop\n}\n}\n");
  std::unique_ptr<TKStringList> st2(DEH_StatesCSV());
  const state_t& jump = states[mobjinfo[Type("Quoted")].spawnstate];
  ASSERT_NE(jump.params, nullptr);
  ASSERT_TRUE(Has(jump.params->Text, "\""));
  std::string codep = "JUMP " + jump.params->Text;
  for (char& c : codep)
    if (c == '"') c = ' ';
  const std::string row = st2->Get(mobjinfo[Type("Quoted")].spawnstate + 1);
  EXPECT_TRUE(Has(row, ";\"" + TrimText(codep) + "\";")) << row;
  EXPECT_EQ(Count(row, "\""), 2 * (fields + 1)) << row;

  EXPECT_EQ(DEH_StateCSVName(136), "S_NONE");
  EXPECT_EQ(DEH_StateCSVName(137), "S_STATE_137");
}

TEST_F(TablesTest, StateOwners) {
  Read(kFixture);
  Info_InitStateOwners();
  const std::string text = DEH_StateOwnersText();
  const int32_t sp = mobjinfo[Type("Hound")].spawnstate, see = mobjinfo[Type("Hound")].seestate;
  // Type names come back from the patch parser in upper case.
  EXPECT_TRUE(Has(text, "\r\n" + statenames->Get(sp) + "=\"HOUND\"\r\n")) << text;
  EXPECT_TRUE(Has(text, "\r\n" + statenames->Get(see) + "=\"HOUND\" \"PUPPY\"\r\n")) << text;
  EXPECT_EQ(text.substr(0, 9), "S_NULL=\r\n");
}

TEST_F(TablesTest, ExportNumberForms) {
  struct row_t {
    int32_t value;
    const char* text;
  };
  const row_t fixed[] = {{0x100000, "16 * FRACUNIT"}, {0x10000, "FRACUNIT"}, {-0x10000, "-FRACUNIT"},
                         {0x18000, "98304"},          {65535, "65535"},   {-0x30000, "-3 * FRACUNIT"},
                         {0, "0"}};
  for (const row_t& r : fixed) EXPECT_EQ(Info_FixedText(r.value), r.text) << r.value;
  EXPECT_EQ(Info_FlagsText(0x2000C06, 0), "MF_SOLID or MF_SHOOTABLE or MF_DROPOFF or MF_PICKUP or MF_NOTDMATCH");
  EXPECT_EQ(Info_FlagsText(0, 0), "0");
  EXPECT_EQ(Info_FlagsText(0x80000000u, 1), "0");
  EXPECT_EQ(Info_QuotedText("O'Neil"), "'O''Neil'");
  EXPECT_EQ(Info_StateText(-1), "Ord(S_NULL)");
  EXPECT_EQ(Info_StateText(111), "Ord(S_DOGS_RUN1)");
  EXPECT_EQ(Info_StateText(200), "200");
  EXPECT_EQ(Info_TypeIndexText(0), "Ord(MT_PLAYER)");
  EXPECT_EQ(Info_TypeIndexText(-5), "-1");
  EXPECT_EQ(Info_SoundText(23), "Ord(HK_NUMSFX)");
  EXPECT_EQ(Info_SoundText(-1), "Ord(sfx_None)");
  EXPECT_EQ(Info_SpriteText(SPR_SP00 + 5), "Ord(SPR_SP05)");
  EXPECT_EQ(Info_SpriteText(109), "109");

  const std::string all = Info_ExportMobjAssignments(0, 1);
  EXPECT_TRUE(Has(all, "  mobjinfo[Ord(MT_PLAYER)].name := 'PLAYER';\r\n")) << all;
  EXPECT_EQ(Has(all, "  mobjinfo[Ord(MT_PLAYER)].pushfactor := DEFPUSHFACTOR;\r\n"),
            mobjinfo[MT_PLAYER].pushfactor == DEFPUSHFACTOR) << all;
  EXPECT_TRUE(Has(all, "  mobjinfo[Ord(MT_PLAYER)].radius := " + Info_FixedText(mobjinfo[MT_PLAYER].radius) + ";\r\n"));
  const std::string st = Info_ExportStateAssignments(HK_NUMSTATES - 2, HK_NUMSTATES);
  EXPECT_TRUE(Has(st, "  states[Ord(S_DOGS_RAISE6)].sprite := Ord(SPR_DOGS);\r\n")) << st;
  const std::string cst = Info_ExportMobjConst(mobjinfo_builtin, 1);
  TKStringList lines;
  lines.SetTextStr(cst);
  bool found = false;
  for (int32_t i = 0; i < lines.Count(); i++)
    if (lines.Strings(i).rfind("    name: 'PLAYER';", 0) == 0) {
      EXPECT_EQ(lines.Strings(i).size(), 79u + 4u + 4u);
      EXPECT_EQ(lines.Strings(i).substr(79), " // name");
      found = true;
    }
  EXPECT_TRUE(found) << cst;
  EXPECT_EQ(lines.Get(lines.Count() - 1), "  )");
}

TEST_F(TablesTest, SaveCommandsStayInsideTheProgramFolder) {
  EXPECT_EQ(DEH_SafeOutputName("test", "bex"), M_WritableFileName("test.bex"));
  EXPECT_EQ(DEH_SafeOutputName("a.b", "csv"), M_WritableFileName("a.b"));
  for (const char* bad : {"/tmp/x", "../x", "sub/../../x", "..\\x", "c:\\x"}) {
    SCOPED_TRACE(bad);
    capture.take();
    EXPECT_EQ(DEH_SafeOutputName(bad, "txt"), "");
    EXPECT_TRUE(Has(capture.take(), "leaves the program's folder"));
  }
}

}  // namespace
