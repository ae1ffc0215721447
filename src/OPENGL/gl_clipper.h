// The angle clipper of the OpenGL scene: a sorted list of the angular
// ranges, seen from the view point, that closed walls already hide or that
// lie outside the view. The BSP walk skips a box or a seg whose whole range
// lies inside one hidden range, and every closed wall adds its own. Angles
// are binary angles from the view point; a range a..b runs counter-clockwise
// from a to b. Main thread only.
#pragma once

#include <cstdint>

#include "Base/tables.h"

// One hidden range, start <= end (a range never wraps).
struct clipnode_t {
  clipnode_t* prev = nullptr;
  clipnode_t* next = nullptr;  // the next range, or the next free node
  angle_t start = 0;
  angle_t end = 0;
};

// The range list, in increasing order of start (nil when empty).
extern clipnode_t* cliphead;

// True when some part of start..end may be visible; end < start wraps past
// 0 and is visible when either part is.
bool glh_ClipperCheckRange(angle_t start, angle_t end);
// Marks start..end hidden; end < start adds start..ANGLE_MAX, then 0..end.
void glh_ClipperSafeAddRange(angle_t start, angle_t end);
// Empties the range list; its nodes are kept for reuse.
void glh_ClipperClear();
// The frame's start: everything outside the view's angular width hidden.
void glh_ClipperStartFrame();
// Frees every node (renderer shut-down).
void glh_ClipperShutDown();

// The inner operations, on ranges that do not wrap.
bool glh_ClipperIsRangeVisible(angle_t start, angle_t end);
void glh_ClipperAddRange(angle_t start, angle_t end);
clipnode_t* glh_ClipperNewNode();
clipnode_t* glh_ClipperNewRange(angle_t start, angle_t end);
void glh_ClipperFreeNode(clipnode_t* node);
void glh_ClipperRemoveRange(clipnode_t* node);
// Half the view's angular width from the view player's pitch and the
// widescreen factor; ANGLE_MAX when the view looks far up or down.
angle_t glh_ClipperViewHalfAngle();
// Nodes allocated from the heap so far (the walk's allocation check).
extern int32_t glh_clippernodesallocated;
