// The names of the built-in rows as the program declares them: states,
// map-object types, sprites and sounds. The writers and the source export
// use them where a value has one.
#pragma once

#include <cstdint>
#include <string>

#include "actordef/info_h.h"

extern const char* const statenum_names[HK_NUMSTATES];
extern const char* const mobjtype_names[HK_NUMMOBJTYPES];
// sfx_None .. sfx_sgloo2, then the count member HK_NUMSFX.
extern const char* const sfxenum_names[24];

// "SPR_" and the four letters of built-in sprite n (0..108), empty outside.
std::string Info_SpriteEnumName(int32_t n);
