// The flag name lists of map objects and states: bit n of a flags word is
// the n-th name of its list.
#pragma once

constexpr int NUMFLAGLISTS = 5;

struct flaglist_t {
  const char* prefix;
  const char* const* names;
  int count;
};

// flags, flags_ex, flags2_ex, flags3_ex, flags4_ex.
extern const flaglist_t mobjflaglists[NUMFLAGLISTS];
// The flags_ex word of states.
extern const flaglist_t stateflaglist;
