// Shared set-up of the play tests: fresh info tables and thinker ring, a
// small level built in memory (rectangular rooms, lines, a block map), test
// types and states, and recording hooks for the sounds and script events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "Base/m_bbox.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "game/d_main.h"
#include "game/g_game.h"
#include "game/m_menu.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_mapthing.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_secnode.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "support/capture.h"
#include "support/random.h"

// What the recording hooks saw, in order: "sound <origin-key> <sfx>",
// "stop <key>", "detach <key>", "mapstart", "enter <n>", "tick <t>",
// "second <s>", "minute <m>", "cross <key> <line> <side>".
inline std::vector<std::string> hookcalls;

inline uint32_t OriginKey(const mobj_t* origin) { return origin ? origin->key : 0; }

// The terrain every flat has in the tests.
inline int32_t testterrain = 0;

inline void InstallRecordingHooks() {
  hookcalls.clear();
  playhooks = playhooks_t{};
  playhooks.startsound = [](mobj_t* o, int32_t s) {
    hookcalls.push_back("sound " + std::to_string(OriginKey(o)) + " " + std::to_string(s));
  };
  playhooks.stopsound = [](mobj_t* o) { hookcalls.push_back("stop " + std::to_string(OriginKey(o))); };
  playhooks.detachsoundorigin = [](mobj_t* o) { hookcalls.push_back("detach " + std::to_string(OriginKey(o))); };
  playhooks.eventmapstart = [] { hookcalls.push_back("mapstart"); };
  playhooks.eventplayerenter = [](int32_t p) { hookcalls.push_back("enter " + std::to_string(p)); };
  playhooks.eventtick = [](int32_t t) { hookcalls.push_back("tick " + std::to_string(t)); };
  playhooks.eventtimereverysecond = [](int32_t s) { hookcalls.push_back("second " + std::to_string(s)); };
  playhooks.eventtimereveryminute = [](int32_t m) { hookcalls.push_back("minute " + std::to_string(m)); };
  playhooks.eventcrossline = [](uint32_t k, int32_t l, int32_t s) {
    hookcalls.push_back("cross " + std::to_string(k) + " " + std::to_string(l) + " " + std::to_string(s));
  };
  playhooks.flatterrain = [](int32_t) { return testterrain; };
}

inline std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : hookcalls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// A level of axis-aligned rectangles in whole units. Sectors are found by
// the last region that holds the point; lines are listed in the block map
// cells their boxes touch.
class TestLevel {
 public:
  struct sec_t {
    int32_t floor, ceiling;
    int16_t floorpic = 1, ceilingpic = 2, special = 0;
    uint32_t flags = 0;
  };
  struct ln_t {
    int32_t x1, y1, x2, y2, front, back;
    uint16_t flags;
    int16_t special;
  };
  struct region_t {
    int32_t x1, y1, x2, y2, sector;
  };

