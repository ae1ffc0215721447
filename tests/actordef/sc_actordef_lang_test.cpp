// The actor definition language as far as the patch text it writes: headers,
// properties, flags, state blocks, gotos, weapons, thinkers, scripts and
// aliases. The tables themselves are checked in sc_actordef_tables_test.
#include <gtest/gtest.h>

#include "Base/i_io.h"
#include "actordef/info_h.h"
#include "game/d_main.h"
#include "lang_fixture.h"

namespace {

// The fixture's parse switch is off here, so a definition is turned into patch text and collected
// but not applied to the tables. Each row must give exactly one patch, even when the text ends
// right after the header. A missing parent or number is written as -1, which keeps it apart from
// the explicit number 0 of the last row.
TEST_F(LangTest, HeadersGiveNameParentNumberAndSection) {
  struct row_t {
    const char* text;
    const char* section;
    const char* parent;
    const char* id;
  };
  const row_t rows[] = {
      {"ACTOR Foo", "NewThing \"Foo\"", "-1", "-1"},
      {"ACTOR Foo: Dogs\nHealth 5", "NewThing \"Foo\"", "\"Dogs\"", "-1"},
      {"ACTOR Foo : Dogs\nHealth 5", "NewThing \"Foo\"", "\"Dogs\"", "-1"},
      {"ACTOR Foo inherits Dogs\nHealth 5", "NewThing \"Foo\"", "\"Dogs\"", "-1"},
      {"ACTOR Foo inheritsfrom Dogs 3005", "NewThing \"Foo\"", "\"Dogs\"", "3005"},
      {"ACTOR Foo 3004\nHealth 5", "NewThing \"Foo\"", "-1", "3004"},
      // Without a number of its own an actor has none: map things of type 0
      // do not find it.
      {"ACTOR Foo\nHealth 5", "NewThing \"Foo\"", "-1", "-1"},
      {"ACTOR Foo 0", "NewThing \"Foo\"", "-1", "0"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.text);
    Read(r.text);
    // The size is asserted, not just expected, because the lines below index the first patch and
    // would read past an empty vector.
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].substr(0, patches[0].find("\r\n")), r.section);
    EXPECT_EQ(Key(patches[0], "Inheritsfrom = "), r.parent);
    EXPECT_EQ(Key(patches[0], "Id # = "), r.id);
  }
}

TEST_F(LangTest, ReplacesCopiesTheTypeAndItsNumber) {
  // The fields are set before the text is read, since the patch copies the replaced type's values
  // as they stand at that moment. They need no restoring: the fixture builds the info tables anew
  // for each test.
  mobjinfo[MT_DOGS].hektednum = 3001;
  mobjinfo[MT_DOGS].spawnhealth = 77;
  mobjinfo[MT_DOGS].flags = 0x6;  // SOLID, SHOOTABLE
  Read("ACTOR BigDog replaces Dog\nSpeed 12");
  ASSERT_EQ(patches.size(), 1u);
  const std::string& p = patches[0];
  // Thing numbers in a patch count from 1 while the type numbers count from 0, hence the added 1.
  EXPECT_EQ(p.substr(0, p.find("\r\n")), "Thing " + std::to_string(MT_DOGS + 1));
  EXPECT_EQ(Key(p, "Id # = "), "3001");
  EXPECT_EQ(Key(p, "Hit Points = "), "77");
  // Speed comes from the definition itself, while the number, the hit points and the bits around
  // it come from the replaced type.
  EXPECT_EQ(Key(p, "Speed = "), "12");
  EXPECT_EQ(Key(p, "Bits = "), "MF_SOLID MF_SHOOTABLE ");
  EXPECT_EQ(Key(p, "Initial Frame = "), "OriginalFrame " + std::to_string(mobjinfo[MT_DOGS].spawnstate));
  // The new name leads to the old type's slot, although the patch was never parsed: the name is
  // registered while the definition is read.
  EXPECT_EQ(Info_GetMobjNumForName("BigDog"), MT_DOGS);

  // REPLACES as a property, against a number given on the header.
  std::string w = Read("ACTOR Other 3002\nReplaces Dog\nHealth 1");
  EXPECT_TRUE(Has(w, "Replaces keyword found but points to a new hektednum 3001, old hektednum=3002")) << w;
  // Given as a property, REPLACES does not turn the patch into a change of the existing thing: its
  // section still opens with NewThing.
  EXPECT_EQ(patches[0].substr(0, 9), "NewThing ");
  w = Read("ACTOR Other\nHealth 1\nReplaces NoSuchThing\n");
  EXPECT_TRUE(Has(w, "Replaces keyword points to an unknown mobj NoSuchThing")) << w;
}

