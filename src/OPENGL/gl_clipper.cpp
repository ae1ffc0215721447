/*
 * Keeps the hidden angles as a doubly linked list of separate ranges in rising order, and tells
 * whether a given range may still show. A frame starts by emptying the list and hiding what lies
 * outside the view; ranges added after that are merged with those they meet. Wrapping ranges are
 * split at 0 before they reach the inner routines. Dropped nodes go to a free list, so the heap is
 * used only when that list is empty.
 */
#include "OPENGL/gl_clipper.h"

#include <cmath>
#include <cstdlib>

#include "Base/d_pelkor_memory.h"
#include "OPENGL/gl_view.h"
#include "play/d_player.h"
#include "renderer/r_geometry.h"

clipnode_t* cliphead = nullptr;
int32_t glh_clippernodesallocated = 0;

namespace {

clipnode_t* freelist = nullptr;

}  // namespace

clipnode_t* glh_ClipperNewNode() {
  if (freelist) {
    clipnode_t* node = freelist;
    freelist = node->next;
    return node;
  }
  glh_clippernodesallocated++;
  return new (MemAlloc(int32_t(sizeof(clipnode_t)))) clipnode_t;
}

clipnode_t* glh_ClipperNewRange(angle_t start, angle_t end) {
  clipnode_t* node = glh_ClipperNewNode();
  node->prev = node->next = nullptr;
  node->start = start;
  node->end = end;
  return node;
}

// The node must already be out of the range list, since its links are overwritten here.
void glh_ClipperFreeNode(clipnode_t* node) {
  node->prev = nullptr;
  node->next = freelist;
  freelist = node;
}

void glh_ClipperRemoveRange(clipnode_t* node) {
  if (node == cliphead) {
    cliphead = node->next;
    if (cliphead) cliphead->prev = nullptr;
  } else {
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
  }
  glh_ClipperFreeNode(node);
}

bool glh_ClipperIsRangeVisible(angle_t start, angle_t end) {
  // With end 0 the loop below would stop at once, as no start is below 0, so the 0..0 half of a
  // wrapped range is tested here.
  if (end == 0 && cliphead && cliphead->start == 0) return false;
  // One hidden range must cover the whole query: with 10..20 and 30..40 hidden, 15..35 counts as
  // visible. The rising order lets the search stop early.
  for (const clipnode_t* node = cliphead; node && node->start < end; node = node->next)
    if (start >= node->start && end <= node->end) return false;
  return true;
}

bool glh_ClipperCheckRange(angle_t start, angle_t end) {
  if (end < start) return glh_ClipperIsRangeVisible(start, ANGLE_MAX) || glh_ClipperIsRangeVisible(0, end);
  return glh_ClipperIsRangeVisible(start, end);
}

void glh_ClipperAddRange(angle_t start, angle_t end) {
  if (!cliphead) {
    cliphead = glh_ClipperNewRange(start, end);
    return;
  }
  // Ranges inside the new one go; a new range inside an old one adds
  // nothing.
  for (clipnode_t* node = cliphead; node && end > node->start;) {
    // Removal relinks the node into the free list, so its successor is read first.
    clipnode_t* next = node->next;
    if (start <= node->start && end >= node->end) {
      glh_ClipperRemoveRange(node);
    } else if (start >= node->start && end <= node->end) {
      return;
    }
    node = next;
  }
  // Extend a range that the new one overlaps or touches.
  for (clipnode_t* node = cliphead; node; node = node->next) {
    // Ranges inside the new one are gone, so only this one's start moves: 10..20 plus 5..12 gives
    // 5..20.
    if (start <= node->start && node->start <= end) {
      node->start = start;
      return;
    }
    if (start <= node->end && node->end <= end) {
      clipnode_t* next = node->next;
      // The new range may bridge a gap: 10..20 and 30..40 plus 15..35 become 10..40.
      if (next && end >= next->start) {
        node->end = next->end;
        glh_ClipperRemoveRange(next);
      } else {
        node->end = end;
      }
      return;
    }
  }
  // A range of its own, before the first range that starts at or past its
  // end.
  clipnode_t* range = glh_ClipperNewRange(start, end);
  // The first loop may have removed every range.
  if (!cliphead) {
    cliphead = range;
    return;
  }
  clipnode_t* last = nullptr;
  for (clipnode_t* node = cliphead; node; last = node, node = node->next) {
    if (node->start >= end) {
      range->next = node;
      range->prev = node->prev;
      if (node->prev) node->prev->next = range;
      node->prev = range;
      if (node == cliphead) cliphead = range;
      return;
    }
  }
  last->next = range;
  range->prev = last;
}

void glh_ClipperSafeAddRange(angle_t start, angle_t end) {
  if (end < start) {
    glh_ClipperAddRange(start, ANGLE_MAX);
    glh_ClipperAddRange(0, end);
  } else {
    glh_ClipperAddRange(start, end);
  }
}

void glh_ClipperClear() {
  while (cliphead) {
    clipnode_t* next = cliphead->next;
    glh_ClipperFreeNode(cliphead);
    cliphead = next;
  }
}

angle_t glh_ClipperViewHalfAngle() {
  const float pitch = std::fabs(float(viewplayer ? viewplayer->lookdir : 0) / 32.0f);
  if (pitch > 46.0f) return ANGLE_MAX;
  // 11930464 is about one degree in binary angle units. A level view with factor 1 gives 45 + 2 =
  // 47 degrees, or 560731808.
  const double half = std::nearbyint((45.0 * glh_widescreenfactor + double(pitch) / 1.9 + 2.0) * 11930464.0);
  if (half < 0 || half >= 2147483648.0) return ANGLE_MAX;
  return angle_t(half);
}

void glh_ClipperStartFrame() {
  const angle_t h = glh_ClipperViewHalfAngle();
  glh_ClipperClear();
  // Running counter-clockwise from the left edge to the right edge covers everything behind the
  // view.
  glh_ClipperSafeAddRange(viewangle + h, viewangle - h);
}

void glh_ClipperShutDown() {
  // Live nodes must reach the free list first, as the loop below releases only that list.
  glh_ClipperClear();
  while (freelist) {
    clipnode_t* next = freelist->next;
    void* p = freelist;
    MemFree(p, int32_t(sizeof(clipnode_t)));
    freelist = next;
  }
}
