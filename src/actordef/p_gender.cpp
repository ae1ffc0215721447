/*
 * Holds the pronoun forms of each gender and turns a text into a gender, trying a number first,
 * then the bare name, then the prefixed name.
 */
#include "actordef/p_gender.h"

#include <string>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"

// Indexed by gender_t, so the rows must keep the order of that enumeration.
const genderinfo_t genders[NUMGENDERS] = {
    {"Default", "it", "it", "its", "its", "it's"},
    {"Male", "he", "him", "his", "his", "he's"},
    {"Female", "she", "her", "her", "hers", "she's"},
    {"Plural", "they", "them", "their", "theirs", "they're"},
    {"Team", "they", "them", "their", "theirs", "they're"},
    {"Neutral", "it", "it", "its", "its", "it's"},
};

gender_t P_GetGenderForName(std::string_view name) {
  // Text that is no number gives -1, outside the accepted range, and goes on to the names.
  const int32_t n = TextToIntDef(name, -1);
  if (n >= 0 && n <= 5) return gender_t(n);
  const std::string u = UpperCaseText(name);
  for (int i = 0; i < NUMGENDERS; i++)
    if (u == UpperCaseText(genders[i].name)) return gender_t(i);
  for (int i = 0; i < NUMGENDERS; i++)
    if (u == "GENDER_" + UpperCaseText(genders[i].name)) return gender_t(i);
  return gender_Default;
}
