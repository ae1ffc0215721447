#include "play/p_secnode.h"

#include <vector>

#include "Base/m_bbox.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "play/d_player.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"

msecnode_t* sector_list = nullptr;
bool crushchange = false;
bool nofit = false;

changesectortest_t changesectortest = PIT_ChangeSector;

namespace {

// Freed nodes, reused before the zone is asked for more.
msecnode_t* freenodes = nullptr;
// While a refit walk runs, freed nodes wait here instead, so that a node
// the walk still points at is never handed out again under it.
msecnode_t* pendingnodes = nullptr;
int32_t refitdepth = 0;

msecnode_t* GetSecnode() {
  msecnode_t* node = freenodes;
  if (node) {
    freenodes = node->m_tnext;
  } else {
    node = static_cast<msecnode_t*>(Z_Malloc(int32_t(sizeof(msecnode_t)), ZT_LEVEL, nullptr));
  }
  *node = msecnode_t{};
  return node;
}

void PutSecnode(msecnode_t* node) {
  if (refitdepth > 0) {
    // m_snext stays as it was: a walk standing on this node follows it to
    // the node's live successor.
    node->deleted = 1;
    node->m_thing = nullptr;
    node->m_tnext = pendingnodes;
    pendingnodes = node;
    return;
  }
  node->m_tnext = freenodes;
  freenodes = node;
}

void ReleasePending() {
  while (pendingnodes) {
    msecnode_t* next = pendingnodes->m_tnext;
    pendingnodes->m_tnext = freenodes;
    freenodes = pendingnodes;
    pendingnodes = next;
  }
}

// The box and the object of the list being rebuilt.
fixed_t secnodebox[4];
mobj_t* secnodething = nullptr;

bool PIT_GetSectors(line_t* ld) {
  if (secnodebox[BOXRIGHT] <= ld->bbox[BOXLEFT] || secnodebox[BOXLEFT] >= ld->bbox[BOXRIGHT] ||
      secnodebox[BOXTOP] <= ld->bbox[BOXBOTTOM] || secnodebox[BOXBOTTOM] >= ld->bbox[BOXTOP])
    return true;
  if (P_BoxOnLineSide(secnodebox, ld) != -1) return true;
  if (ld->frontsector) sector_list = P_AddSecnode(ld->frontsector, secnodething, sector_list);
  if (ld->backsector && ld->backsector != ld->frontsector)
    sector_list = P_AddSecnode(ld->backsector, secnodething, sector_list);
  return true;
}

void TestThing(msecnode_t* n) {
  mobj_t* thing = n->m_thing;
  if (thing && !(thing->flags & MF_NOBLOCKMAP)) changesectortest(thing);
}

bool CompatibilityTest(mobj_t* thing) {
  changesectortest(thing);
  return true;
}

void RefitSector(sector_t* sector) {
  if (compatibilitymode) {
    for (int32_t x = sector->blockbox[BOXLEFT]; x <= sector->blockbox[BOXRIGHT]; x++)
      for (int32_t y = sector->blockbox[BOXBOTTOM]; y <= sector->blockbox[BOXTOP]; y++)
        P_BlockThingsIterator(x, y, CompatibilityTest);
    return;
  }
  P_RefitSectorThings(sector);
}

}  // namespace

void P_ClearSecnodes() {
  freenodes = nullptr;
  pendingnodes = nullptr;
  refitdepth = 0;
  sector_list = nullptr;
}

msecnode_t* P_AddSecnode(sector_t* s, mobj_t* thing, msecnode_t* list) {
  for (msecnode_t* node = list; node; node = node->m_tnext) {
    if (node->m_tnext == list) node->m_tnext = nullptr;  // never loop back to the head
    if (node->m_sector == s) {
      node->m_thing = thing;
      return list;
    }
  }
  msecnode_t* node = GetSecnode();
  node->m_sector = s;
  node->m_thing = thing;
  node->m_tprev = nullptr;
  node->m_tnext = list;
  if (list) list->m_tprev = node;
  node->m_sprev = nullptr;
  node->m_snext = s->touching_thinglist;
  if (s->touching_thinglist) s->touching_thinglist->m_sprev = node;
  s->touching_thinglist = node;
  return node;
}

msecnode_t* P_DelSecnode(msecnode_t* node) {
  if (!node) return nullptr;
  msecnode_t* tp = node->m_tprev;
  msecnode_t* tn = node->m_tnext;
  if (tp) tp->m_tnext = tn;
  if (tn) tn->m_tprev = tp;
  msecnode_t* sp = node->m_sprev;
  msecnode_t* sn = node->m_snext;
  if (sp)
    sp->m_snext = sn;
  else if (node->m_sector)
    node->m_sector->touching_thinglist = sn;
  if (sn) sn->m_sprev = sp;
  PutSecnode(node);
  return tn;
}

void P_DelSeclist(msecnode_t* node) {
  while (node) node = P_DelSecnode(node);
}

void P_CreateSecNodeList(mobj_t* thing, fixed_t x, fixed_t y) {
  for (msecnode_t* node = sector_list; node; node = node->m_tnext) node->m_thing = nullptr;

  secnodething = thing;
  secnodebox[BOXTOP] = y + thing->radius;
  secnodebox[BOXBOTTOM] = y - thing->radius;
  secnodebox[BOXRIGHT] = x + thing->radius;
  secnodebox[BOXLEFT] = x - thing->radius;
  validcount++;

  const int32_t xl = P_BlockColumn(secnodebox[BOXLEFT]);
  const int32_t xh = P_BlockColumn(secnodebox[BOXRIGHT]);
  const int32_t yl = P_BlockRow(secnodebox[BOXBOTTOM]);
  const int32_t yh = P_BlockRow(secnodebox[BOXTOP]);
  for (int32_t bx = xl; bx <= xh; bx++)
    for (int32_t by = yl; by <= yh; by++) P_BlockLinesIterator(bx, by, PIT_GetSectors);

  if (thing->subsector && thing->subsector->sector)
    sector_list = P_AddSecnode(thing->subsector->sector, thing, sector_list);

  msecnode_t* node = sector_list;
  while (node) {
    if (!node->m_thing) {
      if (node == sector_list) sector_list = node->m_tnext;
      node = P_DelSecnode(node);
    } else {
      node = node->m_tnext;
    }
  }
  secnodething = nullptr;
}

