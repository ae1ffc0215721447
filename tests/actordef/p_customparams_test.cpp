/*
 * Checks three look-ups by name: the custom parameters linked to a map object, the render styles
 * and the genders. The parameter tests set a value twice, then count the list and read the value
 * back, so both a duplicate entry and a lost update would show. The style and gender tests run
 * tables of spellings, numbers written as text and words that match nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "actordef/p_customparams.h"
#include "actordef/p_gender.h"
#include "actordef/r_renderstyle.h"
#include "play/p_mobj_h.h"

namespace {

// Walks the list itself, because a look-up by name could give the right value while a second entry
// with the same name sits behind it.
int Count(const mobj_t& mo) {
  int n = 0;
  for (const mobjcustomparam_t* p = mo.customparams; p; p = p->next) n++;
  return n;
}

TEST(CustomParamTest, NamesAreUpperCasedWithoutQuotesAndUnique) {
  mobj_t mo;
  P_SetMobjCustomParam(&mo, "\"ammo\"", 5);
  P_SetMobjCustomParam(&mo, "AMMO", 7);
  EXPECT_EQ(Count(mo), 1);
  EXPECT_EQ(P_GetMobjCustomParam(&mo, "Ammo", -1), 7);
  P_SetMobjCustomParam(&mo, "other", 1);
  EXPECT_EQ(mo.customparams->name.str(), "OTHER");  // new ones go to the front
  EXPECT_EQ(P_GetMobjCustomParam(&mo, "missing", -3), -3);
  EXPECT_EQ(P_GetMobjCustomParam(nullptr, "ammo", 9), 9);
  EXPECT_EQ(P_FindMobjCustomParam(nullptr, "ammo"), nullptr);
  P_FreeMobjCustomParams(mo.customparams);
}

TEST(CustomParamTest, LongNamesAreCutBeforeTheLookUp) {
  mobj_t mo;
  // Of 70 letters 64 are kept. If the second call searched with the uncut name it would miss the
  // first entry and add another, and the count would be 2.
  const std::string name(70, 'n');
  P_SetMobjCustomParam(&mo, name, 1);
  P_SetMobjCustomParam(&mo, name, 2);
  EXPECT_EQ(Count(mo), 1);
  EXPECT_EQ(mo.customparams->name.str(), std::string(64, 'N'));
  EXPECT_EQ(P_GetMobjCustomParam(&mo, name, 0), 2);
  EXPECT_EQ(P_GetMobjCustomParam(&mo, std::string(64, 'n'), 0), 2);
  P_FreeMobjCustomParams(mo.customparams);
}

TEST(RenderStyleTest, NamesAndNumbers) {
  // Letter case does not matter, and both the word glow and the number 7 fall back to the normal
  // style.
  struct {
    const char* name;
    mobjrenderstyle_t style;
  } cases[] = {{"additive", mrs_add}, {"Add", mrs_add},         {"3", mrs_subtract}, {"sub", mrs_subtract},
               {"SUBTRACTIVE", mrs_subtract}, {"translucent", mrs_translucent}, {"normal", mrs_normal},
               {"7", mrs_normal},  {"glow", mrs_normal},      {"1", mrs_translucent}};
  for (const auto& c : cases) EXPECT_EQ(R_GetRenderStyleForName(c.name), c.style) << c.name;
}

TEST(GenderTest, NamesNumbersAndPronouns) {
  // The GENDER_ prefix may be left out, and an unknown word or the number 9 gives the default
  // gender.
  struct {
    const char* name;
    gender_t gender;
  } cases[] = {{"female", gender_Female}, {"GENDER_PLURAL", gender_Plural}, {"4", gender_Team},
               {"9", gender_Default},     {"robot", gender_Default},       {"gender_neutral", gender_Neutral},
               {"Male", gender_Male}};
  for (const auto& c : cases) EXPECT_EQ(P_GetGenderForName(c.name), c.gender) << c.name;
  EXPECT_STREQ(genders[gender_Female].possessivepronoun, "hers");
  EXPECT_STREQ(genders[gender_Plural].contraction, "they're");
}

}  // namespace
