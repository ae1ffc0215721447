// Genders of actors: names and pronoun forms.
#pragma once

#include <string_view>

#include "actordef/info_h.h"

struct genderinfo_t {
  const char* name;
  const char* subject;
  const char* object;
  const char* possessive;
  const char* possessivepronoun;
  const char* contraction;
};

extern const genderinfo_t genders[NUMGENDERS];

// A number 0..5, a gender name, or "GENDER_" and a name (any case);
// gender_Default otherwise.
gender_t P_GetGenderForName(std::string_view name);
