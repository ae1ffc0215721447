// Flags of map objects by name.
#pragma once

#include <string_view>

#include "play/p_mobj_h.h"

// Whether the named flag is set on the map object. The name is trimmed and
// upper-cased, a leading '+' is ignored, and it is tried with and without
// each of the prefixes MF_, MF_EX_, MF2_EX_, MF3_EX_ and MF4_EX_ against the
// five flag name lists in turn. False for no map object or an unknown name.
bool P_CheckFlag(const mobj_t* mo, std::string_view name);
