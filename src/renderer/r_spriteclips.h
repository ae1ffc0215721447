// Sprite clip lists: in threaded frames a background task works out, for
// each vissprite in sorted order, what the draw-seg walk of its clipping
// would do over its columns, so that the masked pass only repeats those
// actions. A sprite without a list (the task was stopped, or its area was
// full) is clipped by walking the draw segs; either way the clip rows and
// the masked middles drawn are the same.
#pragma once

#include <cstdint>

struct drawseg_t;
struct vissprite_t;

// What a draw seg does to a thing over the columns they share: behind it,
// its 3D-floor sides (1), its masked middle (2) or both (3) are drawn;
// in front of it, it clips the bottom (4), the top (5) or both (6).
constexpr int32_t CLIPACTION_3DSIDES = 1, CLIPACTION_MASKED = 2, CLIPACTION_BOTTOM = 4, CLIPACTION_TOP = 5,
                  CLIPACTION_BOTH = 6;

// The action of a draw seg on a thing (0: none).
int32_t R_DrawSegClipAction(const vissprite_t* spr, const drawseg_t* ds);
// Carries out an action over columns r1..r2: the clip rows fill only
// entries still -2.
void R_ApplyDrawSegClip(drawseg_t* ds, int32_t r1, int32_t r2, int32_t action, int16_t* clipbot, int16_t* cliptop);
// Clips a thing over columns x1..x2: by its clip list when it has one built
// for those columns, else by walking the draw-seg bucket of the columns.
void R_ClipRangeByDrawSegs(vissprite_t* spr, int32_t x1, int32_t x2, int16_t* clipbot, int16_t* cliptop);

// The main thread clears the stop flag before it starts the task; the
// task's R_PrepareVisSpriteClips runs until the flag is set or the area is
// full (both declared with the frame stages).
void R_ResetVisSpriteClipPreparation();
// The bytes of the list area.
constexpr int32_t SPRITECLIPAREABYTES = 0x7C0000;
// The sprites given a list by the last preparation.
int32_t R_NumPreparedVisSpriteClips();
