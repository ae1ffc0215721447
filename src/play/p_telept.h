// Teleports of line specials: to a teleport destination thing, silently
// (keeping the view), and from line to line.
#pragma once

#include <cstdint>
#include <vector>

struct line_t;
struct mobj_t;

// Each returns true when the thing was moved.
bool P_Teleport(line_t* line, int32_t side, mobj_t* thing);
bool P_SilentTeleport(line_t* line, int32_t side, mobj_t* thing);
bool P_LineToLineTeleport(line_t* line, int32_t side, mobj_t* thing, bool reversed);

// The teleport destinations of the level in thinker-ring order: the ring
// keeps the list as destination objects join and leave it, so that a
// teleport looks only at these instead of walking the whole ring.
extern std::vector<mobj_t*> teleportdestinations;
void P_NoteThinkerAdded(mobj_t* mo);
void P_NoteThinkerRemoved(mobj_t* mo);
void P_ClearTeleportDestinations();

// The teleport-zoom counter a teleported player starts with, and how long
// the player stays frozen.
constexpr int32_t TELEPORTREACTIONTIME = 18;
