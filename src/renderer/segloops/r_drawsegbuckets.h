// Draw-seg buckets: after the wall walk every draw seg that can clip a
// thing (a silhouette, masked or 3D-floor columns) is filed into the halves
// of the view around centerx and its quarters, and in frames of more than
// 2048 draw segs into eighths and 32 overlapping windows too, each list in
// the order of the draw-seg table. A clipper takes the smallest bucket that
// covers its columns and walks it instead of the whole table.
#pragma once

#include <cstdint>

#include "renderer/r_segs.h"

struct vissprite_t;

struct drawsegbucket_t {
  int32_t first = 0, last = -1;  // columns covered, both included
  int32_t count = 0;
  drawseg_t* list[MAXDRAWSEGS];
};

extern drawsegbucket_t drawsegquarters[4];
extern drawsegbucket_t drawsegeighths[8];
extern drawsegbucket_t drawsegwindows[32];
extern drawsegbucket_t leftdrawsegs, rightdrawsegs;
// -1 while the eighths and windows are not built this frame.
extern int32_t quarterwidth, eighthwidth, windowwidth;

// R_BuildDrawSegBuckets is declared with the frame stages.
void R_AddDrawSegToBuckets(drawseg_t* ds);
// The draw segs a thing over columns x1..x2 (either order) is clipped by.
void R_GetDrawSegBucket(int32_t x1, int32_t x2, drawseg_t* const*& list, int32_t& count);
void R_DrawSegBucketForSprite(const vissprite_t* spr, drawseg_t* const*& list, int32_t& count);