void PIT_ChangeSector(mobj_t* thing) {
  if (P_ThingHeightClip(thing) || (thing->flags3_ex & MF3_EX_NOCRASH)) return;
  if (thing->health <= 0) {
    int32_t gibs = S_GIBS;
    if ((thing->flags2_ex & MF2_EX_GREENBLOOD) && MT_GREENGIBS >= 0 && MT_GREENGIBS < nummobjtypes)
      gibs = mobjinfo[MT_GREENGIBS].spawnstate;
    else if ((thing->flags2_ex & MF2_EX_BLUEBLOOD) && MT_BLUEGIBS >= 0 && MT_BLUEGIBS < nummobjtypes)
      gibs = mobjinfo[MT_BLUEGIBS].spawnstate;
    P_SetMobjStateWithActions(thing, gibs);
    thing->flags &= ~MF_SOLID;
    thing->height = thing->radius = 0;
    return;
  }
  if (thing->flags & MF_DROPPED) {
    P_RemoveMobj(thing);
    return;
  }
  if (!(thing->flags & MF_SHOOTABLE)) return;
  nofit = true;
  if (!crushchange || (leveltime & 3)) return;
  P_DamageMobj(thing, nullptr, nullptr, 10);
  if (P_ThinkerIsRemoved(&thing->thinker)) return;
  const player_t* p = thing->player;
  if ((thing->flags & MF_NOBLOOD) || (thing->flags_ex & MF_EX_INVULNERABLE) ||
      (p && ((p->cheats & 2) || p->powers[pw_invulnerability])))
    return;
  int32_t type = MT_BLOOD;
  if ((thing->flags2_ex & MF2_EX_BLUEBLOOD) && MT_BLUEBLOOD >= 0 && MT_BLUEBLOOD < nummobjtypes)
    type = MT_BLUEBLOOD;
  else if ((thing->flags2_ex & MF2_EX_GREENBLOOD) && MT_GREENBLOOD >= 0 && MT_GREENBLOOD < nummobjtypes)
    type = MT_GREENBLOOD;
  mobj_t* mo = P_SpawnMobj(thing->x, thing->y, thing->z + thing->height / 2, type);
  const int32_t x1 = P_Random();
  const int32_t x2 = P_Random();
  mo->momx = (x1 - x2) << 12;
  const int32_t y1 = P_Random();
  const int32_t y2 = P_Random();
  mo->momy = (y1 - y2) << 12;
}

void P_RefitSectorThingsRestart(sector_t* sector) {
  for (msecnode_t* n = sector->touching_thinglist; n; n = n->m_snext) n->visited = 0;
  for (;;) {
    msecnode_t* n = sector->touching_thinglist;
    while (n && n->visited) n = n->m_snext;
    if (!n) break;
    n->visited = 1;
    TestThing(n);
  }
}

void P_RefitSectorThings(sector_t* sector) {
  // The restart scan always lands on the first unvisited node. After a
  // test, the nodes added since are all at the head and unvisited, so an
  // unvisited head is the answer, and the point reached so far is saved.
  // Otherwise every node from the head to the one visited last is visited
  // and the scan would walk on from there; a visited node met on the way
  // starts a stretch finished before the head grew, so the walk jumps to
  // the point saved then. Nodes freed during the walk stay out of reuse
  // until it ends and keep their next links, so a position on one still
  // leads to its live successor.
  refitdepth++;
  for (msecnode_t* n = sector->touching_thinglist; n; n = n->m_snext) n->visited = 0;
  // The saved points, on one stack shared by nested walks; it keeps its
  // storage, so a walk allocates nothing once the stack has grown.
  static std::vector<msecnode_t*> resume;
  const size_t base = resume.size();
  msecnode_t* cursor = nullptr;  // the node visited last
  for (;;) {
    msecnode_t* head = sector->touching_thinglist;
    msecnode_t* next = nullptr;
    if (head && !head->visited) {
      if (cursor) resume.push_back(cursor);
      next = head;
    } else if (cursor) {
      msecnode_t* p = cursor;
      for (;;) {
        next = p->m_snext;
        while (next && next->deleted) next = next->m_snext;
        if (!next || !next->visited) break;
        if (resume.size() == base) {
          // Not reached: whatever lies behind the first stretch is
          // unvisited. Fall back on the plain scan.
          next = sector->touching_thinglist;
          while (next && next->visited) next = next->m_snext;
          break;
        }
        p = resume.back();
        resume.pop_back();
      }
    }
    if (!next) break;
    next->visited = 1;
    cursor = next;
    TestThing(next);
  }
  resume.resize(base);
  if (--refitdepth == 0) ReleasePending();
}

bool P_ChangeSector(sector_t* sector, bool crunch) {
  nofit = false;
  crushchange = crunch;
  if (sector->numaffectees > 0 && sector->affectees) {
    for (int32_t i = 0; i < sector->numaffectees; i++) {
      const int32_t s = sector->affectees[i];
      if (s >= 0 && s < numsectors) RefitSector(&sectors[s]);
    }
  } else {
    RefitSector(sector);
  }
  return nofit;
}
