// Sector nodes: for each map object the sectors its box touches, for each
// sector the objects touching it; and the refit of the objects of a sector
// whose floor or ceiling moved.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct mobj_t;
struct sector_t;

// One (sector, object) pair, in two lists at once.
struct msecnode_t {
  sector_t* m_sector = nullptr;
  mobj_t* m_thing = nullptr;      // nil while a list is being rebuilt
  msecnode_t* m_tprev = nullptr;  // the object's list (touching_sectorlist)
  msecnode_t* m_tnext = nullptr;
  msecnode_t* m_sprev = nullptr;  // the sector's list (touching_thinglist)
  msecnode_t* m_snext = nullptr;
  uint8_t visited = 0;            // mark of the refit walk
  uint8_t deleted = 0;            // freed while a refit walk runs
};

// The working list into which P_UnsetThingPosition moves an object's list
// and from which P_CreateSecNodeList rebuilds it.
extern msecnode_t* sector_list;

// The globals of a refit: damage is dealt this call; some object did not fit.
extern bool crushchange;
extern bool nofit;

msecnode_t* P_AddSecnode(sector_t* s, mobj_t* thing, msecnode_t* list);
// Unlinks the node from both lists and frees it; gives the next node of
// the object's list.
msecnode_t* P_DelSecnode(msecnode_t* node);
// Frees a whole object list.
void P_DelSeclist(msecnode_t* node);
void P_CreateSecNodeList(mobj_t* thing, fixed_t x, fixed_t y);

// Refits every object touching the sector (or, for a control sector, the
// sectors it affects). True when some object did not fit.
bool P_ChangeSector(sector_t* sector, bool crunch);

// The change test given to each object of a refit: whether it still fits,
// and what becomes of it when not. Tests may install a recording routine.
using changesectortest_t = void (*)(mobj_t* thing);
extern changesectortest_t changesectortest;
void PIT_ChangeSector(mobj_t* thing);

// The refit walk over one sector's touching things: each unvisited node is
// visited in the order of a scan from the list's head that restarts after
// every test (a test may add nodes at the head and delete any node). The
// first form does it in linear time; the second is that plain restarting
// scan, kept as the reference the first is checked against.
void P_RefitSectorThings(sector_t* sector);
void P_RefitSectorThingsRestart(sector_t* sector);

// The node free list of the level; the level set-up empties it when the
// level memory goes.
void P_ClearSecnodes();