  int32_t Sector(int32_t floor, int32_t ceiling) {
    secs.push_back({floor, ceiling});
    return int32_t(secs.size()) - 1;
  }
  int32_t Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t front, int32_t back = -1, uint16_t flags = 0,
               int16_t special = 0) {
    if (back >= 0) flags |= ML_TWOSIDED;
    lns.push_back({x1, y1, x2, y2, front, back, flags, special});
    return int32_t(lns.size()) - 1;
  }
  void Region(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t sector) {
    regions.push_back({x1, y1, x2, y2, sector});
  }
  // Four one-sided walls facing into the box, and the box as a region.
  void Room(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t sector) {
    Line(x1, y1, x1, y2, sector);
    Line(x1, y2, x2, y2, sector);
    Line(x2, y2, x2, y1, sector);
    Line(x2, y1, x1, y1, sector);
    Region(x1, y1, x2, y2, sector);
  }

  void Build() {
    current = this;
    numsectors = int32_t(secs.size());
    sectors = Alloc<sector_t>(numsectors);
    for (int32_t i = 0; i < numsectors; i++) {
      sector_t& s = sectors[i];
      s.floorheight = secs[size_t(i)].floor * FRACUNIT;
      s.ceilingheight = secs[size_t(i)].ceiling * FRACUNIT;
      s.floorpic = secs[size_t(i)].floorpic;
      s.ceilingpic = secs[size_t(i)].ceilingpic;
      s.special = secs[size_t(i)].special;
      s.flags = secs[size_t(i)].flags;
      s.number = i;
    }
    numsubsectors = numsectors;
    subsectors = Alloc<subsector_t>(numsubsectors);
    for (int32_t i = 0; i < numsubsectors; i++) subsectors[i].sector = &sectors[i];

    numvertexes = int32_t(lns.size()) * 2;
    vertexes = Alloc<vertex_t>(numvertexes);
    numlines = int32_t(lns.size());
    lines = Alloc<line_t>(numlines);
    numsides = numlines * 2;
    sides = Alloc<side_t>(numsides);
    int32_t minx = INT32_MAX, miny = INT32_MAX, maxx = INT32_MIN, maxy = INT32_MIN;
    for (int32_t i = 0; i < numlines; i++) {
      const ln_t& d = lns[size_t(i)];
      vertex_t* v1 = &vertexes[2 * i];
      vertex_t* v2 = &vertexes[2 * i + 1];
      v1->x = d.x1 * FRACUNIT;
      v1->y = d.y1 * FRACUNIT;
      v2->x = d.x2 * FRACUNIT;
      v2->y = d.y2 * FRACUNIT;
      line_t& l = lines[i];
      l.v1 = v1;
      l.v2 = v2;
      l.dx = v2->x - v1->x;
      l.dy = v2->y - v1->y;
      l.flags = d.flags;
      l.special = d.special;
      l.slopetype = l.dx == 0 ? ST_VERTICAL : l.dy == 0 ? ST_HORIZONTAL : (int64_t(l.dx) * l.dy > 0 ? ST_POSITIVE : ST_NEGATIVE);
      l.bbox[BOXLEFT] = std::min(v1->x, v2->x);
      l.bbox[BOXRIGHT] = std::max(v1->x, v2->x);
      l.bbox[BOXBOTTOM] = std::min(v1->y, v2->y);
      l.bbox[BOXTOP] = std::max(v1->y, v2->y);
      l.frontsector = &sectors[d.front];
      sides[2 * i].sector = l.frontsector;
      l.sidenum[0] = 2 * i;
      if (d.back >= 0) {
        l.backsector = &sectors[d.back];
        sides[2 * i + 1].sector = l.backsector;
        l.sidenum[1] = 2 * i + 1;
      }
      minx = std::min({minx, d.x1, d.x2});
      maxx = std::max({maxx, d.x1, d.x2});
      miny = std::min({miny, d.y1, d.y2});
      maxy = std::max({maxy, d.y1, d.y2});
    }
    for (const region_t& r : regions) {
      minx = std::min(minx, r.x1);
      miny = std::min(miny, r.y1);
      maxx = std::max(maxx, r.x2);
      maxy = std::max(maxy, r.y2);
    }
    BuildBlockMap(minx - 8, miny - 8, maxx + 8, maxy + 8);
    P_InitIntercepts();
    rendererhooks_t hooks;
    hooks.R_PointInSubsector = [](fixed_t x, fixed_t y) -> subsector_t* {
      const TestLevel* level = current;
      for (auto r = level->regions.rbegin(); r != level->regions.rend(); ++r)
        if (x >= r->x1 * FRACUNIT && x <= r->x2 * FRACUNIT && y >= r->y1 * FRACUNIT && y <= r->y2 * FRACUNIT)
          return &subsectors[r->sector];
      return &subsectors[0];
    };
    P_SetRendererHooks(hooks);
  }

  static inline TestLevel* current = nullptr;

 private:
  template <typename T>
  static T* Alloc(int32_t n) {
    if (n <= 0) return nullptr;
    T* p = static_cast<T*>(Z_Malloc(int32_t(sizeof(T)) * n, ZT_LEVEL, nullptr));
    for (int32_t i = 0; i < n; i++) new (&p[i]) T{};
    return p;
  }

  void BuildBlockMap(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    bmapwidth = (x2 - x1) / MAPBLOCKUNITS + 1;
    bmapheight = (y2 - y1) / MAPBLOCKUNITS + 1;
    bmapsize = bmapwidth * bmapheight;
    bmaporgx = x1 * FRACUNIT;
    bmaporgy = y1 * FRACUNIT;
    blockmapbuilt = false;
    std::vector<int32_t> lump = {x1, y1, bmapwidth, bmapheight};
    lump.resize(size_t(4 + bmapsize));
    for (int32_t by = 0; by < bmapheight; by++)
      for (int32_t bx = 0; bx < bmapwidth; bx++) {
        lump[size_t(4 + by * bmapwidth + bx)] = int32_t(lump.size());
        lump.push_back(0);
        const fixed_t cl = bmaporgx + bx * MAPBLOCKSIZE, cb = bmaporgy + by * MAPBLOCKSIZE;
        for (int32_t i = 0; i < numlines; i++) {
          const line_t& l = lines[i];
          if (l.bbox[BOXRIGHT] < cl || l.bbox[BOXLEFT] > cl + MAPBLOCKSIZE || l.bbox[BOXTOP] < cb ||
              l.bbox[BOXBOTTOM] > cb + MAPBLOCKSIZE)
            continue;
          lump.push_back(i);
        }
        lump.push_back(-1);
      }
    blockmaplump = Alloc<int32_t>(int32_t(lump.size()));
    std::copy(lump.begin(), lump.end(), blockmaplump);
    blockmap = blockmaplump + 4;
    blockthings = Alloc<blockthings_t>(bmapsize);
  }

  std::vector<sec_t> secs;
  std::vector<ln_t> lns;
  std::vector<region_t> regions;

 public:
  std::vector<sec_t>& SectorDefs() { return secs; }
};

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Info_ShutDown();
    I_InitInfo(true);
    M_ClearRandom();
    if (!mobjlist) mobjlist = new TMobjList;
    P_InitThinkers();
    mobjkeycounter = 1;
    leveltime = 0;
    timefrozen = false;
    itemqueuehead = itemqueuetail = 0;
    gamestate = gs_level;
    gameskill = sk_medium;
    gamemap = 1;
    deathmatch = 0;
    netgame = demoplayback = demorecording = paused = menuactive = false;
    respawnmonsters = false;
    nomonsters = false;
    totalkills = totalitems = 0;
    numdeathmatchstarts = 0;
    for (player_t& p : players) p = player_t{};
    for (bool& b : playeringame) b = false;
    testterrain = 0;
    P_ClearPickupWarnings();
    // The levels built here go without the level set-up: its specials'
    // part, run over no lines and sectors, empties the lists an earlier
    // level left (scrolling walls, switch timers, the movers' tables, the tag
    // index).
    numsectors = numlines = 0;
    P_SpawnSpecials();
    InstallRecordingHooks();
    capture.take();
  }
  void TearDown() override {
    // The game modes a test chose end with it: the tests of other fixtures
    // run as a single player's game.
    deathmatch = 0;
    netgame = demoplayback = demorecording = paused = menuactive = false;
    respawnmonsters = nomonsters = false;
    P_InitThinkers();
    Z_FreeTags(ZT_LEVEL, ZT_LEVELTHINKER);
    P_ClearSecnodes();
    P_ResetRendererHooks();
    playhooks = playhooks_t{};
    numsectors = numlines = numsides = numvertexes = numsubsectors = 0;
    sectors = nullptr;
    lines = nullptr;
    sides = nullptr;
    vertexes = nullptr;
    subsectors = nullptr;
    blockmaplump = blockmap = nullptr;
    blockthings = nullptr;
    bmapwidth = bmapheight = bmapsize = 0;
    intercepts = nullptr;
    numintercepts = maxintercepts = 0;
    spechit = nullptr;
    numspechit = maxspechit = 0;
    Info_ShutDown();
  }

  // A room 512 units square, floor 0, ceiling 128, sector 0.
  void OneRoom(int32_t ceiling = 128) {
    level.Sector(0, ceiling);
    level.Room(0, 0, 512, 512, 0);
    level.Build();
  }

  // A new type with one state of `tics` tics looping to itself; radius 16,
  // height 56, the given flags.
  int32_t NewType(uint32_t flags = MF_SOLID | MF_SHOOTABLE, int32_t tics = -1) {
    const int32_t t = Info_GetNewMobjInfo();
    const int32_t s = Info_GetNewState();
    states[s].tics = states[s].tics2 = tics;
    states[s].sprite = SPR_TNT1;
    mobjinfo[t].spawnstate = s;
    mobjinfo[t].flags = flags;
    mobjinfo[t].radius = 16 * FRACUNIT;
    mobjinfo[t].height = 56 * FRACUNIT;
    mobjinfo[t].spawnhealth = 100;
    return t;
  }
  // A chain of states: tics per state, the last linked to `last` (its own
  // number for -2).
  int32_t Chain(const std::vector<int32_t>& tics, int32_t last = -2, actionf_p2 action = nullptr) {
    int32_t first = -1, prev = -1;
    for (int32_t t : tics) {
      const int32_t s = Info_GetNewState();
      states[s].tics = states[s].tics2 = t;
      states[s].action.acp1 = action;
      if (prev >= 0) states[prev].nextstate = s;
      if (first < 0) first = s;
      prev = s;
    }
    states[prev].nextstate = last == -2 ? prev : last;
    return first;
  }

  mobj_t* Spawn(int32_t type, int32_t x, int32_t y, fixed_t z = ONFLOORZ) {
    return P_SpawnMobj(x * FRACUNIT, y * FRACUNIT, z, type);
  }

  std::string Output() { return capture.take(); }

  // Player n in the game with a body of its own at (x, y).
  mobj_t* PlayerBody(int32_t x = 100, int32_t y = 100, int32_t n = 0) {
    playeringame[n] = true;
    mobj_t* mo = Spawn(MT_PLAYER, x, y);
    mo->player = &players[n];
    players[n].mo = mo;
    players[n].health = mo->health;
    for (int32_t a = 0; a < NUMAMMO; a++) players[n].maxammo[a] = maxammo[a];
    return mo;
  }
  // The map objects of a type in the thinker ring.
  std::vector<mobj_t*> MobjsOfType(int32_t type) {
    std::vector<mobj_t*> out;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == thinkfunc_t(P_MobjThinker) && reinterpret_cast<mobj_t*>(t)->type == type)
        out.push_back(reinterpret_cast<mobj_t*>(t));
    return out;
  }

  TestLevel level;
  PrintCapture capture;
};

