// Mutated definition and SNDINFO texts: warnings, never a crash, a hang or
// an access outside the text (the sanitizers watch).
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "lang_fixture.h"

namespace {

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
    const std::string text = Mutate(kDefinitionSeeds[rng() % std::size(kDefinitionSeeds)], rng);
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
    const std::string text = Mutate(kDefinitionSeeds[rng() % std::size(kDefinitionSeeds)], rng);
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
