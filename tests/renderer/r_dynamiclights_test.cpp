/*
 * Follows dynamic lights from script text to the values worked out for a tic. SC_ParceDynamicLight
 * adds lights to a shared list and hangs pairs of actor type and light index on the states;
 * R_CalcDynamicLight then sets the current colour, size and offset from leveltime and
 * lightrandomindex. All of this is global, so the fixture rebuilds the actor tables and clears the
 * lights before each test. Parsing a second text adds to what is there, so tests that need a fresh
 * list call R_DynamicLightsDone first.
 */
#include "renderer/r_dynamiclights.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_states.h"
#include "play/p_tick.h"
#include "support/capture.h"
#include "support/tempdir.h"
#include "support/voxels.h"

using namespace testsupport;

namespace {

class DynamicLightTest : public testing::Test {
 protected:
  void SetUp() override {
    // The old actor data is dropped before it is built again, so bindings another test left on the
    // states are gone.
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
    R_DynamicLightsDone();
    savedgldefs = gldefs_as_lightdef;
    leveltime = 0;
    // A known start lets tests name the exact rndtable entries that parsing and flickering will
    // use.
    lightrandomindex = 0;
  }
  void TearDown() override {
    R_DynamicLightsDone();
    Info_ShutDown();
    gldefs_as_lightdef = savedgldefs;
    leveltime = 0;
  }
  // The dog's own states that show its sprite.
  static std::vector<int32_t> DogStates() {
    // The list is handed over to the caller, hence the unique_ptr. The filter drops states in the
    // dog's list that show another sprite than its spawn state.
    std::unique_ptr<TKNumberList> l(Info_GetMobjStateList(MT_DOGS));
    std::vector<int32_t> out;
    for (int32_t i = 0; i < l->Count(); i++)
      if (states[l->Get(i)].sprite == states[mobjinfo[MT_DOGS].spawnstate].sprite) out.push_back(l->Get(i));
    return out;
  }
  static std::vector<int32_t> StatesOf(const char* sprite) {
    std::unique_ptr<TKNumberList> l(Info_FindStatesFromSprite(sprite));
    std::vector<int32_t> out;
    for (int32_t i = 0; i < l->Count(); i++) out.push_back(l->Get(i));
    return out;
  }
  // The (type, light name) pairs of a state.
  static std::set<std::pair<int32_t, std::string>> Pairs(int32_t state) {
    // A set ignores order and repeats, so bindings can be compared without knowing how they were
    // stored. In a stored pair x is the actor type and y the light's index; a state with no list
    // gives an empty set.
    std::set<std::pair<int32_t, std::string>> out;
    const T2DNumberList* l = states[state].dynamiclights;
    for (int32_t i = 0; l && i < l->Count(); i++) out.insert({l->Get(i).x, R_DynamicLight(l->Get(i).y)->name});
    return out;
  }
  static const lightdef_t& Only() {
    EXPECT_EQ(R_NumDynamicLights(), 1);
    return *R_DynamicLight(0);
  }
  PrintCapture cap;
  bool savedgldefs = true;
};

TEST_F(DynamicLightTest, PropertiesAndTheirAliases) {
  struct row_t {
    const char* text;
    std::function<void(const lightdef_t&)> check;
  };
  // Keywords are read in either case, and names are stored in capitals, cut to 32 characters in
  // the last row. A primary property writes both values and a secondary just its own, so order
  // counts: primaryoffset after secondaryoffset replaces both.
  const std::vector<row_t> rows = {
      {"pointlight lamp { color 1.0 0.5 0.25 }",
       [](const lightdef_t& d) {
         EXPECT_EQ(d.kind, lk_point);
         EXPECT_EQ(d.name, "LAMP");
         EXPECT_FLOAT_EQ(d.color1[1], 0.5f);
         EXPECT_FLOAT_EQ(d.color2[2], 0.25f);  // the primary colour sets both
       }},
      {"flickerlight2 f primarycolor 1 1 1 secondarycolor 0 0.5 0",
       [](const lightdef_t& d) {
         EXPECT_EQ(d.kind, lk_flicker);
         EXPECT_FLOAT_EQ(d.color1[1], 1.0f);
         EXPECT_FLOAT_EQ(d.color2[1], 0.5f);  // the secondary changes only itself
       }},
      {"PulseLight p SIZE1 40 SECONDARYSIZE 10 interval 2.0 colorinterval 0.5",
       [](const lightdef_t& d) {
         EXPECT_EQ(d.kind, lk_pulse);
         EXPECT_FLOAT_EQ(d.size1, 40);
         EXPECT_FLOAT_EQ(d.size2, 10);
         EXPECT_EQ(d.interval, 1146880);       // 65536 * 35 / 2
         EXPECT_EQ(d.colorinterval, 4587520);  // 65536 * 35 / 0.5
       }},
      {"pointlight q interval 0 interval -3",
       [](const lightdef_t& d) { EXPECT_EQ(d.interval, 0); }},
      {"flickerlight c chance 0.5 colorchance 1.5",
       [](const lightdef_t& d) {
         EXPECT_EQ(d.chance, 128);  // round(127.5), halves to even
         // Chances are fractions scaled to 255 and clamped, so 1.5 is stored as 255 and a negative
         // one as 0.
         EXPECT_EQ(d.colorchance, 255);
       }},
      {"flickerlight c chance -0.2", [](const lightdef_t& d) { EXPECT_EQ(d.chance, 0); }},
      {"pointlight o offset 1 2 3 offset2 4 5 6 randomoffset",
       [](const lightdef_t& d) {
         EXPECT_FLOAT_EQ(d.offset1[2], 3);
         EXPECT_FLOAT_EQ(d.offset2[0], 4);
         EXPECT_EQ(d.randomoffset, 1);
       }},
      {"pointlight o secondaryoffset 4 5 6 primaryoffset 1 2 3",
       [](const lightdef_t& d) { EXPECT_FLOAT_EQ(d.offset2[1], 2); }},
      {"pointlight ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl",
       [](const lightdef_t& d) { EXPECT_EQ(d.name, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"); }},
  };
  for (const row_t& r : rows) {
    R_DynamicLightsDone();
    SC_ParceDynamicLight(r.text);
    SCOPED_TRACE(r.text);
    ASSERT_EQ(R_NumDynamicLights(), 1);
    const lightdef_t& d = *R_DynamicLight(0);
    // No tic or second is -1, so the first calculation runs even at leveltime 0.
    EXPECT_EQ(d.lasttic, -1);
    r.check(d);
  }
}

TEST_F(DynamicLightTest, DefinitionsEndAtAnUnknownTokenAndDrawTheirPhaseFromTheLightIndex) {
  lightrandomindex = 0;
  // Positions of the play's random streams, kept to prove that parsing leaves them where they
  // were.
  const int32_t p = prndindex, p2 = prndindex2, m = rndindex;
  SC_ParceDynamicLight("pointlight a size 8 stray size 99 pulselight b");
  ASSERT_EQ(R_NumDynamicLights(), 2);
  EXPECT_FLOAT_EQ(R_DynamicLight(0)->size1, 8);  // "size 99" after the stray token is passed over
  // The index is raised before a value is read, and the first draw is the high byte. From 0, this
  // light uses entries 1 and 2 and the next one 3 and 4.
  EXPECT_EQ(R_DynamicLight(0)->phase, rndtable[1] * 256 + rndtable[2]);
  EXPECT_EQ(R_DynamicLight(1)->phase, rndtable[3] * 256 + rndtable[4]);
  EXPECT_EQ(lightrandomindex, 4);
  EXPECT_EQ(prndindex, p);
  EXPECT_EQ(prndindex2, p2);
  EXPECT_EQ(rndindex, m);
}

TEST_F(DynamicLightTest, BadValuesWarnAndAreClamped) {
  SC_ParceDynamicLight("pointlight a\ninterval 0.0001\ncolorinterval 0.00001\n");
  const lightdef_t& d = Only();
  // 65536 * 35 / 0.0001 is about 22.9 billion, far over INT32_MAX, so the limit is stored and the
  // warning gives the line.
  EXPECT_EQ(d.interval, INT32_MAX);
  EXPECT_EQ(d.colorinterval, INT32_MAX);
  EXPECT_NE(cap.text.find("SC_ParceDynamicLight(): Interval 0.0001 out of range at line 2, clamped"), std::string::npos)
      << cap.text;
  EXPECT_NE(cap.text.find("at line 3, clamped"), std::string::npos) << cap.text;
  cap.take();
  R_DynamicLightsDone();
  SC_ParceDynamicLight("pointlight");
  EXPECT_EQ(R_NumDynamicLights(), 0);
  EXPECT_NE(cap.text.find("SC_ParceDynamicLight(): Token expected at line 1\r\n"), std::string::npos) << cap.text;
}

TEST_F(DynamicLightTest, LaterDuplicateWinsForLookUpsAndBindings) {
  SC_ParceDynamicLight("pointlight twin size 1\npointlight TWIN size 2\nobject DOG\nframe DOGS light twin\n");
  ASSERT_EQ(R_NumDynamicLights(), 2);
  // Both names are TWIN once in capitals. The later one is found and bound, while the earlier
  // keeps its place in the list.
  EXPECT_EQ(R_FindDynamicLight("Twin"), 1);
  EXPECT_EQ(R_FindDynamicLight("none"), -1);
  const auto dogs = DogStates();
  ASSERT_FALSE(dogs.empty());
  for (int32_t s : dogs) {
    ASSERT_NE(states[s].dynamiclights, nullptr);
    EXPECT_EQ(states[s].dynamiclights->Get(0).y, 1) << s;
  }
}

TEST_F(DynamicLightTest, FrameNamesBindAllFramesOrOne) {
  SC_ParceDynamicLight("pointlight l\nobject dog {\n  frame DOGSB { light l }\n}\n");
  const auto dogs = DogStates();
  int bound = 0;
  for (int32_t s : dogs) {
    // DOGSB is the sprite DOGS with frame letter B, which is number 1 as A is 0. The mask removes
    // flag bits before the comparison.
    const bool b = (states[s].frame & FF_FRAMEMASK) == 1;
    EXPECT_EQ(!Pairs(s).empty(), b) << s;
    bound += b;
  }
  // With no state at frame B, the loop above would pass without having tested a binding.
  EXPECT_GT(bound, 0);
  SC_ParceDynamicLight("object dog\nframe DOGS light l\n");
  for (int32_t s : dogs) EXPECT_EQ(Pairs(s), (std::set<std::pair<int32_t, std::string>>{{MT_DOGS, "L"}})) << s;
}

TEST_F(DynamicLightTest, ALaterTextReplacesOnlyItsTypesBindings) {
  SC_ParceDynamicLight("pointlight a\npointlight b\npointlight c\nobject -1\nframe DOGS light c\nobject dog\nframe DOGS light a\n");
  // This text names the dog alone, so the dog's pair with A goes, while the pair of type -1 from
  // the first text stays.
  SC_ParceDynamicLight("object dog\nframe DOGS light b\n");
  for (int32_t s : DogStates())
    EXPECT_EQ(Pairs(s), (std::set<std::pair<int32_t, std::string>>{{-1, "C"}, {MT_DOGS, "B"}})) << s;
  // Within one text a type's pairs add up.
  SC_ParceDynamicLight("object dog\nframe DOGS light a\nframe DOGS light c\n");
  for (int32_t s : DogStates())
    EXPECT_EQ(Pairs(s), (std::set<std::pair<int32_t, std::string>>{{-1, "C"}, {MT_DOGS, "A"}, {MT_DOGS, "C"}}))
        << s;
}

TEST_F(DynamicLightTest, ATypeWithoutTheSpriteFallsBackToAllItsStates) {
  SC_ParceDynamicLight("pointlight a\nobject dog\nframe BLUD light a\n");
  // The dog has no state with this sprite, so the light goes to the states that show BLUD, still
  // marked with the dog's type.
  const auto blood = StatesOf("BLUD");
  ASSERT_FALSE(blood.empty());
  for (int32_t s : blood) EXPECT_EQ(Pairs(s), (std::set<std::pair<int32_t, std::string>>{{MT_DOGS, "A"}})) << s;
  for (int32_t s : DogStates()) EXPECT_TRUE(Pairs(s).empty()) << s;
}

TEST_F(DynamicLightTest, BindingProblemsWarnWithTheirLines) {
  struct row_t {
    const char* text;
    const char* warning;
  };
  const std::vector<row_t> rows = {
      {"object NOSUCHTHING\n", "SC_ParceDynamicLight(): Unknown object \"NOSUCHTHING\" at line 2\r\n"},
      {"frame DOGS glow a\n", "SC_ParceDynamicLight(): Unknown token GLOW at line 2\r\n"},
      {"frame DOGS light zz\n", "SC_ParceDynamicLight(): Unknown light ZZ at line 2\r\n"},
      {"frame DOG light a\n", "SC_ParceDynamicLight(): Unknown sprite DOG at line 2\r\n"},
      {"frame QQQQ light a\n", "SC_ParceDynamicLight(): Unknown sprite QQQQ at line 2\r\n"},
      {"frame DOGSZ light a\n",
       "SC_ParceDynamicLight(): Can not determine light owner, line 2: \"FRAME DOGSZ LIGHT A\",\r\n"},
      {"object dog\nframe DOGSZ light a\n",
       "SC_ParceDynamicLight(): Can not determine light for object \"DOG\", line 3: \"FRAME DOGSZ LIGHT A\",\r\n"},
  };
  for (const row_t& r : rows) {
    R_DynamicLightsDone();
    cap.take();
    SC_ParceDynamicLight(std::string("pointlight a object\n") + r.text);
    EXPECT_NE(cap.text.find(r.warning), std::string::npos) << r.text << "\n" << cap.text;
    // A text that warns must bind nothing, so the entire state table is searched.
    for (int32_t s = 0; s < numstates; s++) ASSERT_TRUE(Pairs(s).empty()) << r.text;
  }
}

TEST_F(DynamicLightTest, PointLightsSetTheirValuesOnce) {
  SC_ParceDynamicLight("pointlight a color 1 0 0 size 30 offset 1 2 3");
  leveltime = 7;
  const lightdef_t* d = R_CalcDynamicLight(0);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->color[0], 1);
  EXPECT_FLOAT_EQ(d->size, 30);
  EXPECT_FLOAT_EQ(d->offset[1], 2);
  // A point light stores the tic itself, while a flicker light stores the second, as the cadence
  // test shows.
  EXPECT_EQ(d->lasttic, 7);
  EXPECT_EQ(R_CalcDynamicLight(5), nullptr);
  EXPECT_EQ(R_CalcDynamicLight(-1), nullptr);
}

// Flicker lights change at most once a second, pulse lights once a tic;
// neither touches a play random stream.
TEST_F(DynamicLightTest, UpdateCadence) {
  SC_ParceDynamicLight(
      "flickerlight f color 1 1 1 color2 0 0 0 colorchance 0.5 size 10 size2 20 chance 0.5 offset 0 0 0 offset2 "
      "100 100 100 randomoffset\n"
      "pulselight p color 1 1 1 color2 0 0 0 colorinterval 1 size 10 size2 20 interval 1\n");
  const int32_t p = prndindex, p2 = prndindex2;
  struct step_t {
    int32_t tic;
    bool flickerdraws;  // the flicker light redraws its chances and offsets
  };
  // Tics 0 to 34 are second 0, 35 to 69 second 1, and 70 starts second 2, so new draws are due at
  // 0, 35 and 70.
  const std::vector<step_t> steps = {{0, true}, {1, false}, {34, false}, {35, true}, {69, false}, {70, true}};
  float lastpulse = -1;
  for (const step_t& s : steps) {
    leveltime = s.tic;
    // Read just before the flicker light and compared before the pulse light runs, so a change can
    // be put down to the flicker light.
    const int32_t before = lightrandomindex;
    const lightdef_t* f = R_CalcDynamicLight(0);
    EXPECT_EQ(lightrandomindex != before, s.flickerdraws) << s.tic;
    EXPECT_EQ(f->lasttic, s.tic / 35);
    // A flicker light picks one of its two sizes. The pulse light moves between them, so below it
    // is checked for its range and for a change at each step.
    EXPECT_TRUE(f->size == 10 || f->size == 20);
    for (float o : f->offset) EXPECT_TRUE(o >= 0 && o <= 100);
    const lightdef_t* q = R_CalcDynamicLight(1);
    EXPECT_EQ(q->lasttic, s.tic);
    EXPECT_GE(q->size, 10);
    EXPECT_LE(q->size, 20);
    EXPECT_NE(q->size, lastpulse) << s.tic;
    lastpulse = q->size;
  }
  EXPECT_EQ(prndindex, p);
  EXPECT_EQ(prndindex2, p2);
}

TEST_F(DynamicLightTest, ChancesPickThePrimaryByTheRandomValue) {
  struct row_t {
    const char* chance;
    int32_t stored;
  };
  // 0.004 * 255 is 1.02, stored as 1, the smallest chance that can still pick the primary.
  for (const row_t& r : std::vector<row_t>{{"1.0", 255}, {"0.004", 1}, {"0.5", 128}}) {
    R_DynamicLightsDone();
    SC_ParceDynamicLight(std::string("flickerlight f color 1 0 0 color2 0 1 0 size 5 size2 6 colorchance ") +
                         r.chance);
    ASSERT_EQ(R_DynamicLight(0)->colorchance, r.stored);
    int primaries = 0;
    // Steps of 35 tics put each call in a new second; within the same second the flicker light
    // would keep its last choice.
    for (int32_t t = 0; t < 35 * 256; t += 35) {
      leveltime = t;
      const int32_t at = lightrandomindex;
      const lightdef_t* d = R_CalcDynamicLight(0);
      // The colour is decided by the first value drawn after the current index, wrapped at 256. It
      // must be below the stored chance, so a stored 1 needs a table value of 0, and a table value
      // of 255 gives the secondary even at a chance of 1.0.
      EXPECT_EQ(d->color[0] == 1, rndtable[(at + 1) & 255] < r.stored) << r.chance << " " << t;
      EXPECT_FLOAT_EQ(d->size, 5);  // no size chance and no interval: the primary
      primaries += d->color[0] == 1;
    }
    EXPECT_GT(primaries, 0) << r.chance;
  }
}

TEST_F(DynamicLightTest, InitReadsLightdefAndGldefsByTheSetting) {
  TempDir dir;
  VoxelEnv env{dir};
  ZipBuilder z;
  z.stored("LIGHTDEF.txt", "pointlight packlight");
  const std::string pack = z.save(dir, "lights.pk3");
  // Definitions are read in a fixed order: the LIGHTDEF lump, then GLDEFS if the setting is on,
  // then the pack. Without GLDEFS the pack's light moves from index 2 to 1.
  for (const bool gl : {true, false}) {
    gldefs_as_lightdef = gl;
    env.Start({pack}, {{"LIGHTDEF", "pointlight lumplight"}, {"GLDEFS", "pointlight gllight"}});
    R_InitDynamicLights();
    EXPECT_TRUE(lightdefinitionsfound);
    EXPECT_EQ(R_FindDynamicLight("lumplight"), 0) << gl;
    EXPECT_EQ(R_FindDynamicLight("gllight"), gl ? 1 : -1);
    EXPECT_EQ(R_FindDynamicLight("packlight"), gl ? 2 : 1);
    env.Stop();
  }
  // With no definitions to read, the flag must go back to false and the list must be empty,
  // although the round before filled both.
  env.Start();
  R_InitDynamicLights();
  EXPECT_FALSE(lightdefinitionsfound);
  EXPECT_EQ(R_NumDynamicLights(), 0);
}

}  // namespace
