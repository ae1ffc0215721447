// Render styles of actors by name.
#pragma once

#include <string_view>

#include "actordef/info_h.h"

// A number 0..3, or ADD/ADDITIVE, SUB/SUBTRACT/SUBTRACTIVE, or one of the
// names NORMAL, TRANSLUCENT, ADD, SUBTRACT; mrs_normal otherwise.
mobjrenderstyle_t R_GetRenderStyleForName(std::string_view name);

extern const char* const renderstylenames[NUMMOBJRENDERSTYLES];