TEST_F(LangTest, PropertiesAndTheirUnits) {
  struct row_t {
    const char* property;
    const char* key;
    const char* value;
  };
  // Fixed-point values have 16 fraction bits, so 0.5 becomes 0.5 * 65536 = 32768. Scale 64 is
  // still multiplied, to 4194304, but Scale 32768 is taken as fixed point already and passes
  // unchanged. Not each property is converted: SpriteDX 300 stays 300 while SpriteDY 10 becomes
  // 655360. The unknown render style and gender fall back to a default, and the empty output
  // expected below means they do so silently.
  const row_t rows[] = {
      {"Scale 0.5", "Scale = ", "32768"},
      {"Scale 32768", "Scale = ", "32768"},
      {"Scale 64", "Scale = ", "4194304"},
      {"Gravity 0.25", "Gravity = ", "16384"},
      {"Friction 49152", "Friction = ", "49152"},
      {"Pushfactor 0.5", "Pushfactor = ", "32768"},
      {"SpriteDX 300", "Sprite DX = ", "300"},
      {"SpriteDY 10", "Sprite DY = ", "655360"},
      {"Alpha 0.5", "Alpha = ", "32768"},
      {"MaxStepHeight 24", "Max Step Height = ", "1572864"},
      {"Vspeed 2", "VSpeed = ", "131072"},
      {"Radius 20", "Width = ", "1310720"},
      {"Width 16", "Width = ", "1048576"},
      {"Height 56", "Height = ", "3670016"},
      {"FastSpeed 20", "Fast Speed = ", "20"},
      {"FastSpeed 20", "Normal Speed = ", "0"},
      {"RenderStyle Add", "Renderstyle = ", "ADD"},
      {"RenderStyle Nonsense", "Renderstyle = ", "NORMAL"},
      {"Gender Female", "Gender = ", "Female"},
      {"Gender Nonsense", "Gender = ", "Default"},
      {"DefaultTransparent", "Alpha = ", "43909"},
      {"DefaultAdditive", "Renderstyle = ", "ADD"},
      {"Obituary \"%o was bitten\"", "Obituary = ", "\"%o was bitten\""},
      {"Dropitem Dogs", "Dropitem = ", "Dogs"},
      {"MeleeRange 64", "Melee Range = ", "64"},
      {"GibHealth -40", "Gib Health = ", "-40"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.property);
    const std::string w = Read(std::string("ACTOR Foo 1\n") + r.property + "\n");
    EXPECT_EQ(w, "");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(Key(patches[0], r.key), r.value);
  }
  // An unknown word names the actor and its number.
  const std::string w = Read("ACTOR Foo 7\nWobble 3\n");
  EXPECT_TRUE(Has(w, "Unknown token \"Wobble\" found while parsing mobj \"Foo\" (hektednum=7)")) << w;
}

TEST_F(LangTest, MissileSpeedIsConvertedOnlyForTheProjectileCombination) {
  struct row_t {
    const char* body;
    const char* speed;
  };
  // PROJECTILE turns Speed 10 into 10 * 65536 = 655360, but leaves 3000 as it is. The other three
  // rows ask for a missile in another way, and their speed stays a plain number.
  const row_t rows[] = {
      {"PROJECTILE\nSpeed 10", "655360"},
      {"+PROJECTILE\nSpeed 3000", "3000"},
      {"+MISSILE\nSpeed 10", "10"},
      {"DEFAULTMISSILE\nSpeed 10", "10"},
      {"MF_MISSILE\nSpeed 10", "10"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.body);
    Read(std::string("ACTOR Ball\n") + r.body + "\n");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(Key(patches[0], "Speed = "), r.speed);
  }
}

