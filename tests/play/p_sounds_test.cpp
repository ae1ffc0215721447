/*
 * Calls the actor sound functions and compares what they play with the fixture's hookcalls, a list
 * of text records in call order. Each check clears that list, runs one or more sound calls and
 * then matches the whole list, so an extra or missing record fails too. The variant lists, the
 * setting full_sounds and the random indexes are globals, so the fixture sets up or restores what
 * would leak from one test into the next.
 */
#include <gtest/gtest.h>

#include "Base/d_pelkor_lists.h"
#include "Base/m_defaults.h"
#include "play/p_sounds.h"
#include "play_fixture.h"

namespace {

// The variant lists the sound table would give: sound 40 has three
// variants, 50 none (a numbered name without lumps), others stand alone.
TKNumberList variants40, empty50, alone;

// Serves as the randomsoundlist hook. A sound that stands alone gets a list holding just itself;
// that list is shared and refilled by each such call, so its contents last only until the next
// one.
TKNumberList* TestVariants(int32_t sfx) {
  if (sfx == 40) return &variants40;
  if (sfx == 50) return &empty50;
  alone.Clear();
  alone.Add(sfx);
  return &alone;
}

class SoundTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    // The lists outlive a single test. Without this check a second SetUp would add 41, 42 and 43
    // again, and the draw would no longer be modulo 3.
    if (variants40.Count() == 0)
      for (int32_t v : {41, 42, 43}) variants40.Add(v);
    playhooks.randomsoundlist = TestVariants;
    // Which sounds have been warned about is remembered between calls, so it must be cleared for
    // the warn-once test to see its warning.
    P_ResetRandomSoundWarnings();
    savedfull = full_sounds;
    OneRoom();
    type = NewType();
  }
  void TearDown() override {
    full_sounds = savedfull;
    PlayTest::TearDown();
  }
  std::string Sound(const mobj_t* origin, int32_t sfx) {
    return "sound " + std::to_string(OriginKey(origin)) + " " + std::to_string(sfx);
  }
  bool savedfull = true;
  int32_t type = 0;
};

TEST_F(SoundTest, RandomPainVariantComesFromTheSecondStream) {
  mobjinfo[type].painsound = 40;
  mobjinfo[type].flags_ex = MF_EX_RANDOMPAINSOUND;
  mobj_t* mo = Spawn(type, 100, 100);
  hookcalls.clear();
  const int32_t play = prndindex;
  std::vector<std::string> expected;
  for (int i = 0; i < 6; i++) {
    // Worked out before the call, because P_PainSound advances prndindex2 and then reads the
    // table. The mask wraps index 255 to 0. A table value of 8 gives 8 % 3 = 2, hence sound 43.
    expected.push_back(Sound(mo, 41 + rndtable[(prndindex2 + 1) & 255] % 3));
    P_PainSound(mo, mo);
  }
  EXPECT_EQ(hookcalls, expected);
  // The first random stream must not move, so choosing a sound variant leaves the draws made from
  // it unchanged.
  EXPECT_EQ(prndindex, play);
  // Without the flag the sound plays as it is, drawing nothing.
  mobjinfo[type].flags_ex = 0;
  mo->flags_ex = 0;
  const int32_t second = prndindex2;
  hookcalls.clear();
  P_PainSound(mo, mo);
  EXPECT_EQ(hookcalls, (std::vector<std::string>{Sound(mo, 40)}));
  EXPECT_EQ(prndindex2, second);
}

