// Line of sight between map objects.
#pragma once

struct mobj_t;

// Whether the viewer can see the target.
bool P_CheckSight(mobj_t* viewer, mobj_t* target);