TEST_F(LangTest, FlagSpellingsAndOrder) {
  struct row_t {
    const char* flags;
    const char* key;
    const char* text;
  };
  // Names are written in the order they were read, without the prefix they were given with and
  // with a blank after each. A minus removes what stands before it only, so +FLOAT -FLOAT leaves
  // nothing and is written as 0, while -FLOAT FLOAT keeps the flag. MONSTER adds names with the
  // MF_ prefix, and -SOLID still finds MF_SOLID among them. One word can also stand for several
  // flags, as FULLVOLSOUNDS does.
  const row_t rows[] = {
      {"SOLID +SHOOTABLE MF_NOGRAVITY +MF_FLOAT", "Bits = ", "SOLID SHOOTABLE NOGRAVITY FLOAT "},
      {"+FLOAT -FLOAT", "Bits = ", "0"},
      {"-FLOAT FLOAT", "Bits = ", "FLOAT "},
      {"MONSTER -SOLID", "Bits = ", "MF_SHOOTABLE MF_COUNTKILL "},
      {"+MF_EX_BOSS MF_EX_GHOST +LOOKALLAROUND", "flags_ex = ", "BOSS GHOST LOOKALLAROUND "},
      {"CANPASS", "flags2_ex = ", "PASSMOBJ "},
      {"+CANPASS -CANPASS", "flags2_ex = ", "0"},
      {"FRIENDLY +DONTSPLASH", "flags2_ex = ", "FRIEND NOHITFLOOR "},
      {"MF2_DONTDRAW +MF2_EX_JUMPUP", "flags2_ex = ", "DONTDRAW JUMPUP "},
      {"FULLVOLSOUNDS", "flags2_ex = ", "FULLVOLACTIVE FULLVOLDEATH FULLVOLSEE FULLVOLPAIN FULLVOLATTACK "},
      {"+MF3_EX_FLOORBOUNCE MF3_WALLBOUNCE", "flags3_ex = ", "FLOORBOUNCE WALLBOUNCE "},
      {"SOLID", "flags4_ex = ", "0"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.flags);
    const std::string w = Read(std::string("ACTOR Foo\n") + r.flags + "\n");
    EXPECT_EQ(w, "");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(Key(patches[0], r.key), r.text);
  }
  // Clearing a flag removes the parent's spelling of it as well.
  mobjinfo[MT_DOGS].flags = 0x6;
  // The parent's bits 0x6 arrive as MF_SOLID and MF_SHOOTABLE. The first -SOLID has to remove the
  // prefixed name, and the second the plain one that SOLID added in between.
  Read("ACTOR Pup : Dog\n-SOLID\nSOLID -SOLID\n");
  EXPECT_EQ(Key(patches[0], "Bits = "), "MF_SHOOTABLE ");
  // The alias holds only while a flag is matched.
  const std::string w = Read("ACTOR Foo\nCANPASS\nHealth 3\n");
  EXPECT_EQ(w, "");
  // Health follows the aliased flag directly and must still be read as a property with its own
  // value.
  EXPECT_EQ(Key(patches[0], "Hit Points = "), "3");
}

TEST_F(LangTest, DeleteFlagNameDropsEverySpelling) {
  // The names that stay come back in upper case with a blank after each, so shootable becomes
  // SHOOTABLE.
  EXPECT_EQ(SC_DeleteFlagName("MF_SOLID SOLID MF_EX_SOLID shootable ", "SOLID"), "SHOOTABLE ");
  EXPECT_EQ(SC_DeleteFlagName("MF2_EX_JUMPUP FLOAT", "MF2_EX_JUMPUP"), "FLOAT ");
  // An empty name returns the list untouched, without even the closing blank that the other calls
  // add.
  EXPECT_EQ(SC_DeleteFlagName("A B", ""), "A B");
}