TEST_F(SoundTest, BossesAndFullVolumeFlagsPlayWithoutOrigin) {
  struct Case {
    const char* name;
    void (*action)(void*, void*);
    int32_t mobjinfo_t::*sound;
    uint32_t flags_ex, flags2_ex;
    bool positioned;
  };
  const Case cases[] = {
      {"see", A_SeeSound, &mobjinfo_t::seesound, 0, 0, true},
      {"boss see", A_SeeSound, &mobjinfo_t::seesound, MF_EX_BOSS, 0, false},
      {"boss death", A_DeathSound, &mobjinfo_t::deathsound, MF_EX_BOSS, 0, false},
      {"full-volume pain", A_PainSound, &mobjinfo_t::painsound, 0, MF2_EX_FULLVOLPAIN, false},
      {"attack flag only for attacks", A_PainSound, &mobjinfo_t::painsound, 0, MF2_EX_FULLVOLATTACK, true},
      {"melee shares the attack flag", A_MeleeSound, &mobjinfo_t::meleesound, 0, MF2_EX_FULLVOLATTACK, false},
      {"active", A_ActiveSound, &mobjinfo_t::activesound, 0, MF2_EX_FULLVOLACTIVE, false},
      {"attack", A_AttackSound, &mobjinfo_t::attacksound, 0, 0, true},
  };
  // With the setting on, A_SeeSound would add a detach record for a thing without finish flags,
  // and the single-record check below would fail.
  full_sounds = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mobjinfo[type].*c.sound = 33;
    mobj_t* mo = Spawn(type, 100, 100);
    mo->flags_ex = c.flags_ex;
    mo->flags2_ex = c.flags2_ex;
    hookcalls.clear();
    c.action(mo, nullptr);
    EXPECT_EQ(hookcalls, (std::vector<std::string>{Sound(c.positioned ? mo : nullptr, 33)}));
    // Sound number 0 means none, so the same action must now record nothing. This also clears the
    // field before the next case.
    mobjinfo[type].*c.sound = 0;
    hookcalls.clear();
    c.action(mo, nullptr);
    EXPECT_TRUE(hookcalls.empty());
    P_RemoveMobj(mo);
  }
}

TEST_F(SoundTest, SeeSoundFinishesByTheFlagsAndTheSetting) {
  struct Case {
    uint32_t flags4;
    bool full;
    bool detached;
  };
  // The two flags override the setting in both directions; full_sounds decides only when neither
  // is set.
  const Case cases[] = {
      {0, true, true},
      {0, false, false},
      {MF4_EX_ALWAYSFINISHSOUND, false, true},
      {MF4_EX_NEVERFINISHSOUND, true, false},
      {MF4_EX_NEVERFINISHSOUND, false, false},
  };
  mobjinfo[type].seesound = 33;
  mobjinfo[type].painsound = 34;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags4 << " " << c.full);
    full_sounds = c.full;
    mobj_t* mo = Spawn(type, 100, 100);
    mo->flags4_ex = c.flags4;
    hookcalls.clear();
    A_SeeSound(mo, nullptr);
    std::vector<std::string> expected{Sound(mo, 33)};
    // The detach record must follow the sound record, since the lists are compared in order.
    if (c.detached) expected.push_back("detach " + std::to_string(mo->key));
    EXPECT_EQ(hookcalls, expected);
    // Other kinds are never detached.
    hookcalls.clear();
    A_PainSound(mo, nullptr);
    EXPECT_EQ(hookcalls, (std::vector<std::string>{Sound(mo, 34)}));
    P_RemoveMobj(mo);
  }
}

TEST_F(SoundTest, EmptyVariantListPlaysTheBaseSoundAndWarnsOnce) {
  mobj_t* mo = Spawn(type, 100, 100);
  Output();
  hookcalls.clear();
  P_RandomSound(mo, 50);
  P_RandomSound(mo, 50);
  EXPECT_EQ(hookcalls, (std::vector<std::string>{Sound(mo, 50), Sound(mo, 50)}));
  const std::string out = Output();
  EXPECT_NE(out.find("Random list is empty for sound no 50"), std::string::npos) << out;
  // Searches again from one character past the first match, so npos means the warning was printed
  // once for the two calls.
  EXPECT_EQ(out.find("sound no 50", out.find("sound no 50") + 1), std::string::npos) << out;
  // Sound 0 and a sound the table does not know play nothing.
  hookcalls.clear();
  P_RandomSound(mo, 0);
  // Replaces the hook for the rest of this test; the next SetUp installs TestVariants again. A
  // null list plays nothing, whereas an empty one falls back to the base sound.
  playhooks.randomsoundlist = [](int32_t) -> TKNumberList* { return nullptr; };
  P_RandomSound(mo, 60);
  EXPECT_TRUE(hookcalls.empty());
}

}  // namespace
