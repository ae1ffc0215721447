// Mutated definition and SNDINFO texts: warnings, never a crash, a hang or
// an access outside the text (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>

#include "lang_fixture.h"

namespace {

const char* const kSeeds[] = {
    "ACTOR Hound : Dog 3100\n{\n  Health 150\n  Radius 20\n  MONSTER +FLOORCLIP -SOLID CANPASS\n"
    "  Scale 0.5 Obituary \"%o was bitten\"\n  States\n  {\n  Spawn:\n    DOGS AB 10 A_Look\n    Loop\n"
    "  See:\n    DOGS CDEF 3 A_Chase\n    Goto See+2\n  Pain:\n    DOGS I 2 BRIGHT A_Jump(128, \"See\")\n"
    "    Goto Spawn\n  Death:\n    Tail: DOGS L RANDOMSELECT(2, 6) A_Fall\n    DOGS M -1\n    Goto Tail\n"
    "  }\n}\n",
    "WEAPON WP_PISTOL\n{\n  Ammo AM_BULLET\n  States\n  {\n  Ready:\n    DOGS A 1\n    Loop\n"
    "  Attack:\n    DOGS B 4\n    Fire: DOGS C 4 A_ReFire\n    Goto Ready\n  Flash:\n    DOGS D 3 BRIGHT\n"
    "    Goto Fire\n  }\n}\n",
    "THINKER Timer 7001\nSCRIPT MyScript\nREPEAT 3 TIMES\nINTERVAL 35\n"
    "SCRIPT Inline\nbegin\nend;\nENDSCRIPT\nACTORALIAS Dog Hound \"Big Hound\"\n"
    "GLOBAL EXTERNAL SCRIPT Ext ext.phs\nCOMPILED SCRIPT C c.phout\nDEH_PARSE nosuch.deh\n",
    "ACTOR Ball replaces Dog\n{\n  PROJECTILE\n  Speed 20\n  RenderStyle Add\n  Alpha 0.75\n"
    "  States\n  {\n  Spawn:\n    PUFF A 2 BRIGHT\n    PUFF B RANDOMRANGE(1, 4) BRIGHT\n    Wait\n"
    "  Death:\n    PUFF CD 3\n    Stop\n  }\n}\nACTOR Next\nHealth 1\n",
};

const char* const kSndInfo = "dog/sight DSDGSIT\n\"dog/active\" = \"dsdgact\"\n$random dog/any { dog/sight }\n";

// One mutation: flipped, deleted, inserted or duplicated bytes, or a cut.
std::string Mutate(std::string s, std::mt19937& rng) {
  static const char specials[] = "{}():;\"/\\+-=\n\r\t 0123456789AZaz_#";
  const int edits = 1 + int(rng() % 6);
  for (int e = 0; e < edits && !s.empty(); e++) {
    const size_t at = rng() % s.size();
    switch (rng() % 6) {
      case 0: s[at] = char(rng() % 256); break;
      case 1: s.erase(at, 1 + rng() % 8); break;
      case 2: s.insert(at, 1, specials[rng() % (sizeof(specials) - 1)]); break;
      case 3: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 40)); break;
      case 4: s.resize(at); break;
      case 5: s[at] = specials[rng() % (sizeof(specials) - 1)]; break;
    }
  }
  return s;
}

using FuzzTest = LangTest;

TEST_F(FuzzTest, MutatedDefinitionsOnlyWarn) {
  std::mt19937 rng(20261215);
  for (int i = 0; i < 3000; i++) {
    const std::string text = Mutate(kSeeds[rng() % (sizeof(kSeeds) / sizeof(kSeeds[0]))], rng);
    Read(text);
    if (i % 100 == 99) {
      // Keep the lists short so that the run stays quick.
      TearDown();
      SetUp();
    }
  }
}

TEST_F(FuzzTest, MutatedDefinitionsThroughThePatchParser) {
  parse = true;
  std::mt19937 rng(1215);
  for (int i = 0; i < 600; i++) {
    const std::string text = Mutate(kSeeds[rng() % (sizeof(kSeeds) / sizeof(kSeeds[0]))], rng);
    Read(text);
    if (i % 100 == 99) {
      TearDown();
      SetUp();
      parse = true;
    }
  }
  EXPECT_EQ(statenames->Count(), numstates);
}

TEST_F(FuzzTest, MutatedSndInfo) {
  std::mt19937 rng(77);
  for (int i = 0; i < 2000; i++) {
    SC_AddSndInfoText(Mutate(kSndInfo, rng));
    SC_SoundAlias(Mutate("dog/sight", rng));
    SC_SoundAlias(Mutate("$random dog/any", rng));
    if (i % 200 == 199) soundaliases->Clear();
  }
}

}  // namespace