TEST_F(LangTest, StateLines) {
  struct row_t {
    const char* line;
    int frames;
    const char* frame0;  // the lines of frame 0 from Sprite Number to Codep Frame
  };
  // A plain duration fills both duration fields, while RANDOMSELECT(2, 8) puts 2 in the first and
  // 8 in the second. The frame letter is counted from capital A, so a small a gives 97 - 65 = 32.
  // BRIGHT is recognised before or after the action, and a line without an action gets A_Null.
  const row_t rows[] = {
      {"DOGS A 10 A_Look", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = 0\r\nDuration = 10\r\nDuration 2 = 10\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = A_Look\r\n"},
      {"DOGS A 10 BRIGHT A_Chase", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = Bright 0\r\nDuration = 10\r\nDuration 2 = 10\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = A_Chase\r\n"},
      {"DOGS A 10 A_Chase BRIGHT", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = Bright 0\r\nDuration = 10\r\nDuration 2 = 10\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = A_Chase\r\n"},
      {"DOGS A 10 A_Jump(128, \"See\") // comment", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = 0\r\nDuration = 10\r\nDuration 2 = 10\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = A_Jump(128, \"See\")\r\n"},
      {"DOGS A 10 A_Jump(64, 2) BRIGHT", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = Bright 0\r\nDuration = 10\r\nDuration 2 = 10\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = A_Jump(64, 2)\r\n"},
      {"DOGS A 10 JUMP (64, 2)", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = 0\r\nDuration = 10\r\nDuration 2 = 10\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = JUMP (64, 2)\r\n"},
      {"DOGS A RANDOMSELECT(2, 8)", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = 0\r\nDuration = 2\r\nDuration 2 = 8\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = A_Null\r\n"},
      {"DOGS a -1", 1,
       "Sprite Number = DOGS\r\nSprite Subnumber = 32\r\nDuration = -1\r\nDuration 2 = -1\r\n"
       "Next Frame = NewFrame 0\r\nCodep Frame = A_Null\r\n"},
      {"DOGS ABC 4 BRIGHT", 3,
       "Sprite Number = DOGS\r\nSprite Subnumber = Bright 0\r\nDuration = 4\r\nDuration 2 = 4\r\n"
       "Next Frame = NewFrame 1\r\nCodep Frame = A_Null\r\n"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.line);
    // The block is left open on purpose for the expected values: the text ends after the line, so
    // its last state repeats itself. That is why the rows with one frame expect NewFrame 0 as the
    // next frame, and the row with three expects NewFrame 1 for its first.
    const std::string w = Read(std::string("ACTOR Foo\n{\nStates\n{\nSpawn:\n") + r.line + "\n");
    EXPECT_EQ(w, "");
    ASSERT_EQ(patches.size(), 1u);
    const std::string f = Frame(patches[0], 0);
    // The comparison stops at the first field after the action, so the rows need not list the rest
    // of the frame.
    EXPECT_EQ(f.substr(0, f.find("Unknown 1")), r.frame0);
    EXPECT_EQ(Count(patches[0], "Frame NewFrame "), r.frames);
  }
  Read("ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS A RANDOMRANGE 2 8\n}\n}\n");
  // Here the two bounds stand without brackets or a comma, and the line must still be read as a
  // random range, which shows as a flag on the frame.
  EXPECT_TRUE(Has(Frame(patches[0], 0), "Flags_ex = 128\r\n"));
}

TEST_F(LangTest, FlowKeywordsAndGotos) {
  struct row_t {
    const char* block;
    std::vector<const char*> next;  // Next Frame of each new frame
  };
  // New frames are numbered from 0 in reading order, whatever label they stand under. In the row
  // with Goto See+2, Spawn takes frame 0 and See frames 1 to 3, so the target is 1 + 2 = 3. Goto
  // Death-1 goes back from frame 1 to frame 0, which belongs to another label. A goto may name a
  // label that comes later, so it can only be settled once the labels after it are known. Stop
  // leads to the original frame 0.
  const row_t rows[] = {
      {"Spawn:\nDOGS AB 10 A_Look\nLoop", {"NewFrame 1", "NewFrame 0"}},
      {"Spawn:\nDOGS A 10\nStop", {"OriginalFrame 0"}},
      {"Spawn:\nDOGS AB 10\nWait", {"NewFrame 1", "NewFrame 1"}},
      // After Loop a state line without a label continues the run.
      {"Spawn:\nDOGS A 10\nLoop\nDOGS B 5\nLoop", {"NewFrame 0", "NewFrame 0"}},
      {"Spawn:\nSee:\nDOGS A 10\nLoop", {"NewFrame 0"}},
      {"Spawn:\nDOGS A 10\nSee:\nDOGS BCD 5\nGoto See+2", {"NewFrame 1", "NewFrame 2", "NewFrame 3", "NewFrame 3"}},
      {"Spawn:\nDOGS A 10\nGoto See+1\nSee:\nDOGS BC 5\nGoto Spawn", {"NewFrame 2", "NewFrame 2", "NewFrame 0"}},
      {"Spawn:\nDOGS A 10\nFoo:\nDOGS B 5\nGoto Foo", {"NewFrame 1", "NewFrame 1"}},
      {"Spawn:\nDOGS A 10\nDeath:\nDOGS B 5\nGoto Death-1", {"NewFrame 1", "NewFrame 0"}},
      {"Spawn:\nDOGS A 10\nGoto Heal\nHeal:\nDOGS B 5\nStop", {"NewFrame 1", "OriginalFrame 0"}},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.block);
    Read(std::string("ACTOR Foo\n{\nStates\n{\n") + r.block + "\n}\n}\n");
    ASSERT_EQ(patches.size(), 1u);
    for (size_t i = 0; i < r.next.size(); i++)
      EXPECT_EQ(Key(Frame(patches[0], int(i)), "Next Frame = "), r.next[i]) << i;
    // The length of the list is also the number of frames expected, so a frame too many fails here
    // even if the listed ones are right.
    EXPECT_EQ(Count(patches[0], "Frame NewFrame "), int(r.next.size()));
  }
  // Another type's standard label, and the parent's through SUPER.
  const std::string see = "OriginalFrame " + std::to_string(mobjinfo[MT_DOGS].seestate);
  Read("ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS A 10\nGoto Dog::See\n}\n}\n");
  EXPECT_EQ(Key(Frame(patches[0], 0), "Next Frame = "), see);
  // Super stands for the parent named on the header, so the expected frame is the same as for
  // Dog::See above.
  Read("ACTOR Foo : Dog\n{\nStates\n{\nMelee:\nDOGS A 10\nGoto Super::See\n}\n}\n");
  EXPECT_EQ(Key(Frame(patches[0], 0), "Next Frame = "), see);
  // The parent's standard labels are known from the start: See is immediate.
  Read("ACTOR Foo : Dog\n{\nStates\n{\nMelee:\nDOGS A 10\nGoto See+1\n}\n}\n");
  // The definition has no See of its own, so the offset is added to the parent's state and the
  // result is an original frame, not a new one.
  EXPECT_EQ(Key(Frame(patches[0], 0), "Next Frame = "),
            "OriginalFrame " + std::to_string(mobjinfo[MT_DOGS].seestate + 1));
}

TEST_F(LangTest, UnknownGotoWarnsAndLeadsToTheNullState) {
  const std::string w = Read("ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS A 10\nGoto Nowhere+2\n}\n}\n");
  // The message gives the label in upper case together with its offset. The offset is not applied
  // to the fallback: the frame leads to 0, not to 2.
  EXPECT_TRUE(Has(w, "Unknown label \"goto NOWHERE+2\"")) << w;
  EXPECT_EQ(Key(Frame(patches[0], 0), "Next Frame = "), "OriginalFrame 0");
}

TEST_F(LangTest, StateNamesAndCustomLabels) {
  const int32_t before = statenames->Count();
  Read("ACTOR Dog2\n{\nStates\n{\nSpawn:\nDOGS A 10\nFire: DOGS BC 5\nLoop\n}\n}\n");
  // Three letters on two lines make three states. They are counted from the size before the read,
  // because the built-in names are in the list already.
  ASSERT_EQ(statenames->Count(), before + 3);
  EXPECT_EQ(statenames->Get(before), "S_DOG20");
  // A state under a custom label carries three names in one entry, parted by commas: the numbered
  // one, the one made from the label and the one qualified by the actor. The unlabelled state
  // before it has the numbered name alone, S_DOG2 followed by 0.
  EXPECT_EQ(statenames->Get(before + 1), "S_DOG21,S_DOG2_FIRE,Dog2::S_DOG2_FIRE");
  EXPECT_EQ(Key(patches[0], "Owner = "), "Dog2");
  // A later definition reaches the custom label by its generated name.
  Read("ACTOR Cat\n{\nStates\n{\nSpawn:\nDOGS A 10\nGoto S_DOG2_FIRE\n}\n}\n");
  // The index of the name in the list serves as the state number, so the second definition finds a
  // state of the first although no patch was parsed in between.
  EXPECT_EQ(Key(Frame(patches[0], 0), "Next Frame = "), "OriginalFrame " + std::to_string(before + 1));
}

TEST_F(LangTest, CustomLabelAfterAFlowKeywordIsSkippedWithAWarning) {
  const std::string w = Read("ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS A 10\nStop\nExtra:\nDOGS B 5\nSee:\nDOGS C 5\nStop\n}\n}\n");
  EXPECT_TRUE(Has(w, "Label \"Extra:\" at line 8")) << w;
  // Extra is dropped together with its DOGS B line, which leaves two frames. See ends the
  // skipping, and its state becomes frame 1.
  EXPECT_EQ(Count(patches[0], "Frame NewFrame "), 2);
  EXPECT_EQ(Key(patches[0], "First Moving Frame = "), "NewFrame 1");
}

TEST_F(LangTest, TheStateArrayHoldsAtMost512States) {
  std::string text = "ACTOR Big\n{\nStates\n{\nSpawn:\n";
  // Each line adds the 25 letters A to Y. Twenty lines make 500 states, the next one passes 512
  // after 12 letters, and it and the three lines after it each warn, which gives the 4 warnings
  // below.
  for (int i = 0; i < 24; i++) text += "DOGS ABCDEFGHIJKLMNOPQRSTUVWXY 1\n";  // 600 states
  const std::string w = Read(text + "Loop\n}\n}\n");
  EXPECT_EQ(Count(patches[0], "Frame NewFrame "), 512);
  EXPECT_EQ(Count(w, "Object has more than 512 states"), 4);  // the line of 512, then three more
  // Loop still works on the cut run: the last state kept, number 511, leads back to the first.
  EXPECT_EQ(Key(Frame(patches[0], 511), "Next Frame = "), "NewFrame 0");
}

TEST_F(LangTest, TheLastStateOfADefinition) {
  // Runs off the end of the text: repeats itself.
  Read("ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS ABC 4");
  // Three letters make frames 0 to 2, and the last of them names itself as the next frame.
  EXPECT_EQ(Key(Frame(patches[0], 2), "Next Frame = "), "NewFrame 2");
  // Before a top-level keyword: stops; the next actor is read after.
  Read("ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS A 4\nACTOR Bar\nHealth 2\n");
  // The braces of the first actor are never closed, yet the second header starts a definition of
  // its own with its own patch.
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(Key(Frame(patches[0], 0), "Next Frame = "), "OriginalFrame 0");
  EXPECT_EQ(patches[1].substr(0, 14), "NewThing \"Bar\"");
  // After the closing braces, with a stray word: repeats itself.
  Read("ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS AB 4\n}\n}\nstray\n");
  EXPECT_EQ(Key(Frame(patches[0], 1), "Next Frame = "), "NewFrame 1");
  // Two actors whose second header follows the first's properties.
  Read("ACTOR One\nHealth 1\nACTOR Two\nHealth 2\n");
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(Key(patches[0], "Hit Points = "), "1");
  EXPECT_EQ(Key(patches[1], "Hit Points = "), "2");
}

TEST_F(LangTest, Weapons) {
  // The frames of the weapon count from 0 again although an actor with a state was read just
  // before. Ready is frame 0, Up 1, Down 2, Attack 3, Fire2 4 and 5, and Flash 6.
  const std::string w = Read(
      "ACTOR Shot\n{\nStates\n{\nSpawn:\nDOGS A 1\nLoop\n}\n}\n"
      "WEAPON WP_PISTOL\n{\nAmmo AM_BULLET\nStates\n{\n"
      "Ready:\nPISG A 1 A_WeaponReady\nLoop\n"
      "Up:\nPISG A 1 A_Raise\nLoop\n"
      "Down:\nPISG A 1 A_Lower\nLoop\n"
      "Attack:\nPISG B 4\nFire2: PISG C 4 A_FirePistol\nPISG D 4 A_ReFire\nGoto Ready\n"
      "Flash:\nPISF A 7 BRIGHT\nGoto Fire2\n}\n}\n");
  EXPECT_EQ(w, "");
  ASSERT_EQ(patches.size(), 2u);
  const std::string& p = patches[1];
  // The weapon is given by name in the header but by number in the patch.
  EXPECT_EQ(p.substr(0, p.find("\r\n")), "WEAPON 1");
  EXPECT_EQ(Key(p, "Ammo Type = "), "0");
  // Up fills the DESELECT frame and Down the SELECT frame, which is easy to swap by mistake when
  // the labels are changed.
  EXPECT_EQ(Key(p, "DESELECT Frame = "), "NewFrame 1");
  EXPECT_EQ(Key(p, "SELECT Frame = "), "NewFrame 2");
  EXPECT_EQ(Key(p, "BOBBING Frame = "), "NewFrame 0");
  EXPECT_EQ(Key(p, "SHOOTING Frame = "), "NewFrame 3");
  // The definition has no label for this frame, and the field is still written, with the original
  // frame 0.
  EXPECT_EQ(Key(p, "HOLD SHOOTING Frame = "), "OriginalFrame 0");
  EXPECT_EQ(Key(p, "FIRING Frame = "), "NewFrame 6");
  EXPECT_EQ(Key(Frame(p, 5), "Next Frame = "), "NewFrame 0");
  // Flash jumps to a custom label inside the Attack run, frame 4, and not to the start of Attack
  // at frame 3.
  EXPECT_EQ(Key(Frame(p, 6), "Next Frame = "), "NewFrame 4");
  EXPECT_FALSE(Has(p, "Owner = "));
  // A weapon has no actor name to build state names from, so its number takes that place, and the
  // custom label follows it.
  EXPECT_GE(statenames->IndexOfToken("S_WEAPON1_FIRE2"), 0);
  // An unknown word names the weapon.
  const std::string w2 = Read("WEAPON 2\nWobble\n");
  EXPECT_TRUE(Has(w2, "Unknown token \"Wobble\" found while parsing weapon \"2\"")) << w2;
}

TEST_F(LangTest, Thinkers) {
  Read("THINKER Timer 7001\nSCRIPT MyScript\nREPEAT 3 TIMES\nINTERVAL 35\n");
  ASSERT_EQ(patches.size(), 1u);
  const std::string& p = patches[0];
  EXPECT_EQ(p.substr(0, p.find("\r\n")), "NewThing \"Timer\"");
  EXPECT_EQ(Key(p, "Id # = "), "7001");
  EXPECT_EQ(Key(p, "Hit Points = "), "10000");
  EXPECT_EQ(Key(p, "flags2_ex = "), "DONTDRAW ");
  // Each repetition becomes a frame of its own: three frames that last 35 each and call the
  // script, the last of which leads to the original frame 0.
  EXPECT_EQ(Count(p, "Frame NewFrame "), 3);
  EXPECT_EQ(Key(Frame(p, 0), "Duration = "), "35");
  EXPECT_EQ(Key(Frame(p, 0), "Codep Frame = "), "A_RunScript(MyScript)");
  EXPECT_EQ(Key(Frame(p, 2), "Next Frame = "), "OriginalFrame 0");

  struct row_t {
    const char* text;
    int frames;
    const char* warning;
  };
  // A row with 0 frames expects the declaration to be refused: a warning and no patch at all. The
  // interval must not be 0 and the repeat count must not be negative. The number is looked for on
  // the line of the name only, so 7002 on the next line does not count as one and SCRIPT after it
  // is not reached.
  const row_t rows[] = {
      {"THINKER T1\nINTERVAL 5 SCRIPT S\n", 1, ""},
      {"THINKER T1\nSCRIPT S REPEAT FOREVER\n", 1, ""},
      {"THINKER T1 7005 SCRIPT S REPEAT 1 TIME\n", 1, ""},
      // A word on the name's line is the editor number, even SCRIPT.
      {"THINKER T1 SCRIPT S\n", 0, "\"THINKER\" T1 does not have script"},
      {"THINKER T1\n7002 SCRIPT S\n", 0, "\"THINKER\" T1 does not have script"},
      {"THINKER T1\nSCRIPT S\nINTERVAL 0\n", 0, "Thinker T1 has invalid interval=0"},
      {"THINKER T1\nSCRIPT S\nREPEAT -2\n", 0, "Thinker T1 has negative repeat count=-2"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string w = Read(r.text);
    // An empty warning in the row means that nothing may be printed, which is stricter than
    // skipping the check.
    if (*r.warning) {
      EXPECT_TRUE(Has(w, r.warning)) << w;
    } else {
      EXPECT_EQ(w, "");
    }
    EXPECT_EQ(patches.size(), r.frames ? 1u : 0u);
    if (r.frames) {
      EXPECT_EQ(Count(patches[0], "Frame NewFrame "), r.frames);
    }
  }
  // A huge count keeps the first 512 states and stops after them.
  const std::string big = Read("THINKER T1\nSCRIPT S\nREPEAT 2000000000\n");
  EXPECT_TRUE(Has(big, "Thinker T1 has repeat count=2000000000, only 512 states are kept")) << big;
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(Count(patches[0], "Frame NewFrame "), 512);
  EXPECT_EQ(Key(Frame(patches[0], 511), "Next Frame = "), "OriginalFrame 0");
  // FOREVER loops on its one state.
  Read("THINKER T1\nSCRIPT S\nREPEAT FOREVER\n");
  EXPECT_EQ(Key(Frame(patches[0], 0), "Next Frame = "), "NewFrame 0");
  // REPEAT 2 TIME leaves TIME, which ends the declaration.
  Read("THINKER T1\nSCRIPT S\nREPEAT 2 TIME\n");
  EXPECT_EQ(Count(patches[0], "Frame NewFrame "), 2);
}

TEST_F(LangTest, AThinkerRightAfterAThinkerIsReadAsOne) {
  // No blank line or closing word parts the declarations, so THINKER itself has to end the one
  // before it. T2 carries an interval to show that it goes to the right declaration.
  const std::string w = Read("THINKER T1\nSCRIPT S1\nTHINKER T2\nSCRIPT S2\nINTERVAL 2\nTHINKER T3\nSCRIPT S3\n");
  EXPECT_EQ(w, "");
  ASSERT_EQ(patches.size(), 3u);
  const char* const names[] = {"T1", "T2", "T3"};
  const char* const scripts[] = {"S1", "S2", "S3"};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(patches[i].substr(0, patches[i].find("\r\n")), FormatText("NewThing \"%s\"", names[i]));
    EXPECT_EQ(Key(Frame(patches[i], 0), "Codep Frame = "), FormatText("A_RunScript(%s)", scripts[i]));
  }
  EXPECT_EQ(Key(Frame(patches[1], 0), "Duration = "), "2");
  // The second declaration's SCRIPT word starts no inline script.
  EXPECT_TRUE(PS_PendingScripts().empty());
}

TEST_F(LangTest, InlineAndExternalScripts) {
  // The first script holds a line where ENDSCRIPT is indented and followed by words, which must
  // stay part of its text. The second one ends with EndScript and a full stop, so neither the
  // letter case nor the stop matters there.
  const std::string w = Read(
      "SCRIPT First\nline one\n  ENDSCRIPT is text\nline three\nENDSCRIPT\n"
      "GLOBAL SCRIPT Second;\nbody\nEndScript.\n"
      "COMPILED SCRIPT Third third.phout\n"
      "GLOBAL Wrong\n"
      "SCRIPT Last\nkept line 1\nkept line 2");
  const auto& s = PS_PendingScripts();
  // GLOBAL Wrong adds no script, so four remain of the five declarations.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].id, "First");
  // Lines are joined with a carriage return and line feed, with none after the last line.
  EXPECT_EQ(s[0].text, "line one\r\n  ENDSCRIPT is text\r\nline three");
  EXPECT_FALSE(s[0].global);
  EXPECT_EQ(s[1].id, "Second");
  EXPECT_EQ(s[1].text, "body");
  EXPECT_TRUE(s[1].global);
  EXPECT_TRUE(s[2].compiled);
  EXPECT_EQ(s[2].id, "Third");
  // A compiled script is only named here with its file, so its text stays empty.
  EXPECT_EQ(s[2].text, "");
  // A script that runs to the end of the text keeps its last line.
  EXPECT_EQ(s[3].text, "kept line 1\r\nkept line 2");
  EXPECT_TRUE(Has(w, "Script \"Last\" started at line 11 has no ENDSCRIPT")) << w;
  EXPECT_TRUE(Has(w, "Unknown token \"Wrong\" found, \"SCRIPT\" expected")) << w;
  EXPECT_TRUE(Has(w, "PS_AddSourceScript(): Adding script \"First\"")) << w;

  // Names that would leave the packs are refused.
  const size_t before = PS_PendingScripts().size();
  const std::string w2 = Read("COMPILED SCRIPT Bad ../../etc/passwd\nCOMPILED SCRIPT Bad2 \\etc\\passwd\n");
  // One name climbs out through parent folders and the other starts at the root, and each must be
  // refused on its own.
  EXPECT_EQ(Count(w2, "Refusing script file name"), 2) << w2;
  // Read clears the collected patches but not the pending scripts, so the four from above are
  // still there and the count is compared with them.
  EXPECT_EQ(PS_PendingScripts().size(), before);
}

TEST_F(LangTest, ActorAliases) {
  // The three words form one group: Dog is known already, and both other names, including the
  // quoted one with a blank in it, are tied to its type.
  std::string w = Read("ACTORALIAS Dog Hound \"Big Hound\"\n");
  EXPECT_EQ(w, "");
  EXPECT_EQ(Info_GetMobjNumForName("Hound"), MT_DOGS);
  EXPECT_EQ(Info_GetMobjNumForName("Big Hound"), MT_DOGS);
  w = Read("ACTORALIAS Lonely\n");
  EXPECT_TRUE(Has(w, "Invalid alias declaration \"\"Lonely\"\"")) << w;
  w = Read("ACTORALIAS Nope1 Nope2\n");
  // With no known name in the group there is no type to tie the others to.
  EXPECT_TRUE(Has(w, "Can not match aliases \"Nope1\" and \"Nope2\"")) << w;
}

TEST_F(LangTest, DevelopmentModeListsTheTextAndThePatch) {
  devparm = true;
  const std::string out = Read("ACTOR Foo\nHealth 3\n");
  // The switch is global and the fixture does not restore it, so it is turned off here before
  // later tests could print their listings too.
  devparm = false;
  EXPECT_TRUE(Has(out, "SC_ParseActordefLump(): Parsing ACTORDEF lump:\r\n000001: ACTOR Foo\r\n000002: Health 3\r\n"))
      << out;
  // The match is exact, so the message's own spelling has to be kept here.
  EXPECT_TRUE(Has(out, "SC_SubmitParsedData(): Submiting actordef lump to DEH subsystem:\r\nNewThing \"Foo\""));
}

TEST_F(LangTest, DamagedDefinitionsWarnWithoutStopping) {
  const char* const texts[] = {
      "ACTOR",
      "ACTOR Foo :",
      "ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS",
      "ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS A",
      "ACTOR Foo\n{\nStates\n{\nSpawn:\nGoto\n",
      "ACTOR Foo\n{\nStates\n{\nSpawn:\nLoop\nStop\nWait\n",
      "ACTOR Foo\nHealth\n",
      "ACTOR Foo\nScale x\n",
      "WEAPON",
      "WEAPON 1 ammo",
      "THINKER",
      "THINKER T SCRIPT",
      "SCRIPT",
      "GLOBAL",
      "ACTORALIAS",
      "}}}{{{ ((( )))",
      "ACTOR Foo\n{\nStates\n{\nSpawn:\nDOGS A RANDOMSELECT\n",
  };
  // No result is checked: a text passes if reading it comes to an end. The fixture is not set up
  // again between the texts, so each also runs on the names and scripts that earlier ones left
  // behind.
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    Read(t);
  }
}

}  // namespace
