// Teleports of line specials: to a teleport destination thing, silently
// (keeping the view), and from line to line.
#pragma once

#include <cstdint>

struct line_t;
struct mobj_t;

// Each returns true when the thing was moved.
bool P_Teleport(line_t* line, int32_t side, mobj_t* thing);
bool P_SilentTeleport(line_t* line, int32_t side, mobj_t* thing);
bool P_LineToLineTeleport(line_t* line, int32_t side, mobj_t* thing, bool reversed);
