// The geometric helpers of play: approximate distance, point and box
// against a line, the opening of a two-sided line, linking map objects into
// sectors and block-map cells, the lines and things of a cell, and path
// traversal along a trace with sorted intercepts.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "play/p_level.h"

struct mobj_t;

// 128-unit block-map cells.
constexpr int32_t MAPBLOCKUNITS = 128;
constexpr fixed_t MAPBLOCKSIZE = MAPBLOCKUNITS * FRACUNIT;
constexpr int32_t MAPBLOCKSHIFT = FRACBITS + 7;
constexpr int32_t MAPBTOFRAC = MAPBLOCKSHIFT - FRACBITS;
// The margin of thing searches in the block map.
constexpr fixed_t MAXRADIUS = 32 * FRACUNIT;

// A directed line.
struct divline_t {
  fixed_t x = 0, y = 0, dx = 0, dy = 0;
};

struct intercept_t {
  fixed_t frac = 0;  // along the trace: 0 start, FRACUNIT end
  bool isaline = false;
  union {
    mobj_t* thing;
    line_t* line;
  } d = {nullptr};
};

using traverser_t = bool (*)(intercept_t* in);

// Path traversal flags.
constexpr int32_t PT_ADDLINES = 1;
constexpr int32_t PT_ADDTHINGS = 2;
constexpr int32_t PT_EARLYOUT = 4;

// The pass number of searches: lines and sectors stamped with it were
// already seen in this search.
extern int32_t validcount;

// The results of P_LineOpening and P_LineOpeningForThing.
extern fixed_t openingtop;
extern fixed_t openingbottom;
extern fixed_t openingrange;
extern fixed_t openinglowfloor;
extern int32_t openingfloorpic;

// The current traversal.
extern divline_t trace;
extern bool earlyout;

// The intercept list: room for 128 at level set-up, grown by 64 when full.
extern intercept_t* intercepts;
extern int32_t numintercepts;
extern int32_t maxintercepts;

fixed_t P_AproxDistance(fixed_t dx, fixed_t dy);
// Cosine and sine of a binary angle from the fine table.
inline fixed_t P_FineCosine(angle_t a) { return FineSineTable[(a >> ANGLETOFINESHIFT) + FINEANGLES / 4]; }
inline fixed_t P_FineSine(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }
int32_t P_PointOnLineSide(fixed_t x, fixed_t y, const line_t* line);
// 0 or 1 for the side the whole box lies on, -1 when it crosses the line.
int32_t P_BoxOnLineSide(const fixed_t* box, const line_t* line);
int32_t P_PointOnDivlineSide(fixed_t x, fixed_t y, const divline_t* line);
void P_MakeDivline(const line_t* line, divline_t* dl);
fixed_t P_InterceptVector(const divline_t* v2, const divline_t* v1);

// The opening of a two-sided line from its sectors' heights. With 3D floors
// and a moving object, the sectors' 3D floors narrow it for that object.
void P_LineOpening(const line_t* line, bool with3d, const mobj_t* mover = nullptr);
// The same with sloped heights: the sector on the mover's side measured at
// its position, the other sector at the position being tried (tryx, tryy).
void P_LineOpeningForThing(const line_t* line, bool with3d, const mobj_t* mover, fixed_t tryx, fixed_t tryy);

void P_SetThingPosition(mobj_t* thing);
void P_UnsetThingPosition(mobj_t* thing);

using lineiterator_t = bool (*)(line_t* line);
using thingiterator_t = bool (*)(mobj_t* thing);
bool P_BlockLinesIterator(int32_t x, int32_t y, lineiterator_t func);
bool P_BlockThingsIterator(int32_t x, int32_t y, thingiterator_t func);
// Every thing of the cells that a square of half side `reach` around (x, y)
// touches, cell column by column (stops at a false).
bool P_BlockThingsAround(fixed_t x, fixed_t y, fixed_t reach, thingiterator_t func);

bool P_PathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int32_t flags, traverser_t trav);
bool P_TraverseIntercepts(traverser_t func, fixed_t maxfrac);

// The intercept list of the level (level set-up), and its growth.
void P_InitIntercepts();
void P_CheckInterceptSpace();

// Cell numbers of a coordinate difference.
inline int32_t P_MapToBlock(fixed_t d) { return d >> MAPBLOCKSHIFT; }
int32_t P_MapToBlockX(int64_t d);
int32_t P_MapToBlockY(int64_t d);
inline fixed_t P_MapToBlockFrac(fixed_t d) { return d >> MAPBTOFRAC; }
// The cell column and row of a map point, through the 64-bit forms when the
// block map was built or the map is large.
int32_t P_BlockColumn(fixed_t x);
int32_t P_BlockRow(fixed_t y);
